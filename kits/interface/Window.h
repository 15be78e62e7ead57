#pragma once

// A window on the screen: a looper with a thread of its own, a tree of
// views and a frame buffer they draw into.
//
// Contract:
// - Construct with new, in any thread; construction locks the window for
//   that thread (see Looper.h), and the first Show starts the window's
//   thread and gives that lock up.
// - Show, Hide, Activate and Sync may be called from any thread without
//   holding the lock, and never wait for it; other calls need it.
// - The window owns its views and deletes them when it is deleted. Quit it
//   (locked) rather than deleting it; a window that ran is deleted in its
//   own thread.
// - Invalidations are coalesced into one update, drawn in the window's
//   thread under its lock; the finished frame then goes to the display
//   server. Never wait on another window's lock from a window's thread.
// - The close box arrives as B_QUIT_REQUESTED.

#include <atomic>
#include <memory>
#include <mutex>
#include <condition_variable>
#include <vector>

#include <InterfaceDefs.h>
#include <Looper.h>
#include <Rect.h>
#include <String.h>

class BButton;
class BMenuBar;
class BMessage;
class BView;

namespace BPrivate {
class WindowServerLink;
}

namespace kserver {
class ClipRegion;
class Painter;
struct IntRect;
}

class BWindow : public BLooper {
public:
	BWindow(BRect frame, const char* title, window_type type, uint32 flags,
		uint32 workspace = B_CURRENT_WORKSPACE);
	BWindow(BRect frame, const char* title, window_look look, window_feel feel,
		uint32 flags, uint32 workspace = B_CURRENT_WORKSPACE);
	~BWindow() override;

	void Quit() override;
	bool QuitRequested() override;
	void DispatchMessage(BMessage* message, BHandler* handler) override;
	void MessageReceived(BMessage* message) override;

	// Hooks.
	virtual void FrameMoved(BPoint newPosition);
	virtual void FrameResized(float newWidth, float newHeight);
	virtual void WindowActivated(bool active);

	virtual void Show();
	virtual void Hide();
	bool IsHidden() const;
	void Activate(bool active = true);
	bool IsActive() const { return fActive; }

	void SetTitle(const char* title);
	const char* Title() const { return fTitle.String(); }

	// The content area: Frame in screen coordinates, Bounds from 0, 0.
	BRect Frame() const { return fFrame; }
	BRect Bounds() const;
	void MoveBy(float dx, float dy);
	void MoveTo(BPoint where);
	void MoveTo(float x, float y) { MoveTo(BPoint(x, y)); }
	void ResizeBy(float dx, float dy);
	void ResizeTo(float width, float height);
	void SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight);
	void GetSizeLimits(float* minWidth, float* maxWidth, float* minHeight,
		float* maxHeight) const;

	void ConvertToScreen(BPoint* point) const;
	BPoint ConvertToScreen(BPoint point) const;
	void ConvertFromScreen(BPoint* point) const;
	BPoint ConvertFromScreen(BPoint point) const;
	void ConvertToScreen(BRect* rect) const;
	BRect ConvertToScreen(BRect rect) const;
	void ConvertFromScreen(BRect* rect) const;
	BRect ConvertFromScreen(BRect rect) const;

	// The views: children of the window's top view, which covers Bounds.
	void AddChild(BView* child, BView* before = nullptr);
	bool RemoveChild(BView* child);
	int32 CountChildren() const;
	BView* ChildAt(int32 index) const;
	BView* FindView(const char* name) const;
	// The deepest visible view at point (window coordinates).
	BView* FindView(BPoint point) const;
	BView* CurrentFocus() const { return fFocus; }

	// Draws pending invalidations now (window's thread or lock holder).
	void UpdateIfNeeded();
	// Sends what was drawn to the display server.
	void Flush() const;
	// Waits until every message queued before the call is handled and the
	// resulting frame is with the display server (at most a few seconds).
	void Sync() const;

	// key is a lower-case character; modifiers besides B_COMMAND_KEY are
	// B_SHIFT_KEY, B_OPTION_KEY and B_CONTROL_KEY. The window takes message
	// and posts a copy to target (nullptr: the window) when the key is
	// pressed with the command key.
	void AddShortcut(uint32 key, uint32 modifiers, BMessage* message,
		BHandler* target = nullptr);
	void RemoveShortcut(uint32 key, uint32 modifiers);
	bool HasShortcut(uint32 key, uint32 modifiers) const;

	// F10 opens the key menu bar's first menu (a menu bar sets itself when
	// it joins a window that has none). Enter goes to the default button,
	// unless a button has the focus (BButton::MakeDefault sets it). Neither
	// is owned; both are forgotten when they leave the window.
	void SetKeyMenuBar(BMenuBar* bar) { fKeyMenuBar = bar; }
	BMenuBar* KeyMenuBar() const { return fKeyMenuBar; }
	void SetDefaultButton(BButton* button) { fDefaultButton = button; }
	BButton* DefaultButton() const { return fDefaultButton; }

	window_type Type() const { return fType; }
	window_look Look() const { return fLook; }
	window_feel Feel() const { return fFeel; }
	uint32 Flags() const { return fFlags; }
	uint32 Workspaces() const { return fWorkspaces; }

	// The display server's name for this window (for tests: the headless
	// server's read-back and input injection take it).
	int32 ServerWindow() const { return fServerWindow; }

