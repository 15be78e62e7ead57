/*
 * Keeps the list of open menu levels under one mutex, with the bar fixed at index 0 and the popups
 * after it. Push appends a popup, CloseFrom removes levels from the deepest end and asks their
 * windows to quit, and End does this once for all popups and then tells the bar. After End, Push
 * turns new popups away, IsOpen answers false and Navigate sends nothing. Forward and ReadForward
 * are the two ends of one message format and touch no shared state.
 */
#include "MenuTracking.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include <AppDefs.h>
#include <Message.h>
#include <TypeConstants.h>

namespace BPrivate {

namespace {

std::atomic<int32> sNextSerial{1};

}	// namespace


MenuTracking::MenuTracking(BMessenger bar, BRect barScreenFrame)
	:
	fSerial(sNextSerial++)
{
	fLevels.push_back(Level{bar, BMessenger(), barScreenFrame});
}


int32
MenuTracking::Push(BMessenger view, BMessenger window, BRect screenFrame)
{
	std::lock_guard<std::mutex> lock(fLock);
	if (fEnded) {
		// Too late: the menus closed while this one was being built.
		window.SendMessage(B_QUIT_REQUESTED);
		return -1;
	}
	fLevels.push_back(Level{view, window, screenFrame});
	return static_cast<int32>(fLevels.size()) - 1;
}


void
MenuTracking::_CloseFromLocked(int32 level)
{
	// Clamping to 1 keeps the bar's entry, so front() and back() stay valid. With levels 0 to 3
	// open, closing from 2 drops 3, then 2.
	level = std::max(level, 1);
	while (static_cast<int32>(fLevels.size()) > level) {
		fLevels.back().window.SendMessage(B_QUIT_REQUESTED);
		fLevels.pop_back();
	}
}


void
MenuTracking::CloseFrom(int32 level)
{
	std::lock_guard<std::mutex> lock(fLock);
	_CloseFromLocked(level);
}


void
MenuTracking::End()
{
	std::lock_guard<std::mutex> lock(fLock);
	if (fEnded)
		return;
	fEnded = true;
	_CloseFromLocked(1);
	BMessage ended(kMsgMenuEnded);
	ended.AddInt32("serial", fSerial);
	fLevels.front().view.SendMessage(&ended);
}


bool
MenuTracking::IsEnded() const
{
	std::lock_guard<std::mutex> lock(fLock);
	return fEnded;
}


bool
MenuTracking::IsOpen(int32 level, const BMessenger& view) const
{
	std::lock_guard<std::mutex> lock(fLock);
	// The view is compared too: the level may have been closed and taken by another popup since.
	return !fEnded && level >= 0 && level < static_cast<int32>(fLevels.size())
		&& fLevels[level].view == view;
}


int32
MenuTracking::Depth() const
{
	std::lock_guard<std::mutex> lock(fLock);
	return static_cast<int32>(fLevels.size());
}


BMessenger
MenuTracking::DeepestWindow() const
{
	std::lock_guard<std::mutex> lock(fLock);
	return fEnded ? BMessenger() : fLevels.back().window;
}


int32
MenuTracking::LevelAt(BPoint screenWhere, BMessenger* view) const
{
	std::lock_guard<std::mutex> lock(fLock);
	// Deepest first, so a submenu that overlaps its parent gets the point.
	for (int32 level = static_cast<int32>(fLevels.size()) - 1; level >= 0; level--) {
		if (fLevels[level].frame.Contains(screenWhere)) {
			if (view != nullptr)
				*view = fLevels[level].view;
			return level;
		}
	}
	return -1;
}


void
MenuTracking::Navigate(int32 direction)
{
	std::lock_guard<std::mutex> lock(fLock);
	if (fEnded)
		return;
	BMessage navigate(kMsgMenuNavigate);
	navigate.AddInt32("serial", fSerial);
	navigate.AddInt32("direction", direction);
	fLevels.front().view.SendMessage(&navigate);
}


void
MenuTracking::Forward(const BMessenger& view, uint32 what, BPoint screenWhere)
{
	BMessage message(kMsgMenuForward);
	message.AddInt32("be:what", static_cast<int32>(what));
	message.AddData("screen_where", B_POINT_TYPE, &screenWhere, sizeof(screenWhere));
	view.SendMessage(&message);
}


bool
MenuTracking::ReadForward(const BMessage* message, uint32* what, BPoint* screenWhere)
{
	const void* data = nullptr;
	ssize_t size = 0;
	// The size must match exactly before the bytes are copied into a BPoint.
	if (message->FindData("screen_where", B_POINT_TYPE, &data, &size) != B_OK
		|| size != sizeof(BPoint))
		return false;
	std::memcpy(screenWhere, data, sizeof(BPoint));
	*what = static_cast<uint32>(message->GetInt32("be:what", 0));
	return true;
}

}	// namespace BPrivate
