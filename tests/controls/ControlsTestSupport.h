#pragma once

// Helpers for the control tests: a window that logs the messages it gets,
// and finding the popups and dialogs the controls open (the toolkit's
// input by window id drives them).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <DisplayServer.h>
#include <InterfaceDefs.h>
#include <Message.h>
#include <Window.h>

#include "HeadlessDisplay.h"
#include "MessageLog.h"
#include "Wait.h"

namespace controls_test {

using kestrine_test::MessageLog;
using kestrine_test::WaitUntil;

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
using LoggingLooper = kestrine_test::RecordingLooper;

using kestrine_test::ClickAt;
using kestrine_test::Inject;
using kestrine_test::MoveTo;
using kestrine_test::Popups;
using kestrine_test::PressKey;
using kestrine_test::StateOf;

using kestrine_test::WaitForPopups;
// The visible dialog window with that title, waiting for it; 0 if none.
kserver::WindowId WaitForDialog(const char* title);

// F10, as every backend reports it: the kit's key code, not the display's.
extern const char* const kF10Bytes;
constexpr int32 kF10Key = B_F10_KEY;

}	// namespace controls_test
