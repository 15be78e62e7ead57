#include "ControlsTestSupport.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include <AppDefs.h>

namespace controls_test {

const char* const kF10Bytes = "\x10";


bool
WaitUntil(const std::function<bool()>& predicate, std::chrono::milliseconds limit)
{
	auto deadline = std::chrono::steady_clock::now() + limit;
	while (!predicate()) {
		if (std::chrono::steady_clock::now() > deadline)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(2));
	}
	return true;
}


void
MessageLog::Add(const BMessage& message)
{
	{
		std::lock_guard<std::mutex> lock(fLock);
		fMessages.push_back(message);
	}
	fChanged.notify_all();
}


std::vector<BMessage>
MessageLog::Messages() const
{
	std::lock_guard<std::mutex> lock(fLock);
	return fMessages;
}


std::vector<BMessage>
MessageLog::Of(uint32 what) const
{
	std::lock_guard<std::mutex> lock(fLock);
	std::vector<BMessage> found;
	for (const BMessage& message : fMessages) {
		if (message.what == what)
			found.push_back(message);
	}
	return found;
}


bool
MessageLog::WaitFor(uint32 what, size_t count, std::chrono::milliseconds limit) const
{
	std::unique_lock<std::mutex> lock(fLock);
	return fChanged.wait_for(lock, limit, [&] {
		size_t found = 0;
		for (const BMessage& message : fMessages)
			found += message.what == what ? 1 : 0;
		return found >= count;
	});
}


void
MessageLog::Clear()
{
	std::lock_guard<std::mutex> lock(fLock);
	fMessages.clear();
}


std::vector<int32>
Indexes(const BMessage& message)
{
	std::vector<int32> indexes;
	int32 index;
	for (int32 i = 0; message.FindInt32("index", i, &index) == B_OK; i++)
		indexes.push_back(index);
	return indexes;
}


LoggingWindow::LoggingWindow(BRect frame, const char* title)
	:
	BWindow(frame, title, B_DOCUMENT_WINDOW, B_ASYNCHRONOUS_CONTROLS)
{
}


void
LoggingWindow::MessageReceived(BMessage* message)
{
	if ((message->what >> 24) != '_') {
		if (onMessage)
			onMessage(message);
		log.Add(*message);
	}
	BWindow::MessageReceived(message);
}


kserver::WindowState
StateOf(kserver::WindowId window)
{
	kserver::WindowState state;
	kserver::DisplayServer::Default().GetWindowState(window, &state);
	return state;
}


std::vector<kserver::WindowId>
Popups()
{
	std::vector<kserver::WindowId> popups;
	for (kserver::WindowId id : kserver::DisplayServer::Default().Windows()) {
		kserver::WindowState state = StateOf(id);
		if (state.kind == kserver::WindowKind::Popup && state.visible)
			popups.push_back(id);
	}
	return popups;
}


std::vector<kserver::WindowId>
WaitForPopups(size_t count, const std::vector<kserver::WindowId>& gone)
{
	std::vector<kserver::WindowId> popups;
	WaitUntil([&] {
		kserver::DisplayServer::Default().Sync();
		popups = Popups();
		for (kserver::WindowId id : gone) {
			if (std::find(popups.begin(), popups.end(), id) != popups.end())
				return false;
		}
		return popups.size() == count;
	});
	return popups;
}


kserver::WindowId
WaitForDialog(const char* title)
{
	kserver::WindowId found = 0;
	WaitUntil([&] {
		for (kserver::WindowId id : kserver::DisplayServer::Default().Windows()) {
			kserver::WindowState state = StateOf(id);
			if (state.kind == kserver::WindowKind::Dialog && state.visible
				&& state.title == title) {
				found = id;
				return true;
			}
		}
		return false;
	});
	return found;
}


void
Inject(kserver::WindowId window, kserver::DisplayEvent event)
{
	kserver::DisplayServer::Default().InjectEvent(window, event);
}


void
ClickAt(kserver::WindowId window, BPoint where, uint32 modifiers, int64 when)
{
	kserver::DisplayEvent event;
	event.type = kserver::EventType::MouseDown;
	event.where = kserver::UnitPoint{where.x, where.y};
	event.buttons = 1;
	event.modifiers = modifiers;
	event.when = when;
	Inject(window, event);
	event.type = kserver::EventType::MouseUp;
	event.buttons = 0;
	Inject(window, event);
}


void
MoveTo(kserver::WindowId window, BPoint where)
{
	kserver::DisplayEvent event;
	event.type = kserver::EventType::MouseMoved;
	event.where = kserver::UnitPoint{where.x, where.y};
	Inject(window, event);
}


void
PressKey(kserver::WindowId window, const char* bytes, uint32 modifiers, int32 key)
{
	kserver::DisplayEvent event;
	event.type = kserver::EventType::KeyDown;
	event.bytes = bytes;
	event.modifiers = modifiers;
	event.key = key;
	event.rawChar = bytes[0] != '\0' ? static_cast<uint8>(bytes[0]) : 0;
	Inject(window, event);
	event.type = kserver::EventType::KeyUp;
	Inject(window, event);
}

}	// namespace controls_test
