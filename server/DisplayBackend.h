#pragma once

// The narrow interface between the display server's core and what shows
// its windows. Two implementations: X11 (real windows) and headless
// (nothing shown; the core's copies of the frames are the screen).
//
// Thread contract: the core calls every member on the server thread only,
// and a backend calls its BackendEvents only from there.

#include <cstdint>
#include <string>

#include <SupportDefs.h>

#include "ClipRegion.h"
#include "DisplayEvent.h"
#include "FrameBuffer.h"
#include "WindowParams.h"

namespace kserver {

enum BackendCapability : uint32_t {
	kShowsWindows = 0x1,		// a person can see them
	kSharedMemoryBlits = 0x2,
	kWindowManager = 0x4,		// frames and activation go through one
	// The backend keeps each window's last frame itself (in shared memory):
	// it answers exposes and read-backs from it, and Blit must see the
	// window's own pixels, so the core presents synchronously and keeps no
	// copy of its own.
	kKeepsLastFrame = 0x8,
};

// Watches the display's raw events on the server thread, ahead of the
// backend (the X11 clipboard transport: selections, XFixes, properties).
// event is the backend's native event (an XEvent* for X11). True takes the
// event: the backend then ignores it.
class NativeEventFilter {
public:
	virtual ~NativeEventFilter() = default;
	virtual bool FilterNativeEvent(void* event) = 0;
	// The connection is gone: make no further native call, ever.
	virtual void NativeConnectionLost() {}
};

// What a backend reports to the core.
class BackendEvents {
public:
	virtual ~BackendEvents() = default;
	// Geometry in the event is in device pixels; the core scales it.
	virtual void DeviceEventArrived(WindowId window, DisplayEvent event) = 0;
	// The backend lost the pixels of rect (an expose): blit them again.
	virtual void RedrawNeeded(WindowId window, const IntRect& rect) = 0;
	virtual void ConnectionLost() = 0;
	// The desktop's scale changed: Scale() says the new one.
	virtual void ScaleChanged() {}
};

class DisplayBackend {
public:
	virtual ~DisplayBackend() = default;

	virtual status_t Open(BackendEvents* events) = 0;
	virtual void Close() = 0;
	virtual const char* Name() const = 0;
	virtual uint32_t Capabilities() const = 0;
	// Device pixels per unit.
	virtual float Scale() const = 0;
	virtual IntRect ScreenFrame() const = 0;

	// A descriptor to poll for input, or -1.
	virtual int PollDescriptor() const = 0;
	// Handles everything the display has queued.
	virtual void DispatchPending() = 0;
	virtual void Flush() = 0;

	// Frames are device pixels of the content area on the screen.
	virtual status_t CreateWindow(WindowId window, const WindowParams& windowParams,
		const IntRect& frame) = 0;
	virtual void DestroyWindow(WindowId window) = 0;
	virtual void SetTitle(WindowId window, const std::string& title) = 0;
	virtual void SetFrame(WindowId window, const IntRect& frame) = 0;
	virtual void Show(WindowId window) = 0;
	virtual void Hide(WindowId window) = 0;
	virtual void Activate(WindowId window) = 0;
	// What the window manager is told changed after creation: the window
	// a dialog belongs to (0: none), and the traits (close box and so on).
	virtual void SetTransientFor(WindowId, WindowId) {}
	virtual void SetTraits(WindowId, uint32_t) {}
	// A later start of the program, forwarded to this one, brought its
	// startup identifier: the next window activated or shown completes it.
	virtual void HandOverStartup(const std::string&) {}
	// Copies area of frame before it returns; shows it if the window is
	// mapped (otherwise, with kKeepsLastFrame, keeps it for the map).
	virtual void Blit(WindowId window, const FrameBuffer& frame, const ClipRegion& area) = 0;
	// Moves the window's pixels inside rect by (dx, dy) on the display (a
	// scroll), in order with the blits; with kKeepsLastFrame the kept frame
	// moves too. The part of rect nothing moved onto is blitted afterwards.
	// Backends that show nothing of their own do nothing.
	virtual void ScrollRect(WindowId, const IntRect&, int32_t, int32_t) {}
	// The last frame kept, for backends with kKeepsLastFrame.
	virtual status_t ReadBack(WindowId, FrameBuffer*) { return B_NOT_SUPPORTED; }

	// The native connection (a Display* for X11), or nullptr.
	virtual void* NativeDisplay() const { return nullptr; }
	virtual void AddNativeEventFilter(NativeEventFilter*) {}
	virtual void RemoveNativeEventFilter(NativeEventFilter*) {}
};

}	// namespace kserver
