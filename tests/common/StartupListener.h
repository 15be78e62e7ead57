#pragma once

// The startup notification messages sent to the root window of a display
// from the moment this is made: what a launcher would see.

#include <chrono>
#include <string>

#include <poll.h>

#include <X11/Xlib.h>

namespace kestrine_test {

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

}	// namespace kestrine_test
