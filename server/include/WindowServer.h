#pragma once

// What the kits ask of the display server: windows and their frames,
// the pointer, the screen and its scale. DisplayServer implements it; how
// it shows the windows (which backend) stays behind it.
//
// Thread contract: any thread may call any member. Calls that change a
// window queue a request for the server thread and return at once;
// Present copies the pixels before it returns, so the caller may draw on;
// PresentLater may leave that to the server thread.
// After DestroyWindow returns, the window's client is never called again.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <SupportDefs.h>

#include "ClipRegion.h"
#include "InputWaiter.h"
#include "DisplayEvent.h"
#include "FrameBuffer.h"
#include "Geometry.h"
#include "PresentHandoff.h"
#include "WindowClient.h"
#include "WindowParams.h"

namespace kserver {

struct WindowState {
	std::string title;
	UnitRect frame;
	WindowKind kind = WindowKind::Normal;
	uint32_t traits = 0;
	WindowId transientFor = 0;
	bool visible = false;
	bool active = false;
	int64_t framesPresented = 0;
};

// Where the pointer is and what is held, as the last event told.
struct PointerState {
	UnitPoint screenWhere;
	uint32_t buttons = 0;
	uint32_t modifiers = 0;
};

class WindowServer {
public:
	// The process's display server, started on first use.
	static WindowServer& Default();

	// B_OK, or why the display could not open (the server then runs
	// headless, so the kits keep working, but nothing is seen).
	virtual status_t InitCheck() const = 0;
	// Device pixels per unit.
	virtual float Scale() const = 0;
	virtual UnitRect ScreenFrame() const = 0;
	// Device pixels for a length in units (at least 1).
	virtual int32_t DeviceLength(float units) const = 0;
	// Device pixels of the frame buffer for a window of that size in
	// units: no more than the screen can show in each direction, so that a
	// window resized far past the screen costs no more memory than one
	// that fills it (the part beyond stays undrawn).
	virtual int32_t FrameBufferLength(float units, bool horizontal) const = 0;

	virtual WindowId CreateWindow(const WindowParams& params, WindowClient* client) = 0;
	virtual void DestroyWindow(WindowId window) = 0;
	virtual void SetTitle(WindowId window, const std::string& title) = 0;
	virtual void SetFrame(WindowId window, const UnitRect& frame) = 0;
	virtual void Show(WindowId window) = 0;
	virtual void Hide(WindowId window) = 0;
	virtual void Activate(WindowId window) = 0;
	// Before Show, for the window manager's sake: the window a dialog
	// belongs to (0: none), and traits changed after creation.
	virtual void SetTransientFor(WindowId window, WindowId parent) = 0;
	virtual void SetTraits(WindowId window, uint32_t traits) = 0;
	// A forwarded start's startup identifier (DESKTOP_STARTUP_ID), before
	// the window it asks for is activated or shown.
	virtual void HandOverStartup(const std::string& startupId) = 0;

	// Takes the pixels of dirty from frame; the frame's size is the
	// window's size in device pixels. It may wait, bounded, until the
	// server thread has copied them; the caller must not be that thread.
	virtual void Present(WindowId window, const FrameBuffer& frame,
		const ClipRegion& dirty) = 0;
	// As Present, without waiting for the server thread: the caller keeps
	// frame alive and unchanged until the handoff's Wait returns (null: the
	// pixels are taken already).
	virtual std::shared_ptr<PresentHandoff> PresentLater(WindowId window,
		const FrameBuffer& frame, const ClipRegion& dirty) = 0;
	// The window's pixels inside rect (device pixels) moved by (dx, dy), as
	// the caller has moved them in its own frame: the server moves its copy
	// and the display's, in order with the presents before and after. The
	// caller presents what nothing moved onto.
	virtual void ScrollRect(WindowId window, const IntRect& rect, int32_t dx,
		int32_t dy) = 0;

	// A frame of that size in device pixels (black) that the display shows
	// straight from, so that presents of it copy nothing; empty where it
	// cannot be had (the window then keeps a frame of its own). Such a frame
	// is scrolled with ScrollFrame, and before the window changes it,
	// AwaitFrameRead; a frame taken over from it stays shared.
	virtual FrameBuffer SharedFrame(int32_t width, int32_t height) = 0;
	// ScrollRect for a frame from SharedFrame: the server moves frame's
	// pixels together with the display's (the caller must not). Non-null:
	// the move is queued, and the caller leaves frame alone until the
	// handoff's Wait returns.
	virtual std::shared_ptr<PresentHandoff> ScrollFrame(WindowId window, FrameBuffer& frame,
		const IntRect& rect, int32_t dx, int32_t dy) = 0;
	// For a frame from SharedFrame: returns once the display has read what
	// was sent of it to be shown so far, before the caller changes it.
	virtual void AwaitFrameRead(WindowId window, const FrameBuffer& frame) = 0;

	// Waits until the server thread has handled every request and event
	// queued before the call (BWindow::Sync).
	virtual status_t Sync(bigtime_t timeout = 5000000) = 0;

	// For a window's thread to sleep on: null when the display
	// cannot hand input to the windows' threads (the queue then waits its
	// own way).
	virtual std::unique_ptr<InputWaiter> MakeInputWaiter() { return nullptr; }

	virtual PointerState Pointer() const = 0;
	virtual status_t GetWindowState(WindowId window, WindowState* state) const = 0;
	// Windows in stacking order, bottom first.
	virtual std::vector<WindowId> Windows() const = 0;

	// Called on the server thread when the display connection is lost.
	virtual void SetConnectionLostHook(std::function<void()> hook) = 0;
	// True once the display connection is lost; any thread.
	virtual bool IsConnectionLost() const = 0;

protected:
	~WindowServer() = default;
};

}	// namespace kserver
