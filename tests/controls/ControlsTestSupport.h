#pragma once

// Helpers for the control tests: a window that logs the messages it gets,
// waiting for conditions that other threads bring about, and input to
// windows the test only knows by their display-server id (the popups of
// menus, which hold the pointer grab on a real display).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <DisplayServer.h>
#include <Message.h>
#include <Window.h>

namespace controls_test {

// Polls predicate until it holds or limit passes.
bool WaitUntil(const std::function<bool()>& predicate,
	std::chrono::milliseconds limit = std::chrono::seconds(5));

// Copies of messages, from any thread.
class MessageLog {
public:
	void Add(const BMessage& message);
	std::vector<BMessage> Messages() const;
	// Messages with that code.
	std::vector<BMessage> Of(uint32 what) const;
	size_t Count(uint32 what) const { return Of(what).size(); }
	bool WaitFor(uint32 what, size_t count,
		std::chrono::milliseconds limit = std::chrono::seconds(5)) const;
	void Clear();

private:
	mutable std::mutex fLock;
	mutable std::condition_variable fChanged;
	std::vector<BMessage> fMessages;
};

// The int32 "index" values of a message.
std::vector<int32> Indexes(const BMessage& message);

// A window that logs every message with a code of the program's own (no
// leading underscore) before passing it on.
class LoggingWindow : public BWindow {
public:
	explicit LoggingWindow(BRect frame, const char* title = "Controls");
	void MessageReceived(BMessage* message) override;

	MessageLog log;
	// Called in the window's thread for each logged message, before it is
	// logged; set before the window runs.
	std::function<void(BMessage*)> onMessage;
};

// A looper that logs what it gets (a target other than the window).
class LoggingLooper : public BLooper {
public:
	LoggingLooper() : BLooper("logging looper") {}
	void MessageReceived(BMessage* message) override { log.Add(*message); }

	MessageLog log;
};

// Visible popup windows, bottom first.
std::vector<kserver::WindowId> Popups();
// Waits until exactly count popups are visible, none of them one of
// gone (popups being replaced); their ids.
std::vector<kserver::WindowId> WaitForPopups(size_t count,
	const std::vector<kserver::WindowId>& gone = {});
// The visible dialog window with that title, waiting for it; 0 if none.
kserver::WindowId WaitForDialog(const char* title);
kserver::WindowState StateOf(kserver::WindowId window);

void Inject(kserver::WindowId window, kserver::DisplayEvent event);
void ClickAt(kserver::WindowId window, BPoint where, uint32 modifiers = 0, int64 when = 0);
void MoveTo(kserver::WindowId window, BPoint where);
// bytes as the key's text or key byte; key as the hardware code.
void PressKey(kserver::WindowId window, const char* bytes, uint32 modifiers = 0,
	int32 key = 0);

// F10, as the display reports it.
extern const char* const kF10Bytes;
constexpr int32 kF10Key = 0x0b;

}	// namespace controls_test
