#pragma once

// The X11 backend: real top-level windows through Xlib, on the server
// thread, but for the presents and scrolls that window threads make
// (DisplayBackend's thread contract: the core serializes all calls).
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
//                copy of the last frame, for exposes and read-back, and,
//                made by SharedFrame, the window's frame itself), Expose,
//                resizes and moves by the user, the close box as
//                WM_DELETE_WINDOW, _NET_WM_PING, activation through
//                _NET_ACTIVE_WINDOW or raise and focus, focus in and out,
//                buttons, wheel, motion (compressed), leaving, keys with
//                modifiers (detectable auto-repeat), the desktop's scale
//                (Xft.dpi and XSETTINGS, followed while running: in
//                X11SettingsWatch), a lost connection reported instead of
//                exiting; its own services on the same connection: the
//                CLIPBOARD and PRIMARY selections (X11Clipboard) and files
//                dropped from other programs (XDND, in X11DropTarget).
// Does not yet:  other visuals than 24/32-bit TrueColor.
//
// The members are spread over files by what they do: X11Backend.cpp (the
// connection, the services, the event loop), X11BackendWindows.cpp,
// X11BackendPixels.cpp (blits, scrolls, exposes), X11BackendInput.cpp
// (pointer, keys, the window manager's messages) and X11BackendFocus.cpp
// (focus and the popups' grabs).

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include "../DisplayBackend.h"
#include "X11SharedFrame.h"

namespace kserver {

class X11Clipboard;
class X11Compose;
class X11DropTarget;
class X11SettingsWatch;
class X11WindowHints;

class X11Backend : public DisplayBackend {
public:
	X11Backend();
	~X11Backend() override;

	status_t Open(BackendEvents* events) override;
	void Close() override;
	const char* Name() const override { return "x11"; }
	uint32_t Capabilities() const override;
	float Scale() const override { return fScale; }
	IntRect ScreenFrame() const override { return fScreenFrame; }
	int PollDescriptor() const override;
	void DispatchPending() override;
	void DispatchQueued() override;
	void Flush() override;
	void Send() override;
	bool InputQueued() const override;
	InputDispatch DispatchInput() override;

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
	void HandOverStartup(const std::string& startupId) override;
	void Blit(WindowId window, const FrameBuffer& frame, const ClipRegion& area) override;
	void ScrollRect(WindowId window, const IntRect& rect, int32_t dx, int32_t dy) override;
	FrameBuffer SharedFrame(int32_t width, int32_t height) override;
	bool ScrollFrame(WindowId window, FrameBuffer& frame, const IntRect& rect, int32_t dx,
		int32_t dy) override;
	void AwaitFrameRead(WindowId window, const FrameBuffer& frame) override;
	status_t ReadBack(WindowId window, FrameBuffer* frame) override;

	ClipboardAccess Clipboard(ClipboardSelection selection) override;
	DropTarget* Drops() override;
	bigtime_t NextDeadline() const override;
	void CheckDeadlines(bigtime_t now) override;

private:
	struct Atoms {
		Atom wmProtocols;
		Atom wmDeleteWindow;
		Atom netWmPing;
		Atom netWmName;
		Atom utf8String;
		Atom netActiveWindow;
		Atom netSupported;
	};

	struct CopySent {
		unsigned long serial;
		IntRect area;
		int32_t dx;
		int32_t dy;
	};

	struct XWin {
		WindowId id = 0;
		Window window = None;
		WindowParams windowParams;
		IntRect frame;	// content area, device pixels, on the root
		bool mapped = false;
		// Nothing covers any of it (VisibilityNotify): its scrolls need no
		// GraphicsExpose.
		bool unobscured = false;
		bool grabbed = false;
		// The request serial of the grab held: focus events from before it
		// tell nothing of it.
		unsigned long grabSerial = 0;
		uint64_t shownSerial = 0;	// popups: the newest shown holds the grab
		// Shared-memory image of the window's last frame; busy while the X
		// server may still read it: until it has handled the last put
		// (shmLastPut, a request serial), which any event or reply read
		// since tells.
		XShmSegmentInfo shm = {};
		XImage* shmImage = nullptr;
		// Set when the image is the window's own frame (SharedFrame): then
		// shm is unused, and shmImage is sharedFrame's.
		std::shared_ptr<X11SharedFrame> sharedFrame;
		bool shmBusy = false;
		unsigned long shmLastPut = 0;
		// Scrolls the X server may not have handled when an expose it
		// sends now was made: they moved the lost pixels on. Forgotten once
		// an event of a later serial is handled; copiesForgotten: the
		// serial of the newest one dropped for want of room.
		std::vector<CopySent> copies;
		unsigned long copiesForgotten = 0;
		unsigned int heldKey = 0;
	};