private:
	friend class BView;
	friend class BPrivate::WindowServerLink;

	struct Shortcut {
		uint32 key;
		uint32 modifiers;
		std::unique_ptr<BMessage> message;
		BHandler* target;
	};

	void _Init(BRect frame, const char* title, window_type type, window_look look,
		window_feel feel, uint32 flags, uint32 workspace);
	void _Invalidate(const kserver::IntRect& deviceRect);
	void _DrawUpdate();
	void _Present() const;
	void _PresentIfDrawn();
	void _ApplyFrame(BRect frame);
	// The display's scale changed: a canvas at the new one, all drawn again.
	void _Rescale();
	void _HandleResized(BMessage* message);
	void _HandleMoved(BMessage* message);
	void _HandleSync(BMessage* message);
	void _HandleInput(BMessage* message);
	void _HandleMouse(BMessage* message);
	// Which view hears a button or wheel event: the one choice for all.
	BView* _MouseTarget(uint32 what, BView* under) const;
	void _RouteMouseMoved(BPoint where, BView* under);
	void _HandleKeyDown(BMessage* message);
	bool _HandleShortcut(uint32 key, uint32 modifiers);
	void _HandleActivation(bool active);
	void _SetFocus(BView* view);
	void _ViewRemoved(BView* view);
	void _Navigate(BView* from, bool backwards);
	void _GeometryChanged() { fGeometrySerial++; }
	void _ShowNow();
	kserver::Painter* _PainterFor(BView* view);
	void _Drawn(const BView* view);
	// A display event's message, queued as it is: the kit made it for the
	// queue alone.
	status_t _PostEvent(std::unique_ptr<BMessage> message);

	BString fTitle;
	BRect fFrame;
	window_type fType = B_TITLED_WINDOW;
	window_look fLook = B_TITLED_WINDOW_LOOK;
	window_feel fFeel = B_NORMAL_WINDOW_FEEL;
	uint32 fFlags = 0;
	uint32 fWorkspaces = B_CURRENT_WORKSPACE;
	float fMinWidth = 0;
	float fMaxWidth = 32768;
	float fMinHeight = 0;
	float fMaxHeight = 32768;

	std::atomic<int32> fShowLevel{1};
	// Shown, and the whole window not yet drawn for it: the next update
	// draws all of it and maps the window (the show's message or an update
	// already queued, whichever comes first).
	std::atomic<bool> fShowPending{false};
	bool fActive = false;
	bool fMapPending = false;
	int32 fServerWindow = 0;
	std::unique_ptr<BPrivate::WindowServerLink> fLink;

	BView* fTopView = nullptr;
	BView* fFocus = nullptr;
	BView* fMouseDownView = nullptr;
	BView* fMouseGrabView = nullptr;
	BView* fLastMouseView = nullptr;
	std::vector<Shortcut> fShortcuts;
	BMenuBar* fKeyMenuBar = nullptr;
	BButton* fDefaultButton = nullptr;

	// Drawing; the types live in the display server.
	struct Canvas;
	std::unique_ptr<Canvas> fCanvas;
	uint64 fGeometrySerial = 1;
	bool fUpdatePending = false;
	bool fInUpdate = false;

	// Sync barriers: a count of barriers handled, waited on by Sync.
	mutable std::mutex fSyncLock;
	mutable std::condition_variable fSyncDone;
	mutable uint64 fSyncRequested = 0;
	uint64 fSyncHandled = 0;
};
