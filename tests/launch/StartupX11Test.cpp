// A second start with a startup identifier, forwarded to the running
// instance on a virtual X server: the instance completes that start (the
// "remove" message on the root) once the window it shows for it maps.

#include <chrono>
#include <cstdlib>
#include <string>

#include <poll.h>

#include <gtest/gtest.h>

#include "LaunchTestSupport.h"
#include "Subprocess.h"
#include "Watchdog.h"
#include "XvfbServer.h"

// Last: Xlib's macros (None) clash with names in the headers above.
#include <X11/Xlib.h>

using namespace launch_test;

namespace {

// The startup messages sent to the root from now on.
class StartupListener {
public:
	explicit StartupListener(const std::string& display)
	{
		fDisplay = XOpenDisplay(display.c_str());
		if (fDisplay == nullptr)
			return;
		fBegin = XInternAtom(fDisplay, "_NET_STARTUP_INFO_BEGIN", False);
		fMore = XInternAtom(fDisplay, "_NET_STARTUP_INFO", False);
		XSelectInput(fDisplay, DefaultRootWindow(fDisplay), PropertyChangeMask);
		XSync(fDisplay, False);
	}

	~StartupListener()
	{
		if (fDisplay != nullptr)
			XCloseDisplay(fDisplay);
	}

	bool IsOpen() const { return fDisplay != nullptr; }

	// The next complete message, or "" when none came in time.
	std::string NextMessage(std::chrono::milliseconds timeout)
	{
		auto deadline = std::chrono::steady_clock::now() + timeout;
		std::string message;
		while (std::chrono::steady_clock::now() < deadline) {
			while (XPending(fDisplay) > 0) {
				XEvent event;
				XNextEvent(fDisplay, &event);
				if (event.type != ClientMessage || event.xclient.format != 8)
					continue;
				if (event.xclient.message_type == fBegin)
					message.clear();
				else if (event.xclient.message_type != fMore)
					continue;
				for (char c : event.xclient.data.b) {
					if (c == '\0')
						return message;
					message.push_back(c);
				}
			}
			pollfd fd = {ConnectionNumber(fDisplay), POLLIN, 0};
			poll(&fd, 1, 100);
		}
		return "";
	}

private:
	Display* fDisplay = nullptr;
	Atom fBegin = None;
	Atom fMore = None;
};


class StartupX11Test : public LaunchTest {};

}	// namespace


TEST_F(StartupX11Test, AForwardedStartIsCompletedByTheRunningInstance)
{
	if (std::system("command -v Xvfb >/dev/null") != 0)
		GTEST_SKIP() << "Xvfb missing";
	kestrine_test::Watchdog watchdog{std::chrono::seconds(60)};
	kestrine_test::XvfbServer x;
	ASSERT_EQ(x.Start(), B_OK);
	const std::string display = "DISPLAY=" + x.Display();
	StartupListener listener(x.Display());
	ASSERT_TRUE(listener.IsOpen());

	kestrine_test::Subprocess running;
	// Runs until killed: it prints two lines for the forwarded start.
	ASSERT_EQ(running.Start(InstanceCommand({}), {display, "KESTRINE_TEST_QUIT_AFTER=3",
		"KESTRINE_TEST_WINDOW=1", "KESTRINE_TEST_CWD=" + fFiles.string()}), B_OK);
	std::string line;
	ASSERT_TRUE(running.ReadLine(&line));
	ASSERT_EQ(line, "init running");

	const std::string id = "launcher-7-test_TIME4242";
	InstanceResult second = Instance({File("first")},
		{display, "DESKTOP_STARTUP_ID=" + id});
	EXPECT_EQ(second.lines, std::vector<std::string>{"init already-running"});
	ASSERT_TRUE(running.ReadLine(&line));
	EXPECT_EQ(line, "refs " + File("first"));
	ASSERT_TRUE(running.ReadLine(&line));
	EXPECT_EQ(line, "startup " + id);
	EXPECT_EQ(listener.NextMessage(std::chrono::seconds(20)), "remove: ID=\"" + id + "\"");
	running.Kill();
	running.Wait();
}
