// The X11 backend: real top-level windows through Xlib, on the server
// thread only.
//
// Implements:    windows at the asked content frame (position hints so that
//                window managers honour it), UTF-8 titles (_NET_WM_NAME and
//                WM_NAME, both UTF8_STRING), what the window manager is
//                told of each window (types, transients, allowed actions,
//                identity, icon, startup notification, activation: in
//                X11WindowHints), popup menus as override-redirect with
//                pointer and keyboard grabs, size limits for windows that
//                do not resize, blits by MIT-SHM (XPutImage where shared
//                memory is not available; the shared image is then the one
//                copy of the last frame, for exposes and read-back), Expose,
//                resizes and moves by the user, the close box as
//                WM_DELETE_WINDOW, _NET_WM_PING, activation through
//                _NET_ACTIVE_WINDOW or raise and focus, focus in and out,
//                buttons, wheel, motion (compressed), leaving, keys with
//                modifiers (detectable auto-repeat), the desktop's scale
//                (Xft.dpi and XSETTINGS, followed while running: in
//                X11SettingsWatch),
//                a lost connection reported instead of exiting, files
//                dropped from other programs (XDND, in X11DropTarget).
// Leaves to others: selections (through NativeEventFilter and NativeDisplay).
// Does not yet:  other visuals than 24/32-bit TrueColor.

#include "X11Backend.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include "X11Compose.h"
#include "X11DropTarget.h"
#include "X11Keyboard.h"
#include "X11LostDisplay.h"
#include "X11SettingsWatch.h"
#include "X11WindowHints.h"

namespace kserver {

namespace {

// Xlib's error handler is process-wide; errors are routine (a window that
// went away) and must never end the program.
int sLastErrorCode = 0;

int
IgnoreError(Display*, XErrorEvent* event)
{
	sLastErrorCode = event->error_code;
	return 0;
}


int
IgnoreIOError(Display*)
{
	return 0;
}


struct Atoms {
	Atom wmProtocols;
	Atom wmDeleteWindow;
	Atom netWmPing;
	Atom netWmName;
	Atom utf8String;
	Atom netActiveWindow;
	Atom netSupported;
};


class X11Backend : public DisplayBackend {
public:
	~X11Backend() override { Close(); }

	status_t Open(BackendEvents* events) override;
	void Close() override;
	const char* Name() const override { return "x11"; }
	uint32_t Capabilities() const override
	{
		return uint32_t(kShowsWindows)
			| (fShmAvailable ? uint32_t(kSharedMemoryBlits) | uint32_t(kKeepsLastFrame) : 0u)
			| (fHasWindowManager ? uint32_t(kWindowManager) : 0u);
	}
	float Scale() const override { return fScale; }
	IntRect ScreenFrame() const override { return fScreenFrame; }
	int PollDescriptor() const override
	{
		// Once lost, the descriptor stays readable (end of file), which
		// wakes the loop to report the loss.
		return fDisplay != nullptr && !fLostReported ? ConnectionNumber(fDisplay) : -1;
	}
	void DispatchPending() override;
	void Flush() override
	{
		if (fDisplay == nullptr || fLost)
			return;
		XFlush(fDisplay);
		// XFlush also reads what has arrived into Xlib's queue, where the
		// server's poll() on the socket no longer sees it (a selection
		// owner's answer then waited for the next unrelated event).
		if (XEventsQueued(fDisplay, QueuedAlready) > 0)
			DispatchPending();
	}

