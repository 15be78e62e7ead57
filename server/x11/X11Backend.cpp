#include "X11Backend.h"

#include <cstdlib>
#include <unistd.h>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>

#include "../BackendFactory.h"
#include "X11Clipboard.h"
#include "X11ClipboardKeeper.h"
#include "X11Compose.h"
#include "X11DropTarget.h"
#include "X11LostDisplay.h"
#include "X11SettingsWatch.h"
#include "X11WindowHints.h"

namespace kserver {

int X11Backend::sLastErrorCode = 0;


X11Backend::X11Backend() = default;


X11Backend::~X11Backend()
{
	Close();
}


int
X11Backend::_IgnoreError(Display*, XErrorEvent* event)
{
	sLastErrorCode = event->error_code;
	return 0;
}


int
X11Backend::_IgnoreIOError(Display*)
{
	return 0;
}


status_t
X11Backend::Open(BackendEvents* events)
{
	fEvents = events;
	XSetErrorHandler(_IgnoreError);
	XSetIOErrorHandler(_IgnoreIOError);
	fDisplay = XOpenDisplay(nullptr);
	if (fDisplay == nullptr)
		return B_NO_INIT;
	XSetIOErrorExitHandler(fDisplay, &X11Backend::_ExitHandler, this);

	fScreen = DefaultScreen(fDisplay);
	fRoot = RootWindow(fDisplay, fScreen);
	fVisual = DefaultVisual(fDisplay, fScreen);
	fDepth = DefaultDepth(fDisplay, fScreen);
	if (fVisual->c_class != TrueColor || fVisual->red_mask != 0xff0000
		|| fVisual->green_mask != 0xff00 || fVisual->blue_mask != 0xff
		|| (fDepth != 24 && fDepth != 32)) {
		XCloseDisplay(fDisplay);
		fDisplay = nullptr;
		return B_NOT_SUPPORTED;
	}
	fGC = XCreateGC(fDisplay, fRoot, 0, nullptr);
	// Scrolls of a window nothing covers: its whole source is on the
	// screen, so the X server would only answer each copy with NoExpose.
	XGCValues quiet = {};
	quiet.graphics_exposures = False;
	fQuietCopyGC = XCreateGC(fDisplay, fRoot, GCGraphicsExposures, &quiet);
	fScreenFrame = IntRect{0, 0, DisplayWidth(fDisplay, fScreen),
		DisplayHeight(fDisplay, fScreen)};

	const char* names[] = {"WM_PROTOCOLS", "WM_DELETE_WINDOW", "_NET_WM_PING",
		"_NET_WM_NAME", "UTF8_STRING", "_NET_ACTIVE_WINDOW", "_NET_SUPPORTED"};
	static_assert(sizeof(names) / sizeof(names[0]) == sizeof(Atoms) / sizeof(Atom));
	XInternAtoms(fDisplay, const_cast<char**>(names), sizeof(names) / sizeof(names[0]), False,
		reinterpret_cast<Atom*>(&fAtoms));

	int major = 0;
	int minor = 0;
	Bool pixmaps = False;
	// Decided once: the core's way of presenting depends on it.
	fShmAvailable = XShmQueryVersion(fDisplay, &major, &minor, &pixmaps) == True
		&& std::getenv("KESTRINE_NO_SHM") == nullptr && _ProbeShm();

	Bool detectable = False;
	XkbSetDetectableAutoRepeat(fDisplay, True, &detectable);
	fSettingsWatch = std::make_unique<X11SettingsWatch>(fDisplay, fRoot, fScreen);
	fSettingsWatch->Open();
	fScale = fSettingsWatch->Scale();

	char host[256] = {};
	if (gethostname(host, sizeof(host) - 1) == 0)
		fHostName = host;
	fHints = std::make_unique<X11WindowHints>(fDisplay, fRoot, fHostName);
	fHints->Open(X11WindowHints::StartupIdOf(std::getenv("DESKTOP_STARTUP_ID"),
		std::getenv("XDG_ACTIVATION_TOKEN")));
	fCompose = std::make_unique<X11Compose>();

	auto dropTarget = std::make_unique<X11DropTarget>(fDisplay, fHostName,
		[this](WindowId id) {
			XWin* win = _Find(id);
			return win != nullptr ? win->window : None;
		},
		[this](WindowId id, DisplayEvent event) {
			if (XWin* win = _Find(id))
				_Deliver(*win, std::move(event));
		});
	// Without it the windows only take no drops.
	if (dropTarget->Open() == B_OK)
		fDropTarget = std::move(dropTarget);
	return B_OK;
}


void
X11Backend::Close()
{
	if (fDisplay == nullptr)
		return;
	if (fDropTarget != nullptr && fLost)
		fDropTarget->Abandon();
	fDropTarget.reset();
	// The server thread has stopped: nobody waits on them any more, and
	// they make no Xlib call once the display is closed.
	for (X11Clipboard* clipboard : fClipboards) {
		if (clipboard != nullptr)
			clipboard->Abandon();
	}
	if (!fLost) {
		for (auto& [id, win] : fWindows) {
			_Ungrab(win);
			_DetachShm(win);
			XDestroyWindow(fDisplay, win.window);
		}
		if (fHints != nullptr)
			fHints->Close();
		if (fGC != nullptr)
			XFreeGC(fDisplay, fGC);
		if (fQuietCopyGC != nullptr)
			XFreeGC(fDisplay, fQuietCopyGC);
		XCloseDisplay(fDisplay);
	}
	// After a lost connection Xlib's state is not to be touched again.
	fHints.reset();
	fSettingsWatch.reset();
	fWindows.clear();
	fByXWindow.clear();
	fDisplay = nullptr;
}

uint32_t
X11Backend::Capabilities() const
{
	return uint32_t(kShowsWindows) | uint32_t(kInputOnAnyThread)
		| (fShmAvailable ? uint32_t(kSharedMemoryBlits) | uint32_t(kKeepsLastFrame) : 0u)
		| (fHasWindowManager ? uint32_t(kWindowManager) : 0u);
}


int
X11Backend::PollDescriptor() const
{
	// Once lost, the descriptor stays readable (end of file), which wakes
	// the loop to report the loss.
	return fDisplay != nullptr && !fLostReported ? ConnectionNumber(fDisplay) : -1;
}


void
X11Backend::Flush()
{
	if (fDisplay == nullptr || fLostReported)
		return;
	// XFlush also reads what has arrived (off the socket, and what a
	// reply's wait left with XCB) into Xlib's queue, where the server's
	// poll() on the socket no longer sees it (a selection owner's answer
	// then waited for the next unrelated event). What the handlers send
	// is flushed in turn. Nothing asked since the last flush: nothing to
	// send, and no reply was waited for that could have left events with
	// XCB, so there is nothing to read that poll() would not see.
	while (!fLost && NextRequest(fDisplay) != fFlushedBefore) {
		XFlush(fDisplay);
		fFlushedBefore = NextRequest(fDisplay);
		_DispatchQueued();
	}
	_DispatchQueued();
}


void
X11Backend::Send()
{
	if (fDisplay == nullptr || fLost || fLostReported || NextRequest(fDisplay) == fFlushedBefore)
		return;
	// XFlush reads what has arrived into Xlib's queue too (InputQueued),
	// also what XCB read itself while it waited to write, which neither
	// the descriptor nor Xlib's queue would show otherwise.
	XFlush(fDisplay);
	fFlushedBefore = NextRequest(fDisplay);
}


bool
X11Backend::InputQueued() const
{
	if (fDisplay == nullptr || fLostReported)
		return false;
	// A loss is reported by the server thread too.
	return fLost || XQLength(fDisplay) > 0 || !fBrokenGrabs.empty();
}


ClipboardAccess
X11Backend::Clipboard(ClipboardSelection selection)
{
	bool primary = selection == ClipboardSelection::Primary;
	X11Clipboard*& clipboard = fClipboards[primary ? 1 : 0];
	if (clipboard == nullptr && fDisplay != nullptr && !fLost) {
		auto made = std::make_unique<X11Clipboard>(fDisplay, primary ? "PRIMARY" : "CLIPBOARD");
		if (made->Open() != B_OK)
			return {};
		if (!primary)
			made->SetKeeper(&X11ClipboardKeeper::Spawn);
		clipboard = made.release();
	}
	if (clipboard == nullptr)
		return {};
	return ClipboardAccess{clipboard, true, nullptr};
}


DropTarget*
X11Backend::Drops()
{
	return fDropTarget.get();
}


bigtime_t
X11Backend::NextDeadline() const
{
	bigtime_t next = fDropTarget != nullptr ? fDropTarget->NextDeadline() : B_INFINITE_TIMEOUT;
	for (const X11Clipboard* clipboard : fClipboards) {
		if (clipboard != nullptr)
			next = std::min(next, clipboard->NextDeadline());
	}
	return next;
}


void
X11Backend::CheckDeadlines(bigtime_t now)
{
	if (fLost)
		return;
	for (X11Clipboard* clipboard : fClipboards) {
		if (clipboard != nullptr && clipboard->NextDeadline() <= now)
			clipboard->CheckDeadlines(now);
	}
	if (fDropTarget != nullptr && fDropTarget->NextDeadline() <= now)
		fDropTarget->CheckDeadlines(now);
}


void
X11Backend::HandOverStartup(const std::string& startupId)
{
	if (fHints != nullptr && !fLost)
		fHints->HandOver(startupId);
}


void
X11Backend::_ExitHandler(Display* display, void* data)
{
	// Returning keeps the process alive; the server thread sees the flag
	// and reports the loss.
	static_cast<X11Backend*>(data)->fLost = true;
	RetakeLockOfLostDisplay(display);
}


X11Backend::XWin*
X11Backend::_Find(WindowId window)
{
	auto found = fWindows.find(window);
	return found != fWindows.end() ? &found->second : nullptr;
}


X11Backend::XWin*
X11Backend::_Find(Window window)
{
	auto found = fByXWindow.find(window);
	return found != fByXWindow.end() ? _Find(found->second) : nullptr;
}


bool
X11Backend::_Supports(Atom atom)
{
	Atom type = None;
	int format = 0;
	unsigned long count = 0;
	unsigned long after = 0;
	unsigned char* data = nullptr;
	if (XGetWindowProperty(fDisplay, fRoot, fAtoms.netSupported, 0, 4096, False, XA_ATOM,
			&type, &format, &count, &after, &data) != Success || data == nullptr)
		return false;
	bool found = false;
	// Format-32 data comes as longs.
	auto* atoms = reinterpret_cast<Atom*>(data);
	for (unsigned long i = 0; i < count && !found; i++)
		found = atoms[i] == atom;
	XFree(data);
	return found;
}


void
X11Backend::DispatchPending()
{
	if (fDisplay == nullptr || fLostReported)
		return;
	// One read: what comes after it makes the socket readable again, and
	// the flush that ends the server's pass reads once more. Reading until
	// the socket is empty cost an empty read() every time.
	if (!fLost)
		XEventsQueued(fDisplay, QueuedAfterFlush);
	_DispatchQueued();
}


void
X11Backend::DispatchQueued()
{
	if (fDisplay == nullptr || fLostReported)
		return;
	_DispatchQueued();
}


InputDispatch
X11Backend::DispatchInput()
{
	if (fDisplay == nullptr || fLost || fLostReported)
		return InputDispatch::Lost;
	XEventsQueued(fDisplay, QueuedAfterReading);
	// Pointer buttons and motion only, and only up to the first other
	// event, so that the server thread sees the rest in order: their
	// handling reads and changes nothing but the window's table entry and
	// what _Deliver keeps, all under the backend lock. Keys stay with the
	// server thread: handed out here, a key right after a change of the
	// keyboard's mapping (a tool binding a spare key code) was translated
	// with the mapping from before it.
	while (!fLost && XEventsQueued(fDisplay, QueuedAlready) > 0) {
		XEvent event;
		XPeekEvent(fDisplay, &event);
		bool input = event.type == ButtonPress || event.type == ButtonRelease
			|| event.type == MotionNotify;
		XWin* win = input ? _Find(event.xany.window) : nullptr;
		if (win == nullptr)
			return InputDispatch::Rest;
		XNextEvent(fDisplay, &event);
		_HandleForWindow(*win, event);
	}
	if (fLost)
		return InputDispatch::Lost;
	return fBrokenGrabs.empty() ? InputDispatch::Done : InputDispatch::Rest;
}


bool
X11Backend::_DispatchQueued()
{
	if (fLostReported)
		return false;
	bool handled = false;
	_DeliverBrokenGrabs();
	// A handler's round trip may queue more events; they are handled here
	// too.
	while (!fLost && XEventsQueued(fDisplay, QueuedAlready) > 0) {
		XEvent event;
		XNextEvent(fDisplay, &event);
		_Handle(event);
		handled = true;
	}
	_DeliverBrokenGrabs();
	// The loss may also have come up in a request made elsewhere (a sync
	// of a blit); it is reported here, once.
	if (fLost) {
		_ReportLoss();
		return false;
	}
	return handled;
}


void
X11Backend::_ReportLoss()
{
	fLostReported = true;
	if (fDropTarget != nullptr)
		fDropTarget->Abandon();
	for (X11Clipboard* clipboard : fClipboards) {
		if (clipboard != nullptr)
			clipboard->ConnectionLost();
	}
	fEvents->ConnectionLost();
}


void
X11Backend::_Deliver(XWin& win, DisplayEvent event)
{
	event.when = system_time();
	fEvents->DeviceEventArrived(win.id, std::move(event));
}


void
X11Backend::_Handle(XEvent& event)
{
	if (_HandleByServices(event))
		return;
	if (event.type == MappingNotify) {
		XRefreshKeyboardMapping(&event.xmapping);
		return;
	}
	bool scaleChanged = false;
	if (fSettingsWatch != nullptr && fSettingsWatch->HandleEvent(event, &scaleChanged)) {
		if (scaleChanged) {
			fScale = fSettingsWatch->Scale();
			fEvents->ScaleChanged();
		}
		return;
	}
	if (XWin* win = _Find(event.xany.window))
		_HandleForWindow(*win, event);
}


bool
X11Backend::_HandleByServices(XEvent& event)
{
	for (X11Clipboard* clipboard : fClipboards) {
		if (clipboard != nullptr && clipboard->HandleEvent(event))
			return true;
	}
	return fDropTarget != nullptr && fDropTarget->HandleEvent(event);
}


void
X11Backend::_HandleForWindow(XWin& win, XEvent& event)
{
	// Events come in the order the X server made them: no later one can
	// be from before these copies were handled.
	std::erase_if(win.copies,
		[&event](const CopySent& copy) { return copy.serial <= event.xany.serial; });
	switch (event.type) {
		case Expose:
		{
			const XExposeEvent& expose = event.xexpose;
			_OnExpose(win, IntRect{expose.x, expose.y, expose.x + expose.width,
				expose.y + expose.height}, expose.serial);
			break;
		}
		case GraphicsExpose:
		{
			// Part of a scroll's source was not on the screen: the kept
			// frame has those pixels.
			const XGraphicsExposeEvent& expose = event.xgraphicsexpose;
			_OnExpose(win, IntRect{expose.x, expose.y, expose.x + expose.width,
				expose.y + expose.height}, expose.serial);
			break;
		}
		case VisibilityNotify:
			_OnVisibility(win, event.xvisibility);
			break;
		case UnmapNotify:
			// Mapped again, it is told its visibility anew.
			win.unobscured = false;
			break;
		case ConfigureNotify:
			_OnConfigure(win, event.xconfigure);
			break;
		case ClientMessage:
			_OnClientMessage(win, event.xclient);
			break;
		case MapNotify:
			fHints->WindowMapped(win.window, win.windowParams.kind);
			break;
		case FocusIn:
		case FocusOut:
			_FocusChanged(win, event.xfocus);
			break;
		case ButtonPress:
		case ButtonRelease:
			_OnButton(win, event.xbutton);
			break;
		case MotionNotify:
			_OnMotion(win, event);
			break;
		case LeaveNotify:
			_OnLeave(win, event.xcrossing);
			break;
		case KeyPress:
		case KeyRelease:
			_OnKey(win, event.xkey);
			break;
		default:
			break;
	}
}


std::unique_ptr<DisplayBackend>
CreateX11Backend()
{
	return std::make_unique<X11Backend>();
}

}	// namespace kserver
