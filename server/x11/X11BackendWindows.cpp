/*
 * Creates, changes and destroys the X windows behind the WindowIds. CreateWindow enters a window
 * in fWindows and in fByXWindow, the way back from an X window to its id, and DestroyWindow
 * removes both entries. The calls in between look the id up and do nothing when it is unknown or
 * the connection is lost. What the window manager should know goes out through fHints,
 * _SetSizeHints and _SetTitle, built from the params and frame kept in the record.
 */
#include "X11Backend.h"

#include <algorithm>

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include "X11WindowHints.h"

namespace kserver {

status_t
X11Backend::CreateWindow(WindowId id, const WindowParams& windowParams, const IntRect& frame)
{
	if (fLost)
		return B_NO_INIT;
	XSetWindowAttributes attributes = {};
	// Without a background the X server paints nothing before the content comes, and the gravity
	// keeps the old pixels at the top left during a resize; both avoid flicker.
	attributes.background_pixmap = None;
	attributes.bit_gravity = NorthWestGravity;
	attributes.event_mask = ExposureMask | StructureNotifyMask | KeyPressMask | KeyReleaseMask
		| ButtonPressMask | ButtonReleaseMask | PointerMotionMask | LeaveWindowMask
		| FocusChangeMask | VisibilityChangeMask;
	// Popups bypass the window manager, which would otherwise place and decorate them.
	attributes.override_redirect = windowParams.kind == WindowKind::Popup ? True : False;
	attributes.border_pixel = 0;
	unsigned long mask = CWBackPixmap | CWBitGravity | CWEventMask | CWOverrideRedirect
		| CWBorderPixel;
	// X refuses a width or height of zero, so an empty frame becomes 1 x 1 on the server while
	// win.frame keeps what was asked.
	Window window = XCreateWindow(fDisplay, fRoot, frame.left, frame.top,
		static_cast<unsigned>(std::max(1, frame.Width())),
		static_cast<unsigned>(std::max(1, frame.Height())), 0, CopyFromParent, InputOutput,
		CopyFromParent, mask, &attributes);
	if (window == None)
		return B_ERROR;

	XWin& win = fWindows[id];
	win.id = id;
	win.window = window;
	win.windowParams = windowParams;
	win.frame = frame;
	fByXWindow[window] = id;

	Atom protocols[] = {fAtoms.wmDeleteWindow, fAtoms.netWmPing};
	XSetWMProtocols(fDisplay, window, protocols, 2);

	Window parent = None;
	// The window is already in the map here, so one that names itself as its parent would be
	// found; it gets no parent instead.
	if (XWin* found = _Find(windowParams.transientFor); found != nullptr && found != &win)
		parent = found->window;
	fHints->Describe(window, windowParams, parent);
	_SetSizeHints(win);
	_SetTitle(win, windowParams.title);
	return B_OK;
}


void
X11Backend::_SetSizeHints(XWin& win)
{
	XSizeHints* hints = XAllocSizeHints();
	if (hints == nullptr)
		return;
	// Without USPosition window managers place the window where they like.
	// Static gravity: the position is the content's, not the frame's.
	hints->flags = PPosition | USPosition | PSize | PWinGravity;
	hints->win_gravity = StaticGravity;
	hints->x = win.frame.left;
	hints->y = win.frame.top;
	hints->width = win.frame.Width();
	hints->height = win.frame.Height();
	// Equal minimum and maximum sizes are how a window manager learns that a window cannot be
	// resized.
	if (win.windowParams.traits & kNotResizable) {
		hints->flags |= PMinSize | PMaxSize;
		hints->min_width = hints->max_width = win.frame.Width();
		hints->min_height = hints->max_height = win.frame.Height();
	}
	XSetWMNormalHints(fDisplay, win.window, hints);
	XFree(hints);
}


void
X11Backend::_SetTitle(XWin& win, const std::string& title)
{
	// Both as UTF-8: WM_NAME is what xdotool searches, and UTF8_STRING kept
	// characters that COMPOUND_TEXT lost.
	auto bytes = reinterpret_cast<const unsigned char*>(title.data());
	int length = static_cast<int>(title.size());
	XChangeProperty(fDisplay, win.window, fAtoms.netWmName, fAtoms.utf8String, 8,
		PropModeReplace, bytes, length);
	XChangeProperty(fDisplay, win.window, XA_WM_NAME, fAtoms.utf8String, 8, PropModeReplace,
		bytes, length);
}


void
X11Backend::DestroyWindow(WindowId id)
{
	XWin* win = _Find(id);
	if (win == nullptr)
		return;
	if (!fLost) {
		// Read before _Ungrab, so that the grab is handed back only if this window really had it.
		bool held = win->grabbed;
		_Ungrab(*win);
		if (held)
			_HandBackGrab(*win);
		_DetachShm(*win);
		fReleased->DetachAll(fDisplay);
		XDestroyWindow(fDisplay, win->window);
	}
	if (fFocused == win->window)
		fFocused = None;
	// Also done after a lost connection, when only the records are left to drop. win points into
	// fWindows, so that entry goes last.
	fByXWindow.erase(win->window);
	fWindows.erase(id);
}


void
X11Backend::SetTitle(WindowId id, const std::string& title)
{
	if (XWin* win = _Find(id); win != nullptr && !fLost) {
		win->windowParams.title = title;
		_SetTitle(*win, title);
	}
}


void
X11Backend::SetFrame(WindowId id, const IntRect& frame)
{
	XWin* win = _Find(id);
	if (win == nullptr || fLost)
		return;
	win->frame = frame;
	// Hints first: a window that is not resizable would otherwise still have its old size as
	// minimum and maximum when the resize request arrives.
	_SetSizeHints(*win);
	XMoveResizeWindow(fDisplay, win->window, frame.left, frame.top,
		static_cast<unsigned>(std::max(1, frame.Width())),
		static_cast<unsigned>(std::max(1, frame.Height())));
}


void
X11Backend::Show(WindowId id)
{
	XWin* win = _Find(id);
	if (win == nullptr || fLost || win->mapped)
		return;
	win->mapped = true;
	XMapRaised(fDisplay, win->window);
	if (win->windowParams.kind == WindowKind::Popup) {
		// Shared by all windows, so of two popups the one shown later has the higher serial.
		static uint64_t shown = 0;
		win->shownSerial = ++shown;
		_Grab(*win);
	}
}


void
X11Backend::Hide(WindowId id)
{
	XWin* win = _Find(id);
	if (win == nullptr || fLost || !win->mapped)
		return;
	win->mapped = false;
	// Until the next VisibilityNotify says otherwise, ScrollRect then copies with fGC and not with
	// fQuietCopyGC.
	win->unobscured = false;
	bool held = win->grabbed;
	_Ungrab(*win);
	if (held)
		_HandBackGrab(*win);
	XUnmapWindow(fDisplay, win->window);
}


void
X11Backend::Activate(WindowId id)
{
	XWin* win = _Find(id);
	if (win == nullptr || fLost)
		return;
	if (_Supports(fAtoms.netActiveWindow)) {
		fHints->RequestActivation(win->window, fFocused, fLastTime, win->mapped);
		fHasWindowManager = true;
	} else {
		XRaiseWindow(fDisplay, win->window);
		// X answers a focus request for a window that is not viewable with an error. One whose
		// time is older than the last focus change is ignored.
		if (win->mapped)
			XSetInputFocus(fDisplay, win->window, RevertToParent, fLastTime);
	}
}


void
X11Backend::SetTransientFor(WindowId id, WindowId parentId)
{
	XWin* win = _Find(id);
	if (win == nullptr || fLost || id == parentId)
		return;
	// Kept even if the parent is unknown; the hint is then None.
	win->windowParams.transientFor = parentId;
	XWin* parent = _Find(parentId);
	fHints->SetTransientFor(win->window, win->windowParams.kind,
		parent != nullptr ? parent->window : None);
}


void
X11Backend::SetTraits(WindowId id, uint32_t traits)
{
	XWin* win = _Find(id);
	if (win == nullptr || fLost)
		return;
	win->windowParams.traits = traits;
	fHints->SetTraits(win->window, win->windowParams);
	// Rewritten from scratch, so clearing kNotResizable also drops the fixed minimum and maximum.
	_SetSizeHints(*win);
}

}	// namespace kserver