	// Xlib's error handlers are process-wide; errors are routine (a window
	// that went away) and must never end the program.
	static int _IgnoreError(Display* display, XErrorEvent* event);
	static int _IgnoreIOError(Display* display);
	static void _ExitHandler(Display* display, void* data);

	XWin* _Find(WindowId window);
	XWin* _Find(Window window);
	bool _Supports(Atom atom);
	void _Deliver(XWin& win, DisplayEvent event);
	void _ReportLoss();
	// Handles the events in Xlib's queue without reading; true if any.
	bool _DispatchQueued();

	// Events: the services' first, then the desktop's, then one handler
	// per kind for the program's windows.
	void _Handle(XEvent& event);
	bool _HandleByServices(XEvent& event);
	void _HandleForWindow(XWin& win, XEvent& event);
	// serial: the event's, the last request the X server had handled.
	void _OnExpose(XWin& win, const IntRect& rect, unsigned long serial);
	void _OnVisibility(XWin& win, const XVisibilityEvent& visibility);
	void _OnConfigure(XWin& win, const XConfigureEvent& configure);
	void _OnClientMessage(XWin& win, const XClientMessageEvent& message);
	void _OnButton(XWin& win, const XButtonEvent& button);
	void _OnMotion(XWin& win, XEvent& event);
	void _OnLeave(XWin& win, const XCrossingEvent& crossing);
	void _OnKey(XWin& win, XKeyEvent& key);

	// Windows.
	void _SetSizeHints(XWin& win);
	void _SetTitle(XWin& win, const std::string& title);

	// Focus and the popups' grabs.
	void _Grab(XWin& win);
	void _Ungrab(XWin& win);
	void _HandBackGrab(const XWin& closing);
	void _FocusChanged(XWin& win, const XFocusChangeEvent& focus);
	XWin* _GrabHolder();
	void _GrabBroken(XWin& win);
	void _DeliverBrokenGrabs();

	// Pixels.
	bool _ProbeShm();
	bool _AttachShm(XWin& win, int32_t width, int32_t height);
	// An image over a new segment the X server has attached, or null;
	// packed: only with rows of width * 4 bytes.
	XImage* _MakeShmImage(XShmSegmentInfo* shm, int32_t width, int32_t height, bool packed);
	// frame's pixels as an image of this connection's, or null.
	X11SharedFrame* _SharedFrameOf(const FrameBuffer& frame) const;
	void _PutShm(XWin& win, const IntRect& rect);
	// Returns once the X server no longer reads the window's image.
	void _WaitForShm(XWin& win);
	void _DetachShm(XWin& win);
	void _PutImage(XWin& win, const FrameBuffer& frame, const IntRect& rect);

	static int sLastErrorCode;

	BackendEvents* fEvents = nullptr;
	Display* fDisplay = nullptr;
	int fScreen = 0;
	Window fRoot = None;
	Visual* fVisual = nullptr;
	int fDepth = 0;
	GC fGC = nullptr;
	GC fQuietCopyGC = nullptr;	// no graphics exposures
	Atoms fAtoms = {};
	bool fShmAvailable = false;
	// Windows' frames no longer held, to detach from the X server.
	std::shared_ptr<X11SharedFrame::Released> fReleased
		= std::make_shared<X11SharedFrame::Released>();
	bool fHasWindowManager = false;
	bool fLost = false;
	bool fLostReported = false;
	// NextRequest at the last XFlush.
	unsigned long fFlushedBefore = 0;
	float fScale = 1;
	IntRect fScreenFrame;
	Time fLastTime = CurrentTime;
	std::map<WindowId, XWin> fWindows;
	std::unordered_map<Window, WindowId> fByXWindow;
	std::string fHostName;
	// Made when first asked for; never deleted, since the server thread
	// may still call them while the process exits (Close abandons them).
	X11Clipboard* fClipboards[2] = {nullptr, nullptr};
	std::unique_ptr<X11DropTarget> fDropTarget;
	std::unique_ptr<X11WindowHints> fHints;
	std::unique_ptr<X11Compose> fCompose;
	std::unique_ptr<X11SettingsWatch> fSettingsWatch;
	Window fFocused = None;	// the program's window with the focus
	// Popups whose grab failed or broke, told on the next dispatch (the
	// grab is taken inside a request, where the core is not to be called).
	std::vector<WindowId> fBrokenGrabs;
};

}	// namespace kserver
