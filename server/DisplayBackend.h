#pragma once

// The narrow interface between the display server's core and what shows
// its windows. Two implementations: X11 (real windows) and headless
// (nothing shown; the core's copies of the frames are the screen).
//
// Thread contract: the core calls one member at a time (it holds its
// backend lock for each), all on the server thread but Blit, ScrollRect,
// Send and InputQueued: with kKeepsLastFrame a window's thread calls
// those, ScrollFrame and AwaitFrameRead for its own window, and
// SharedFrame; and DispatchInput, called by any window's thread. A
// backend calls its BackendEvents from the server thread, and from
// DispatchInput, never from the others.

#include <cstdint>
#include <string>

#include <SupportDefs.h>

#include "ClipRegion.h"
#include "ClipboardTransport.h"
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
	// DispatchInput may run on any thread (under the backend lock).
	kInputOnAnyThread = 0x10,
};

// Takes files dropped onto the program's windows by other programs; each
// drop reaches the core as a FilesDropped event (BackendEvents), its where
// and screenWhere in device pixels.
class DropTarget {
public:
	virtual ~DropTarget() = default;
	// window takes drops from now on (the core adds every window but
	// popups), until it is removed; a drag onto it is then given up.
	virtual void AddWindow(WindowId window) = 0;
	virtual void RemoveWindow(WindowId window) = 0;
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

enum class InputDispatch { Done, Rest, Lost };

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
	// Handles only what has been read off the connection already: after a
	// wake-up that did not find the descriptor readable.
	virtual void DispatchQueued() { DispatchPending(); }
	// Sends what is buffered; whatever that reads is handled before it
	// returns, so that the descriptor alone tells of new input.
	virtual void Flush() = 0;
	// Off the server thread, after a Blit: sends what is buffered and
	// handles nothing of what that reads.
	virtual void Send() {}
	// Input was read off the connection that the descriptor no longer
	// tells of (by Send, or a Blit or ScrollRect that had to wait for the
	// display): the server thread must be woken to handle it.
	virtual bool InputQueued() const { return false; }
	// With kInputOnAnyThread, on a window's thread woken by the descriptor:
	// reads what has arrived and handles the pointer input at the head of
	// what is queued, as the server thread would. Rest: anything else is
	// left for the server thread, which must be woken; Lost: the
	// connection is, and the descriptor no longer worth watching.
	virtual InputDispatch DispatchInput() { return InputDispatch::Rest; }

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
	// mapped (otherwise, with kKeepsLastFrame, keeps it for the map). A
	// window the backend does not know (yet) takes nothing.
	virtual void Blit(WindowId window, const FrameBuffer& frame, const ClipRegion& area) = 0;
	// Moves the window's pixels inside rect by (dx, dy) on the display (a
	// scroll), in order with the blits; with kKeepsLastFrame the kept frame
	// moves too. The part of rect nothing moved onto is blitted afterwards.
	// Backends that show nothing of their own do nothing.
	virtual void ScrollRect(WindowId, const IntRect&, int32_t, int32_t) {}
	// A window's frame (black) in memory the display reads itself, so that
	// its presents copy nothing; empty where there is no such memory (the
	// window keeps a frame of its own). Given to Blit, it becomes the kept
	// frame of the window from then on.
	virtual FrameBuffer SharedFrame(int32_t, int32_t) { return FrameBuffer(); }
	// ScrollRect for a window whose frame is frame: true if that moved
	// frame's pixels too (it is the kept frame); else the caller moves them.
	virtual bool ScrollFrame(WindowId window, FrameBuffer&, const IntRect& rect, int32_t dx,
		int32_t dy)
	{
		ScrollRect(window, rect, dx, dy);
		return false;
	}
	// Returns once the display has read every put of frame, the window's
	// kept frame, sent so far: the window may then change it.
	virtual void AwaitFrameRead(WindowId, const FrameBuffer&) {}
	// The last frame kept, for backends with kKeepsLastFrame.
	virtual status_t ReadBack(WindowId, FrameBuffer*) { return B_NOT_SUPPORTED; }

	// The backend's own services: the transport of each selection and the
	// drop target. Asked on the server thread, where they also run; they
	// live as long as the process (a service may be called while it exits).
	// An empty access: the backend carries no such selection.
	virtual ClipboardAccess Clipboard(ClipboardSelection) { return {}; }
	// nullptr: nothing can be dropped from outside.
	virtual DropTarget* Drops() { return nullptr; }
	// The earliest moment CheckDeadlines must run for those services
	// (system_time() clock), or B_INFINITE_TIMEOUT.
	virtual bigtime_t NextDeadline() const { return B_INFINITE_TIMEOUT; }
	virtual void CheckDeadlines(bigtime_t) {}
};

}	// namespace kserver