	status_t CreateWindow(WindowId window, const WindowParams& windowParams,
		const IntRect& frame) override;
	void DestroyWindow(WindowId window) override;
	void SetTitle(WindowId window, const std::string& title) override;
	void SetFrame(WindowId window, const IntRect& frame) override;
	void Show(WindowId window) override;
	void Hide(WindowId window) override;
	void Activate(WindowId window) override;
	void SetTransientFor(WindowId window, WindowId parent) override;
	void SetTraits(WindowId window, uint32_t traits) override;
	void HandOverStartup(const std::string& startupId) override
	{
		if (fHints != nullptr && !fLost)
			fHints->HandOver(startupId);
	}
	void Blit(WindowId window, const FrameBuffer& frame, const ClipRegion& area) override;
	void ScrollRect(WindowId window, const IntRect& rect, int32_t dx, int32_t dy) override;
	status_t ReadBack(WindowId window, FrameBuffer* frame) override;
	void* NativeDisplay() const override { return fLost ? nullptr : fDisplay; }
	void AddNativeEventFilter(NativeEventFilter* filter) override
	{
		if (filter != nullptr)
			fFilters.push_back(filter);
	}
	void RemoveNativeEventFilter(NativeEventFilter* filter) override
	{
		std::erase(fFilters, filter);
	}

private:
	struct XWin {
		WindowId id = 0;
		Window window = None;
		WindowParams windowParams;
		IntRect frame;	// content area, device pixels, on the root
		bool mapped = false;
		bool grabbed = false;
		// The request serial of the grab held: focus events from before it
		// tell nothing of it.
		unsigned long grabSerial = 0;
		uint64_t shownSerial = 0;	// popups: the newest shown holds the grab
		// Shared-memory image of the window's last frame; busy while the X
		// server may still read it (until the next XSync).
		XShmSegmentInfo shm = {};
		XImage* shmImage = nullptr;
		bool shmBusy = false;
		unsigned int heldKey = 0;
	};

	static void _ExitHandler(Display* display, void* data);

	XWin* _Find(WindowId window);
	XWin* _Find(Window window);
	void _Handle(XEvent& event);
	void _SetSizeHints(XWin& win);
	void _SetTitle(XWin& win, const std::string& title);
	void _Grab(XWin& win);
	void _Ungrab(XWin& win);
	void _HandBackGrab(const XWin& closing);
	void _FocusChanged(XWin& win, const XFocusChangeEvent& focus);
	XWin* _GrabHolder();
	void _GrabBroken(XWin& win);
	void _DeliverBrokenGrabs();
	bool _ProbeShm();
	bool _AttachShm(XWin& win, int32_t width, int32_t height);
	void _PutShm(XWin& win, const IntRect& rect);
	void _DetachShm(XWin& win);
	void _PutImage(XWin& win, const FrameBuffer& frame, const IntRect& rect);
	bool _Supports(Atom atom);
	void _Deliver(XWin& win, DisplayEvent event);

