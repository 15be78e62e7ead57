/*
 * Gives tests their nodes, clipboard contents and application thread, and drives windows by
 * injecting input into the display server. StartApp must come before windows are opened; StopApp
 * ends and joins the thread, and the two share the application pointer, the quitting flag and the
 * thread object. Window helpers find a point under the window's lock, let go of the lock, then
 * inject the click, because the window's own thread has to handle it. Waiting for popups, alerts
 * or Settle then tells the test that the input has taken effect.
 */
#include "WindowTestSupport.h"

#include <ftw.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <future>

#include <Alert.h>
#include <AppDefs.h>
#include <Clipboard.h>
#include <Application.h>
#include <Button.h>
#include <DisplayEvent.h>
#include <ListView.h>
#include <Menu.h>
#include <MenuBar.h>
#include <MenuItem.h>
#include <Messenger.h>
#include <StringItem.h>

#include <Attribute.h>
#include <AttributeItem.h>
#include <FileWindow.h>
#include <FileWindowMessages.h>
#include <KestrineApp.h>

#include <gtest/gtest.h>

#include "HeadlessDisplay.h"

namespace window_test {

using namespace kestrine_test;

namespace {

// SetTyped puts this in front of a name and TypedAttrs takes it off again, so "count" is stored as
// "user.haiku.count" and comes back as "count".
const char* const kTypedPrefix = "user.haiku.";

kserver::DisplayServer&
Server()
{
	return kserver::DisplayServer::Default();
}


BPoint
Middle(BRect frame)
{
	return BPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
}


// The middle of an item of an open menu, in its popup's coordinates.
BPoint
ItemPoint(BMenu* menu, int32 index)
{
	return Middle(menu->ItemAt(index)->Frame());
}


// Links the two views of an alert: the display server knows a window id, while text and buttons
// are read from the BAlert object. Null when no alert of this application has that id.
BAlert*
FindAlert(kserver::WindowId id)
{
	for (int32 i = 0; i < be_app->CountWindows(); i++) {
		auto* alert = dynamic_cast<BAlert*>(be_app->WindowAt(i));
		if (alert != nullptr && alert->ServerWindow() == id)
			return alert;
	}
	return nullptr;
}


// Written by the application's thread and read from the test's, hence atomic. Null before StartApp
// and again once Run has returned.
std::atomic<KestrineApp*> sApp{nullptr};
std::atomic<bool> sQuitting{false};
std::thread sAppThread;

}	// namespace


// --- Nodes -------------------------------------------------------------

ShmDir::ShmDir()
{
	// mkdtemp writes the chosen name over the X's, so this must be a writable array. On failure
	// fPath stays empty, which IsValid reports and the destructor takes as nothing to remove.
	char pattern[] = "/dev/shm/kestrine-window-XXXXXX";
	if (mkdtemp(pattern) != nullptr)
		fPath = pattern;
}


ShmDir::~ShmDir()
{
	if (fPath.empty())
		return;
	// FTW_DEPTH visits a directory after its contents, so remove finds it empty. FTW_PHYS keeps
	// the walk from following symbolic links out of the directory.
	nftw(fPath.c_str(), [](const char* path, const struct stat*, int, FTW*) {
		return remove(path);
	}, 16, FTW_DEPTH | FTW_PHYS);
}


std::string
ShmDir::MakeFile(const std::string& leaf) const
{
	std::string path = fPath + "/" + leaf;
	FILE* file = fopen(path.c_str(), "w");
	if (file == nullptr)
		return std::string();
	fclose(file);
	return path;
}


bool
SetTyped(const std::string& path, const std::string& name, uint32 type,
	const std::string& data)
{
	// The type code's four bytes come first, in host order, then the data: an int32 attribute
	// makes a value of 4 + 4 = 8 bytes.
	std::string value(reinterpret_cast<const char*>(&type), sizeof(type));
	value += data;
	return SetXattr(path, kTypedPrefix + name, value);
}


bool
SetXattr(const std::string& path, const std::string& xattrName, const std::string& value)
{
	return setxattr(path.c_str(), xattrName.c_str(), value.data(), value.size(), 0) == 0;
}


bool
HasXattr(const std::string& path, const std::string& xattrName)
{
	// With size 0 getxattr returns the value's length without reading it. An empty value gives 0
	// and still counts as present; a missing one gives -1.
	return getxattr(path.c_str(), xattrName.c_str(), nullptr, 0) >= 0;
}


std::map<std::string, Typed>
TypedAttrs(const std::string& path)
{
	std::map<std::string, Typed> attrs;
	// The first call asks for the size needed, the second fills the buffer. No names, or an error,
	// gives an empty map.
	ssize_t size = listxattr(path.c_str(), nullptr, 0);
	if (size <= 0)
		return attrs;
	std::vector<char> names(static_cast<size_t>(size));
	size = listxattr(path.c_str(), names.data(), names.size());
	// The names lie one after another, each ended by a null byte, so a step is the name's length
	// plus one. If the second listxattr failed, size is -1 and the loop does not run.
	for (ssize_t i = 0; i < size; i += static_cast<ssize_t>(strlen(&names[i])) + 1) {
		std::string name = &names[i];
		if (name.rfind(kTypedPrefix, 0) != 0)
			continue;
		ssize_t length = getxattr(path.c_str(), name.c_str(), nullptr, 0);
		// A value too short for a type code is left out: "ab" has 2 bytes where 4 are needed. A
		// value of exactly 4 bytes is kept, with empty data.
		if (length < static_cast<ssize_t>(sizeof(uint32)))
			continue;
		std::string value(static_cast<size_t>(length), '\0');
		getxattr(path.c_str(), name.c_str(), value.data(), value.size());
		Typed typed;
		memcpy(&typed.type, value.data(), sizeof(uint32));
		typed.data = value.substr(sizeof(uint32));
		attrs[name.substr(strlen(kTypedPrefix))] = typed;
	}
	return attrs;
}


entry_ref
RefFor(const std::string& path)
{
	entry_ref ref;
	get_ref_for_path(path.c_str(), &ref);
	return ref;
}


std::string
Int32Bytes(int32 value)
{
	return std::string(reinterpret_cast<const char*>(&value), sizeof(value));
}


// --- The clipboard -------------------------------------------------------

BMessage
ClipboardItem(const std::string& name, uint32 type, const std::string& data)
{
	// The message is built by the program's own Attribute class, so the tests do not repeat its
	// field layout. If none is made, the test is marked failed and an empty message returned.
	Attribute record(BString(name.c_str()), type, static_cast<uint32>(data.size()),
		reinterpret_cast<const uint8*>(data.data()), ReadNoError);
	std::unique_ptr<BMessage> message = record.GetMessage();
	EXPECT_NE(message, nullptr) << name;
	return message != nullptr ? *message : BMessage();
}


void
SetClipboardItems(const std::vector<BMessage>& items)
{
	// A failed assertion here leaves this function, not the calling test, which runs on with the
	// clipboard unchanged.
	ASSERT_TRUE(be_clipboard->Lock());
	be_clipboard->Clear();
	for (const BMessage& item : items)
		EXPECT_EQ(be_clipboard->Data()->AddMessage(AttributeClipboardType, &item), B_OK);
	EXPECT_EQ(be_clipboard->Commit(), B_OK);
	be_clipboard->Unlock();
}


// --- The application ---------------------------------------------------

MessageLog&
AppLog()
{
	static MessageLog log;
	return log;
}


void
StartApp()
{
	// An earlier suite's StopApp left this true; without the reset the new application would agree
	// to any quit request.
	sQuitting = false;
	std::promise<void> running;
	std::future<void> started = running.get_future();
	sAppThread = std::thread([&running] {
		auto* app = new KestrineApp;
		sApp = app;
		// Comes after sApp is stored, so App() is not null when StartApp returns. The message loop
		// may not have begun by then.
		running.set_value();
		app->Run();
		// Cleared before the delete, so that App() does not hand out a deleted object.
		sApp = nullptr;
		delete app;
	});
	started.wait();
}


void
StopApp()
{
	// Must be set before the request is sent: QuitRequested answers with this flag, and after a
	// refusal the join below would wait forever.
	sQuitting = true;
	// A messenger: the application may be gone before a post returns.
	if (KestrineApp* app = sApp.load(); app != nullptr)
		BMessenger(app).SendMessage(B_QUIT_REQUESTED);
	if (sAppThread.joinable())
		sAppThread.join();
}


KestrineApp*
App()
{
	return sApp.load();
}


bool
AppQuitting()
{
	return sQuitting.load();
}


// --- Alerts --------------------------------------------------------------

namespace {

// Waits for the drawn alert of that title; reads it into seen.
BAlert*
WaitForAlert(const char* title, AlertSeen* seen, std::chrono::milliseconds limit,
	kserver::WindowId* id)
{
	BAlert* alert = nullptr;
	WaitUntil([&] {
		// An alert counts once it is visible, has drawn a frame and its BAlert is found; until
		// then the wait goes on, up to limit.
		for (kserver::WindowId candidate : Server().Windows()) {
			kserver::WindowState state = StateOf(candidate);
			if (state.kind == kserver::WindowKind::Dialog && state.visible
				&& state.title == title && state.framesPresented > 0) {
				*id = candidate;
				alert = FindAlert(candidate);
				return alert != nullptr;
			}
		}
		return false;
	}, limit);
	if (alert != nullptr && seen != nullptr) {
		// The alert runs in its own thread, so it is read under its lock. The texts are copied and
		// stay usable after the alert has closed.
		alert->Lock();
		seen->title = alert->Title();
		seen->text = alert->Text();
		seen->type = alert->Type();
		seen->buttons.clear();
		for (int32 i = 0; i < alert->CountButtons(); i++)
			seen->buttons.push_back(alert->ButtonAt(i)->Label());
		alert->Unlock();
	}
	return alert;
}


bool
GoneFromScreen(kserver::WindowId id)
{
	return WaitUntil([id] { return !StateOf(id).visible; });
}

}	// namespace


bool
Answer(const char* title, int32 answer, AlertSeen* seen, std::chrono::milliseconds limit)
{
	kserver::WindowId id = 0;
	BAlert* alert = WaitForAlert(title, seen, limit, &id);
	if (alert == nullptr)
		return false;

	BPoint button;
	{
		alert->Lock();
		// An index out of range makes Answer return false and leaves the alert on the screen,
		// still to be answered.
		bool valid = answer >= 0 && answer < alert->CountButtons();
		if (valid) {
			BButton* chosen = alert->ButtonAt(answer);
			// The button's bounds go through screen coordinates into the alert window's, the ones
			// ClickAt is given here.
			button = Middle(alert->ConvertFromScreen(
				chosen->ConvertToScreen(chosen->Bounds())));
		}
		alert->Unlock();
		if (!valid)
			return false;
	}
	ClickAt(id, button);
	return GoneFromScreen(id);
}


bool
PressOnAlert(const char* title, const char* bytes, uint32 modifiers, AlertSeen* seen)
{
	kserver::WindowId id = 0;
	if (WaitForAlert(title, seen, std::chrono::seconds(10), &id) == nullptr)
		return false;
	PressKey(id, bytes, modifiers);
	return GoneFromScreen(id);
}


bool
CloseAlert(const char* title, AlertSeen* seen)
{
	kserver::WindowId id = 0;
	if (WaitForAlert(title, seen, std::chrono::seconds(10), &id) == nullptr)
		return false;
	kserver::DisplayEvent event;
	event.type = kserver::EventType::CloseRequested;
	Inject(id, event);
	return GoneFromScreen(id);
}


std::vector<std::string>
VisibleAlerts()
{
	std::vector<std::string> titles;
	Server().Sync();
	for (kserver::WindowId id : Server().Windows()) {
		kserver::WindowState state = StateOf(id);
		if (state.kind == kserver::WindowKind::Dialog && state.visible)
			titles.push_back(state.title);
	}
	return titles;
}


int
DismissAlerts()
{
	int dismissed = 0;
	for (const std::string& title : VisibleAlerts()) {
		kserver::WindowId id = 0;
		for (kserver::WindowId candidate : Server().Windows()) {
			kserver::WindowState state = StateOf(candidate);
			if (state.kind == kserver::WindowKind::Dialog && state.visible
				&& state.title == title)
				id = candidate;
		}
		BAlert* alert = FindAlert(id);
		if (alert != nullptr) {
			alert->Lock();
			// With three buttons this is index 2. The count is read under the lock, which is
			// released before Answer takes it itself.
			int32 last = alert->CountButtons() - 1;
			alert->Unlock();
			Answer(title.c_str(), last);
			dismissed++;
		}
	}
	return dismissed;
}


// --- Windows ---------------------------------------------------------------

OpenWindow::OpenWindow(const std::string& path, BRect frame)
{
	entry_ref ref = RefFor(path);
	fWindow = new FileWindow(frame, &ref);
	fWindow->Show();
	Settle();
}


OpenWindow::~OpenWindow()
{
	// A window waiting in an alert could not be locked.
	int left = DismissAlerts();
	EXPECT_EQ(left, 0) << "alerts were left unanswered";
	if (left > 0)
		Settle();
	// Quit needs the window locked and deletes it, so no Unlock follows and fWindow must not be
	// used afterwards.
	if (fWindow->Lock())
		fWindow->Quit();
	WaitForPopups(0);
}


void
OpenWindow::Settle() const
{
	// A key becomes a shortcut message to the bar, which sends the item's
	// message, whose handling may make the list send its own: a few hops.
	for (int hop = 0; hop < 4; hop++)
		fWindow->Sync();
}


std::vector<std::string>
OpenWindow::Rows() const
{
	std::vector<std::string> rows;
	fWindow->Lock();
	for (int32 i = 0; i < fWindow->listView->CountItems(); i++) {
		BListItem* item = fWindow->listView->ItemAt(i);
		if (auto* row = dynamic_cast<AttributeItem*>(item); row != nullptr)
			rows.push_back(row->Record()->name.String());
		else if (auto* text = dynamic_cast<BStringItem*>(item); text != nullptr)
			rows.push_back(std::string("[") + text->Text() + "]");
		else
			rows.push_back("?");
	}
	fWindow->Unlock();
	return rows;
}


std::vector<int32>
OpenWindow::Selection() const
{
	std::vector<int32> selected;
	fWindow->Lock();
	int32 index;
	// CurrentSelection(i) gives the row of the i-th selected item and a negative number past the
	// last: with rows 1 and 3 selected it yields 1, 3, then ends the loop.
	for (int32 i = 0; (index = fWindow->listView->CurrentSelection(i)) >= 0; i++)
		selected.push_back(index);
	fWindow->Unlock();
	return selected;
}


int32
OpenWindow::RowCount() const
{
	fWindow->Lock();
	int32 count = fWindow->rowCount;
	fWindow->Unlock();
	return count;
}


void
OpenWindow::ClickRow(int32 index, uint32 modifiers)
{
	fWindow->Lock();
	BListView* list = fWindow->listView;
	BRect frame = list->ConvertToScreen(list->ItemFrame(index));
	frame = fWindow->ConvertFromScreen(frame);
	fWindow->Unlock();
	// Click times are made up, not measured: a new OpenWindow's first click carries 1002000000,
	// the next 1004000000, however fast the test runs.
	fClock += 2000000;
	ClickAt(fWindow->ServerWindow(), BPoint(frame.left + 40, Middle(frame).y), modifiers,
		fClock);
	Settle();
}


void
OpenWindow::Shortcut(char key) const
{
	char bytes[2] = {key, '\0'};
	// Does not settle. The command may leave the window waiting in an alert, which the test has to
	// answer before it calls Settle.
	PressKey(fWindow->ServerWindow(), bytes, B_COMMAND_KEY);
}


BPoint
OpenWindow::_TitlePoint(int32 index) const
{
	fWindow->Lock();
	auto* bar = dynamic_cast<BMenuBar*>(fWindow->FindView("MenuBar"));
	BRect frame = bar->ConvertToScreen(bar->ItemAt(index)->Frame());
	fWindow->Unlock();
	return Middle(fWindow->ConvertFromScreen(frame));
}


void
OpenWindow::Choose(int32 title, int32 item)
{
	fWindow->Lock();
	BMenu* menu = dynamic_cast<BMenuBar*>(fWindow->FindView("MenuBar"))->SubmenuAt(title);
	fWindow->Unlock();
	fClock += 2000000;
	ClickAt(fWindow->ServerWindow(), _TitlePoint(title), 0, fClock);
	// The menu opens as a window of its own. If exactly one popup does not appear, nothing is
	// chosen and the test notices by the missing effect.
	std::vector<kserver::WindowId> popups = WaitForPopups(1);
	if (popups.size() != 1)
		return;
	fClock += 2000000;
	ClickAt(popups[0], ItemPoint(menu, item), 0, fClock);
	// Closed popups do not mean that the item's message has been handled; callers settle, or
	// answer an alert, after this.
	WaitForPopups(0);
}


void
OpenWindow::ChooseIn(int32 title, int32 submenu, int32 item)
{
	fWindow->Lock();
	BMenu* menu = dynamic_cast<BMenuBar*>(fWindow->FindView("MenuBar"))->SubmenuAt(title);
	BMenu* sub = menu->SubmenuAt(submenu);
	fWindow->Unlock();
	fClock += 2000000;
	ClickAt(fWindow->ServerWindow(), _TitlePoint(title), 0, fClock);
	std::vector<kserver::WindowId> popups = WaitForPopups(1);
	if (popups.size() != 1)
		return;
	// Moving onto the submenu's item, without a click, opens the second popup. The item is then
	// clicked in popups[1], in that popup's coordinates.
	MoveTo(popups[0], ItemPoint(menu, submenu));
	popups = WaitForPopups(2);
	if (popups.size() != 2)
		return;
	fClock += 2000000;
	ClickAt(popups[1], ItemPoint(sub, item), 0, fClock);
	WaitForPopups(0);
}


void
OpenWindow::Post(uint32 what) const
{
	// Returns once the message is queued. A command that raises an alert needs Answer first and
	// Settle after it.
	fWindow->PostMessage(what);
}

std::string
Why(const std::string& text, const std::string& name, const std::string& reason)
{
	// A blank line separates the parts: "Failed", "size" and "no space" end in "size: no space",
	// and with an empty name in just "no space".
	return text + "\n\n" + (name.empty() ? reason : name + ": " + reason);
}

}	// namespace window_test
