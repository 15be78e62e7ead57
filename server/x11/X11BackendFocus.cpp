#include "X11Backend.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "X11Compose.h"

namespace kserver {

void
X11Backend::_Grab(XWin& win)
{
	// A menu opens from a button press, so the pointer may still be held
	// by the implicit grab of that press for a moment: retry briefly.
	XSync(fDisplay, False);
	for (int attempt = 0; attempt < 20; attempt++) {
		unsigned long serial = NextRequest(fDisplay);
		int pointer = XGrabPointer(fDisplay, win.window, False,
			ButtonPressMask | ButtonReleaseMask | PointerMotionMask | LeaveWindowMask,
			GrabModeAsync, GrabModeAsync, None, None, fLastTime);
		if (pointer == GrabSuccess) {
			int keyboard = XGrabKeyboard(fDisplay, win.window, False, GrabModeAsync,
				GrabModeAsync, fLastTime);
			// The grab moved here from any other popup (a submenu opened).
			for (auto& [id, other] : fWindows)
				other.grabbed = false;
			win.grabbed = true;
			win.grabSerial = serial;
			if (keyboard != GrabSuccess)
				_GrabBroken(win);
			return;
		}
		if (pointer != AlreadyGrabbed)
			break;
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	// Another program holds the pointer: a menu open without the grab
	// would miss the click that should close it.
	_GrabBroken(win);
}


void
X11Backend::_Ungrab(XWin& win)
{
	if (!win.grabbed)
		return;
	win.grabbed = false;
	XUngrabPointer(fDisplay, fLastTime);
	XUngrabKeyboard(fDisplay, fLastTime);
}


void
X11Backend::_HandBackGrab(const XWin& closing)
{
	// A submenu that closes hands the grab back to the menu it opened from:
	// the newest popup still shown.
	XWin* newest = nullptr;
	for (auto& [id, other] : fWindows) {
		if (&other != &closing && other.mapped && other.windowSpec.kind == WindowKind::Popup
			&& (newest == nullptr || other.shownSerial > newest->shownSerial))
			newest = &other;
	}
	if (newest != nullptr)
		_Grab(*newest);
}


X11Backend::XWin*
X11Backend::_GrabHolder()
{
	for (auto& [id, win] : fWindows) {
		if (win.grabbed)
			return &win;
	}
	return nullptr;
}


void
X11Backend::_GrabBroken(XWin& win)
{
	if (std::find(fBrokenGrabs.begin(), fBrokenGrabs.end(), win.id) == fBrokenGrabs.end())
		fBrokenGrabs.push_back(win.id);
}


void
X11Backend::_DeliverBrokenGrabs()
{
	std::vector<WindowId> broken;
	broken.swap(fBrokenGrabs);
	for (WindowId id : broken) {
		XWin* win = _Find(id);
		if (win == nullptr || !win->mapped)
			continue;
		// A popup is never active: deactivation tells its menu to close.
		DisplayEvent out;
		out.type = EventType::Deactivated;
		_Deliver(*win, out);
	}
}


void
X11Backend::_FocusChanged(XWin& win, const XFocusChangeEvent& focus)
{
	XWin* holder = _GrabHolder();
	if (win.windowSpec.kind == WindowKind::Popup) {
		// A popup has the keyboard only through its grab. The focus moving
		// while it holds the grab (to a window the grab does not cover, as
		// a Wayland one under XWayland), or the grab ending without its
		// asking (its window unmapped under it), is the grab broken. The
		// grab's own start (mode NotifyGrab) is not.
		if (focus.type == FocusOut && win.grabbed && focus.serial >= win.grabSerial
			&& (focus.mode == NotifyWhileGrabbed || focus.mode == NotifyUngrab))
			_GrabBroken(win);
		return;
	}
	if (focus.detail == NotifyPointer || focus.detail == NotifyInferior)
		return;
	// The keyboard taken by a menu of the program's own is no deactivation.
	if (focus.type == FocusOut && focus.mode == NotifyGrab && holder != nullptr)
		return;
	if (focus.type == FocusIn)
		fFocused = win.window;
	else if (fFocused == win.window)
		fFocused = None;
	// A sequence begun in one window does not end in another.
	if (fCompose != nullptr)
		fCompose->Reset();
	// The focus went to another program while a menu holds the grab (one
	// the grab does not cover, as a Wayland window under XWayland): the
	// menu closes, or it would take the next click or Esc.
	if (focus.type == FocusOut && holder != nullptr && focus.serial >= holder->grabSerial)
		_GrabBroken(*holder);
	DisplayEvent out;
	out.type = focus.type == FocusIn ? EventType::Activated : EventType::Deactivated;
	_Deliver(win, out);
}

}	// namespace kserver
