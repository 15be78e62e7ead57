#pragma once

// Helpers for the file window tests: nodes with typed attributes on a
// tmpfs, the application object running in a thread of its own, driving a
// window through its menus, shortcuts and rows as a user would, and
// answering its alerts.
//
// Call everything from the test's thread, never holding a window's lock.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <Alert.h>
#include <DisplayServer.h>
#include <EntryRef.h>
#include <Message.h>
#include <Point.h>
#include <Rect.h>
#include <SupportDefs.h>

#include "MessageLog.h"
#include "Wait.h"

class FileWindow;
class KestrineApp;

namespace window_test {

// --- Nodes -----------------------------------------------------------

// A directory on /dev/shm, removed with everything in it at the end.
class ShmDir {
public:
	ShmDir();
	~ShmDir();
	ShmDir(const ShmDir&) = delete;
	ShmDir& operator=(const ShmDir&) = delete;

	bool IsValid() const { return !fPath.empty(); }
	// Creates an empty file; its path.
	std::string MakeFile(const std::string& leaf) const;

private:
	std::string fPath;
};

// Typed attribute name as the node kit stores it, with its type code.
bool SetTyped(const std::string& path, const std::string& name, uint32 type,
	const std::string& data);
// Any xattr, raw ("security.x", "user.haiku.bad").
bool SetXattr(const std::string& path, const std::string& xattrName, const std::string& value);
bool HasXattr(const std::string& path, const std::string& xattrName);

struct Typed {
	uint32 type = 0;
	std::string data;
	bool operator==(const Typed& other) const = default;
};
// The node's typed attributes as another program reads them.
std::map<std::string, Typed> TypedAttrs(const std::string& path);

entry_ref RefFor(const std::string& path);

// A 32-bit value's bytes in host order.
std::string Int32Bytes(int32 value);

// --- The clipboard ---------------------------------------------------

// An attribute clipboard message as the program writes it.
BMessage ClipboardItem(const std::string& name, uint32 type, const std::string& data);
// Replaces the clipboard with these attribute items, as another window's
// Copy would.
void SetClipboardItems(const std::vector<BMessage>& items);

// --- The application -------------------------------------------------

using kestrine_test::MessageLog;

// What reached the test's application object.
MessageLog& AppLog();

// Runs the application object in a thread of its own; one at a time.
void StartApp();
void StopApp();
KestrineApp* App();
// True once StopApp has begun: the application then agrees to quit.
bool AppQuitting();

// --- Alerts ------------------------------------------------------------

// An error alert's text with the reason line under it: the failed
// attribute's name as alerts show it (empty for none) and the reason.
std::string Why(const std::string& text, const std::string& name, const std::string& reason);

struct AlertSeen {
	std::string title;
	std::string text;
	std::vector<std::string> buttons;
	alert_type type = B_EMPTY_ALERT;
};

// Waits for the alert with that title, reads it, and clicks its button
// answer. False when no such alert came.
bool Answer(const char* title, int32 answer, AlertSeen* seen = nullptr,
	std::chrono::milliseconds limit = std::chrono::seconds(10));
// Waits for the alert with that title, reads it, and presses a key on it
// (its UTF-8 bytes, or B_ESCAPE as "\x1b"); or presses its close box. True
// once the alert has left the screen in answer.
bool PressOnAlert(const char* title, const char* bytes, uint32 modifiers = 0,
	AlertSeen* seen = nullptr);
bool CloseAlert(const char* title, AlertSeen* seen = nullptr);
// The titles of the alerts on the screen now.
std::vector<std::string> VisibleAlerts();
// Answers every alert on the screen with its last button; how many there
// were.
int DismissAlerts();

// --- Windows -----------------------------------------------------------

using kestrine_test::WaitUntil;

// One file window on a node, as the application opens it; quit on
// destruction.
class OpenWindow {
public:
	explicit OpenWindow(const std::string& path, BRect frame = BRect(30, 30, 430, 230));
	~OpenWindow();
	OpenWindow(const OpenWindow&) = delete;
	OpenWindow& operator=(const OpenWindow&) = delete;

	FileWindow* operator->() const { return fWindow; }
	FileWindow* Get() const { return fWindow; }

	// Everything sent to the window so far is handled (also the messages
	// it sent itself in answer, such as the list's selection message).
	void Settle() const;

	// The rows: an attribute row as its name, a text row as "[text]".
	std::vector<std::string> Rows() const;
	std::vector<int32> Selection() const;
	int32 RowCount() const;

	// Input, as a user gives it.
	void ClickRow(int32 index, uint32 modifiers = 0);
	void Shortcut(char key) const;
	// Opens menu title (bar index) and clicks item there; for a submenu
	// item, submenu is its index in the title's menu.
	void Choose(int32 title, int32 item);
	void ChooseIn(int32 title, int32 submenu, int32 item);
	// The command without the menu (for disabled items).
	void Post(uint32 what) const;

private:
	BPoint _TitlePoint(int32 index) const;

	FileWindow* fWindow = nullptr;
	int64 fClock = 1000000000;
};

}	// namespace window_test
