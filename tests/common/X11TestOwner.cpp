/*
 * Runs an X client that can own the clipboard and answer requests for it. Open connects and may
 * claim CLIPBOARD, and Run then starts a thread that passes events to the subclass, which answers
 * through Reply or Notify. Both the thread and Stop use the connection, so Stop joins the thread
 * before closing it.
 */
#include <X11/Xlib.h>

#include "X11TestOwner.h"

#include <poll.h>

namespace kestrine_test {

void
IgnoreXErrors()
{
	// Xlib's default handler ends the process on an error; this one drops it.
	XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
}


X11TestOwner::~X11TestOwner()
{
	Stop();
}


void
X11TestOwner::Stop()
{
	// The loop sees the flag after its current wait or handler. A second call finds nothing to
	// join or close, so a subclass's destructor and the base's can both call this.
	fQuit = true;
	if (fThread.joinable())
		fThread.join();
	if (fDisplay != nullptr)
		XCloseDisplay(fDisplay);
	fDisplay = nullptr;
}


status_t
X11TestOwner::Open(const std::string& display, bool claim)
{
	fDisplay = XOpenDisplay(display.c_str());
	if (fDisplay == nullptr)
		return B_ERROR;
	fWindow = XCreateSimpleWindow(fDisplay, DefaultRootWindow(fDisplay), 0, 0, 1, 1, 0, 0, 0);
	return !claim || Claim() ? B_OK : B_ERROR;
}


void
X11TestOwner::Run(int pollMs)
{
	fThread = std::thread([this, pollMs] { _Loop(pollMs); });
}


bool
X11TestOwner::Claim()
{
	Atom clipboard = XInternAtom(fDisplay, "CLIPBOARD", False);
	XSetSelectionOwner(fDisplay, clipboard, fWindow, CurrentTime);
	XSync(fDisplay, False);
	// The request itself reports no refusal, so the server is asked who owns the selection now.
	return XGetSelectionOwner(fDisplay, clipboard) == fWindow;
}


void
X11TestOwner::Vanish()
{
	XCloseDisplay(fDisplay);
	fDisplay = nullptr;
}


unsigned long
X11TestOwner::Intern(const char* name)
{
	return XInternAtom(fDisplay, name, False);
}


unsigned long
X11TestOwner::PropertyOf(const _XEvent& request)
{
	const XSelectionRequestEvent& asked = request.xselectionrequest;
	return asked.property != None ? asked.property : asked.target;
}


void
X11TestOwner::Reply(const _XEvent& request, unsigned long type, int format, const void* data,
	int count)
{
	XChangeProperty(fDisplay, request.xselectionrequest.requestor, PropertyOf(request), type,
		format, PropModeReplace, static_cast<const unsigned char*>(data), count);
	// Sent after the property is set, because the requestor reads it on receiving this event.
	Notify(request, PropertyOf(request));
}


void
X11TestOwner::Notify(const _XEvent& request, unsigned long property)
{
	const XSelectionRequestEvent& asked = request.xselectionrequest;
	XEvent reply = {};
	reply.xselection.type = SelectionNotify;
	reply.xselection.requestor = asked.requestor;
	reply.xselection.selection = asked.selection;
	reply.xselection.target = asked.target;
	reply.xselection.property = property;
	reply.xselection.time = asked.time;
	XSendEvent(fDisplay, asked.requestor, False, NoEventMask, &reply);
	XFlush(fDisplay);
}


void
X11TestOwner::_Loop(int pollMs)
{
	while (!fQuit && fDisplay != nullptr) {
		// Events already in Xlib's queue no longer show on the socket, so polling without this
		// check could sleep while they wait.
		if (XPending(fDisplay) == 0) {
			pollfd fd = {ConnectionNumber(fDisplay), POLLIN, 0};
			poll(&fd, 1, pollMs);
		}
		// HandleEvent may call Vanish, which clears fDisplay, so it is checked again before each
		// use.
		while (fDisplay != nullptr && XPending(fDisplay) > 0) {
			XEvent event;
			XNextEvent(fDisplay, &event);
			HandleEvent(event);
		}
		if (fDisplay != nullptr)
			Idle();
	}
}

}	// namespace kestrine_test