	BackendEvents* fEvents = nullptr;
	Display* fDisplay = nullptr;
	int fScreen = 0;
	Window fRoot = None;
	Visual* fVisual = nullptr;
	int fDepth = 0;
	GC fGC = nullptr;
	Atoms fAtoms = {};
	bool fShmAvailable = false;
	bool fHasWindowManager = false;
	bool fLost = false;
	bool fLostReported = false;
	float fScale = 1;
	IntRect fScreenFrame;
	Time fLastTime = CurrentTime;
	std::map<WindowId, XWin> fWindows;
	std::unordered_map<Window, WindowId> fByXWindow;
	std::vector<NativeEventFilter*> fFilters;
	std::string fHostName;
	std::unique_ptr<X11DropTarget> fDropTarget;
	std::unique_ptr<X11WindowHints> fHints;
	std::unique_ptr<X11Compose> fCompose;
	std::unique_ptr<X11SettingsWatch> fSettingsWatch;
	Window fFocused = None;	// the program's window with the focus
	// Popups whose grab failed or broke, told on the next dispatch (the
	// grab is taken inside a request, where the core is not to be called).
	std::vector<WindowId> fBrokenGrabs;
};


status_t
X11Backend::Open(BackendEvents* events)
{
	fEvents = events;
	XSetErrorHandler(IgnoreError);
	XSetIOErrorHandler(IgnoreIOError);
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
		XCloseDisplay(fDisplay);
	}
	// After a lost connection Xlib's state is not to be touched again.
	fHints.reset();
	fSettingsWatch.reset();
	fWindows.clear();
	fByXWindow.clear();
	fDisplay = nullptr;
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


status_t
X11Backend::CreateWindow(WindowId id, const WindowParams& windowParams, const IntRect& frame)
{
	if (fLost)
		return B_NO_INIT;
	XSetWindowAttributes attributes = {};
	attributes.background_pixmap = None;
	attributes.bit_gravity = NorthWestGravity;
	attributes.event_mask = ExposureMask | StructureNotifyMask | KeyPressMask | KeyReleaseMask
		| ButtonPressMask | ButtonReleaseMask | PointerMotionMask | LeaveWindowMask
		| FocusChangeMask;
	attributes.override_redirect = windowParams.kind == WindowKind::Popup ? True : False;
	attributes.border_pixel = 0;
	unsigned long mask = CWBackPixmap | CWBitGravity | CWEventMask | CWOverrideRedirect
		| CWBorderPixel;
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
	if (fDropTarget != nullptr && windowParams.kind != WindowKind::Popup)
		fDropTarget->AddWindow(window, id);

	Atom protocols[] = {fAtoms.wmDeleteWindow, fAtoms.netWmPing};
	XSetWMProtocols(fDisplay, window, protocols, 2);

	Window parent = None;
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
	if (fDropTarget != nullptr)
		fDropTarget->RemoveWindow(win->window);
	if (!fLost) {
		bool held = win->grabbed;
		_Ungrab(*win);
		if (held)
			_HandBackGrab(*win);
		_DetachShm(*win);
		XDestroyWindow(fDisplay, win->window);
	}
	if (fFocused == win->window)
		fFocused = None;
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
	bool held = win->grabbed;
	_Ungrab(*win);
	if (held)
		_HandBackGrab(*win);
	XUnmapWindow(fDisplay, win->window);
}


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
	if (win.windowParams.kind == WindowKind::Popup) {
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
		if (&other != &closing && other.mapped && other.windowParams.kind == WindowKind::Popup
			&& (newest == nullptr || other.shownSerial > newest->shownSerial))
			newest = &other;
	}
	if (newest != nullptr)
		_Grab(*newest);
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
	_SetSizeHints(*win);
}


bool
X11Backend::_ProbeShm()
{
	// Attaching fails on remote displays and across IPC namespaces.
	XWin probe;
	bool works = _AttachShm(probe, 1, 1);
	_DetachShm(probe);
	return works;
}


bool
X11Backend::_AttachShm(XWin& win, int32_t width, int32_t height)
{
	_DetachShm(win);
	XImage* image = XShmCreateImage(fDisplay, fVisual, static_cast<unsigned>(fDepth), ZPixmap,
		nullptr, &win.shm, static_cast<unsigned>(width), static_cast<unsigned>(height));
	if (image == nullptr)
		return false;
	if (image->bits_per_pixel != 32) {
		XDestroyImage(image);
		return false;
	}
	size_t size = static_cast<size_t>(image->bytes_per_line) * image->height;
	win.shm.shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
	if (win.shm.shmid < 0) {
		XDestroyImage(image);
		return false;
	}
	win.shm.shmaddr = image->data = static_cast<char*>(shmat(win.shm.shmid, nullptr, 0));
	if (win.shm.shmaddr == reinterpret_cast<char*>(-1)) {
		shmctl(win.shm.shmid, IPC_RMID, nullptr);
		image->data = nullptr;
		XDestroyImage(image);
		return false;
	}
	win.shm.readOnly = False;
	// Attaching fails on remote displays: trap the error and fall back.
	sLastErrorCode = 0;
	Bool attached = XShmAttach(fDisplay, &win.shm);
	XSync(fDisplay, False);
	// Marked for removal now; it lives until both sides detach.
	shmctl(win.shm.shmid, IPC_RMID, nullptr);
	if (!attached || sLastErrorCode != 0) {
		shmdt(win.shm.shmaddr);
		image->data = nullptr;
		XDestroyImage(image);
		win.shm = {};
		return false;
	}
	win.shmImage = image;
	return true;
}


void
X11Backend::_DetachShm(XWin& win)
{
	if (win.shmImage == nullptr)
		return;
	XShmDetach(fDisplay, &win.shm);
	XSync(fDisplay, False);
	shmdt(win.shm.shmaddr);
	win.shmImage->data = nullptr;
	XDestroyImage(win.shmImage);
	win.shmImage = nullptr;
	win.shm = {};
	win.shmBusy = false;
}


void
X11Backend::_PutImage(XWin& win, const FrameBuffer& frame, const IntRect& rect)
{
	// An image header over the frame's own pixels: XPutImage copies them
	// into the request before it returns (and splits big images itself).
	XImage* image = XCreateImage(fDisplay, fVisual, static_cast<unsigned>(fDepth), ZPixmap, 0,
		reinterpret_cast<char*>(const_cast<uint32_t*>(frame.Data())),
		static_cast<unsigned>(frame.Width()), static_cast<unsigned>(frame.Height()), 32,
		frame.Width() * 4);
	if (image == nullptr)
		return;
	image->byte_order = LSBFirst;
	XPutImage(fDisplay, win.window, fGC, image, rect.left, rect.top, rect.left, rect.top,
		static_cast<unsigned>(rect.Width()), static_cast<unsigned>(rect.Height()));
	image->data = nullptr;
	XDestroyImage(image);
}


void
X11Backend::Blit(WindowId id, const FrameBuffer& frame, const ClipRegion& area)
{
	XWin* win = _Find(id);
	if (win == nullptr || fLost || frame.IsEmpty())
		return;
	ClipRegion visible = area.Intersection(frame.Bounds());
	if (visible.IsEmpty())
		return;

	if (!fShmAvailable) {
		if (win->mapped) {
			for (const IntRect& rect : visible.Rects())
				_PutImage(*win, frame, rect);
		}
		return;
	}
	if (win->shmImage == nullptr || win->shmImage->width != frame.Width()
		|| win->shmImage->height != frame.Height()) {
		if (!_AttachShm(*win, frame.Width(), frame.Height()))
			return;
		visible = ClipRegion(frame.Bounds());
	}
	if (win->shmBusy) {
		// The X server reads the image while it handles the put; once it
		// has answered a sync, the image may be written again.
		XSync(fDisplay, False);
		win->shmBusy = false;
	}
	auto* pixels = reinterpret_cast<uint8_t*>(win->shmImage->data);
	int32_t stride = win->shmImage->bytes_per_line;
	for (const IntRect& rect : visible.Rects()) {
		for (int32_t y = rect.top; y < rect.bottom; y++) {
			std::memcpy(pixels + size_t(y) * stride + size_t(rect.left) * 4,
				frame.Row(y) + rect.left, size_t(rect.Width()) * 4);
		}
	}
	if (win->mapped) {
		// One request for the bounds (the pixels outside the rects are the
		// same as on the screen already), unless the rects are a small part
		// of them, as a scrolled list's new rows and its thumb are.
		int64_t area = 0;
		for (const IntRect& rect : visible.Rects())
			area += int64_t(rect.Width()) * rect.Height();
		const IntRect& bounds = visible.Bounds();
		if (visible.Rects().size() > 1 && area * 2 < int64_t(bounds.Width()) * bounds.Height()) {
			for (const IntRect& rect : visible.Rects())
				_PutShm(*win, rect);
		} else
			_PutShm(*win, bounds);
	}
}


void
X11Backend::ScrollRect(WindowId id, const IntRect& rect, int32_t dx, int32_t dy)
{
	XWin* win = _Find(id);
	if (win == nullptr || fLost || win->shmImage == nullptr)
		return;
	IntRect bounds{0, 0, win->shmImage->width, win->shmImage->height};
	IntRect area = rect.Intersect(bounds);
	IntRect target = area.Offset(dx, dy).Intersect(area);
	if (target.IsEmpty())
		return;
	if (win->shmBusy) {
		XSync(fDisplay, False);
		win->shmBusy = false;
	}
	ScrollPixels(reinterpret_cast<uint8_t*>(win->shmImage->data),
		static_cast<size_t>(win->shmImage->bytes_per_line), bounds, area, dx, dy);
	// The X server moves what it shows itself; a source it does not have
	// (off the screen, covered) comes back as GraphicsExpose, answered
	// from the image.
	if (win->mapped) {
		XCopyArea(fDisplay, win->window, win->window, fGC, target.left - dx, target.top - dy,
			static_cast<unsigned>(target.Width()), static_cast<unsigned>(target.Height()),
			target.left, target.top);
	}
}


void
X11Backend::_PutShm(XWin& win, const IntRect& rect)
{
	IntRect area = rect.Intersect(IntRect{0, 0, win.shmImage->width, win.shmImage->height});
	if (area.IsEmpty())
		return;
	XShmPutImage(fDisplay, win.window, fGC, win.shmImage, area.left, area.top, area.left,
		area.top, static_cast<unsigned>(area.Width()), static_cast<unsigned>(area.Height()),
		False);
	win.shmBusy = true;
}


status_t
X11Backend::ReadBack(WindowId id, FrameBuffer* frame)
{
	XWin* win = _Find(id);
	if (win == nullptr || win->shmImage == nullptr)
		return B_BAD_VALUE;
	*frame = FrameBuffer(win->shmImage->width, win->shmImage->height);
	for (int32_t y = 0; y < frame->Height(); y++) {
		std::memcpy(frame->Row(y), win->shmImage->data + size_t(y) * win->shmImage->bytes_per_line,
			size_t(frame->Width()) * 4);
	}
	return B_OK;
}


void
X11Backend::DispatchPending()
{
	if (fDisplay == nullptr || fLostReported)
		return;
	_DeliverBrokenGrabs();
	while (!fLost && XPending(fDisplay) > 0) {
		XEvent event;
		XNextEvent(fDisplay, &event);
		_Handle(event);
	}
	_DeliverBrokenGrabs();
	// The loss may also have come up in a request made elsewhere (a sync
	// of a blit); it is reported here, once.
	if (fLost) {
		fLostReported = true;
		if (fDropTarget != nullptr)
			fDropTarget->Abandon();
		std::vector<NativeEventFilter*> filters = fFilters;
		for (NativeEventFilter* filter : filters)
			filter->NativeConnectionLost();
		fEvents->ConnectionLost();
	}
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
	// Copied: a filter may remove itself while it runs.
	std::vector<NativeEventFilter*> filters = fFilters;
	for (NativeEventFilter* filter : filters) {
		if (filter->FilterNativeEvent(&event))
			return;
	}
	if (fDropTarget != nullptr && fDropTarget->HandleEvent(event))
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
	XWin* win = _Find(event.xany.window);
	if (win == nullptr)
		return;

	DisplayEvent out;
	switch (event.type) {
		case Expose:
		{
			IntRect rect{event.xexpose.x, event.xexpose.y,
				event.xexpose.x + event.xexpose.width, event.xexpose.y + event.xexpose.height};
			if (win->shmImage != nullptr)
				_PutShm(*win, rect);
			else
				fEvents->RedrawNeeded(win->id, rect);
			break;
		}
		case GraphicsExpose:
		{
			// Part of a scroll's source was not on the screen: the kept
			// frame has those pixels.
			XGraphicsExposeEvent& expose = event.xgraphicsexpose;
			IntRect rect{expose.x, expose.y, expose.x + expose.width, expose.y + expose.height};
			if (win->shmImage != nullptr)
				_PutShm(*win, rect);
			else
				fEvents->RedrawNeeded(win->id, rect);
			break;
		}
		case ConfigureNotify:
		{
			XConfigureEvent& configure = event.xconfigure;
			int x = configure.x;
			int y = configure.y;
			if (!configure.send_event) {
				// Under a window manager real events are relative to its
				// frame; ask where the content is on the root.
				Window child;
				XTranslateCoordinates(fDisplay, win->window, fRoot, 0, 0, &x, &y, &child);
			}
			IntRect frame{x, y, x + configure.width, y + configure.height};
			bool resized = frame.Width() != win->frame.Width()
				|| frame.Height() != win->frame.Height();
			bool moved = frame.left != win->frame.left || frame.top != win->frame.top;
			win->frame = frame;
			UnitRect device{float(frame.left), float(frame.top), float(frame.right),
				float(frame.bottom)};
			if (resized) {
				out.type = EventType::Resized;
				out.frame = device;
				_Deliver(*win, out);
			} else if (moved) {
				out.type = EventType::Moved;
				out.frame = device;
				_Deliver(*win, out);
			}
			break;
		}
		case ClientMessage:
			if (event.xclient.message_type == fAtoms.wmProtocols) {
				Atom protocol = static_cast<Atom>(event.xclient.data.l[0]);
				if (protocol == fAtoms.wmDeleteWindow) {
					out.type = EventType::CloseRequested;
					_Deliver(*win, out);
				} else if (protocol == fAtoms.netWmPing) {
					XEvent reply = event;
					reply.xclient.window = fRoot;
					XSendEvent(fDisplay, fRoot, False,
						SubstructureRedirectMask | SubstructureNotifyMask, &reply);
				}
			}
			break;
		case MapNotify:
			fHints->WindowMapped(win->window, win->windowParams.kind);
			break;
		case FocusIn:
		case FocusOut:
			_FocusChanged(*win, event.xfocus);
			break;
		case ButtonPress:
		case ButtonRelease:
		{
			XButtonEvent& button = event.xbutton;
			fLastTime = button.time;
			out.where = UnitPoint{float(button.x), float(button.y)};
			out.screenWhere = UnitPoint{float(button.x_root), float(button.y_root)};
			out.modifiers = ModifiersFromState(button.state);
			if (button.button >= 4 && button.button <= 7) {
				if (event.type == ButtonRelease)
					break;
				out.type = EventType::MouseWheel;
				out.buttons = ButtonsFromState(button.state);
				if (button.button == 4 || button.button == 5)
					out.wheelY = button.button == 4 ? -1 : 1;
				else
					out.wheelX = button.button == 6 ? -1 : 1;
				_Deliver(*win, out);
				break;
			}
			uint32_t which = ButtonFromNumber(button.button);
			if (which == 0)
				break;
			uint32_t held = ButtonsFromState(button.state);
			if (event.type == ButtonPress) {
				out.type = EventType::MouseDown;
				out.buttons = held | which;
			} else {
				out.type = EventType::MouseUp;
				out.buttons = held & ~which;
			}
			_Deliver(*win, out);
			break;
		}
		case MotionNotify:
		{
			// Only the newest position of a burst matters.
			while (XCheckTypedWindowEvent(fDisplay, win->window, MotionNotify, &event)) {
			}
			XMotionEvent& motion = event.xmotion;
			fLastTime = motion.time;
			out.type = EventType::MouseMoved;
			out.where = UnitPoint{float(motion.x), float(motion.y)};
			out.screenWhere = UnitPoint{float(motion.x_root), float(motion.y_root)};
			out.buttons = ButtonsFromState(motion.state);
			out.modifiers = ModifiersFromState(motion.state);
			_Deliver(*win, out);
			break;
		}
		case LeaveNotify:
			if (event.xcrossing.mode != NotifyNormal)
				break;
			out.type = EventType::MouseExited;
			out.where = UnitPoint{float(event.xcrossing.x), float(event.xcrossing.y)};
			out.buttons = ButtonsFromState(event.xcrossing.state);
			out.modifiers = ModifiersFromState(event.xcrossing.state);
			_Deliver(*win, out);
			break;
		case KeyPress:
		case KeyRelease:
		{
			XKeyEvent& key = event.xkey;
			fLastTime = key.time;
			bool press = event.type == KeyPress;
			if (!TranslateKey(&key, &out, fCompose.get())) {
				out.type = EventType::ModifiersChanged;
				_Deliver(*win, out);
				break;
			}
			out.type = press ? EventType::KeyDown : EventType::KeyUp;
			// With detectable auto-repeat a held key repeats its presses
			// without releases in between.
			out.repeat = press && win->heldKey == key.keycode;
			win->heldKey = press ? key.keycode : 0;
			_Deliver(*win, out);
			break;
		}
		default:
			break;
	}
}

}	// namespace


std::unique_ptr<DisplayBackend>
CreateX11Backend()
{
	return std::make_unique<X11Backend>();
}

}	// namespace kserver

