#pragma once

// The in-process display server: one per process, with one thread that
// owns the backend (the X connection, or nothing when headless). The kits
// see it as a WindowServer (ServerDoor.h); the rest of this class is for
// server/ itself and for tests.
//
// Thread contract:
// - Any thread may call any public member. Calls that change a window
//   queue a request for the server thread and return at once; Present
//   copies the pixels before it returns, so the caller may draw on;
//   PresentLater may leave that to the server thread (PresentHandoff).
// - With a backend that keeps frames (kKeepsLastFrame), a window's
//   presents and scrolls run on the calling thread, straight into the
//   backend, unless requests of that window are still queued (then they
//   queue behind them, so that a window's calls keep their order).
// - Locks, in the order they are taken: fBackendLock (every use of the
//   backend: the server thread holds it for its whole pass and lets go
//   only while it sleeps; a window's thread for its present or scroll),
//   then fLock, then what a client takes to queue a message; fQueueLock
//   is taken under either of the first two, and never the other way.
//   No thread waits for the server thread holding fBackendLock or fLock.
// - The server thread turns backend events into DisplayEvents and hands
//   them to each window's WindowClient; it never blocks on a window.
// - After DestroyWindow returns, the window's client is never called again.
// - The test members (SelectBackend, InjectEvent, ReadPixels, ReadScreen,
//   Shutdown) work with every backend; with the headless one they are the
//   only way in and out. This header is private to server/: tests reach it
//   through kserver_test_internals, the kits never (they see the door).

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <SupportDefs.h>

#include "DisplayBackend.h"
#include "WindowServer.h"

namespace kserver {

// A display-wide service with timeouts beside the backend's own, asked on
// the server thread after every round how long the thread may sleep.
class DeadlineSource {
public:
	virtual ~DeadlineSource() = default;
	// The earliest moment CheckDeadlines must run (system_time() clock), or
	// B_INFINITE_TIMEOUT.
	virtual bigtime_t NextDeadline() const = 0;
	virtual void CheckDeadlines(bigtime_t now) = 0;
};

enum class BackendChoice {
	Automatic,	// KESTRINE_DISPLAY_BACKEND, else X11 when DISPLAY is set
	X11,
	Headless,
};

class DisplayServer : public WindowServer, private BackendEvents {
public:
	// Takes effect only before the first Default(); tests call it first.
	static void SelectBackend(BackendChoice choice);
	static DisplayServer& Default();

	// B_OK, or why the chosen backend could not open (the server then runs
	// headless, so the kits keep working).
	status_t InitCheck() const override { return fStatus; }
	const char* BackendName() const;
	uint32_t Capabilities() const { return fCapabilities; }
	bool IsHeadless() const;
	float Scale() const override { return fScale.load(); }
	UnitRect ScreenFrame() const override;
	// Device pixels for a length in units (at least 1).
	int32_t DeviceLength(float units) const override;
	// Device pixels of the frame buffer for a window of that size in
	// units: no more than the screen can show in each direction, so that a
	// window resized far past the screen costs no more memory than one
	// that fills it (the part beyond stays undrawn).
	int32_t FrameBufferLength(float units, bool horizontal) const override;

	WindowId CreateWindow(const WindowParams& windowParams, WindowClient* client) override;
	void DestroyWindow(WindowId window) override;
	void SetTitle(WindowId window, const std::string& title) override;
	void SetFrame(WindowId window, const UnitRect& frame) override;
	void Show(WindowId window) override;
	void Hide(WindowId window) override;
	void Activate(WindowId window) override;
	// Before Show, for the window manager's sake: the window a dialog
	// belongs to (0: none), and traits changed after creation.
	void SetTransientFor(WindowId window, WindowId parent) override;
	void SetTraits(WindowId window, uint32_t traits) override;
	// A forwarded start's startup identifier (DESKTOP_STARTUP_ID), before
	// the window it asks for is activated or shown.
	void HandOverStartup(const std::string& startupId) override;
	// Takes the pixels of dirty from frame; the frame's size is the
	// window's size in device pixels. With a backend that keeps frames
	// (kKeepsLastFrame) it waits, bounded, until the server thread has
	// copied them; the caller must not be the server thread.
	void Present(WindowId window, const FrameBuffer& frame, const ClipRegion& dirty) override;
	// With kKeepsLastFrame the caller does not wait (a window goes back to
	// its events at once): the server thread takes the pixels when it
	// runs the request, which the handoff tells.
	std::shared_ptr<PresentHandoff> PresentLater(WindowId window, const FrameBuffer& frame,
		const ClipRegion& dirty) override;
	// The window's pixels inside rect (device pixels) moved by (dx, dy), as
	// the caller has moved them in its own frame: the server moves its copy
	// and the display's, in order with the presents before and after. The
	// caller presents what nothing moved onto.
	void ScrollRect(WindowId window, const IntRect& rect, int32_t dx, int32_t dy) override;
	// Shared frames: with kKeepsLastFrame only, where the backend has them.
	FrameBuffer SharedFrame(int32_t width, int32_t height) override;
	std::shared_ptr<PresentHandoff> ScrollFrame(WindowId window, FrameBuffer& frame,
		const IntRect& rect, int32_t dx, int32_t dy) override;
	void AwaitFrameRead(WindowId window, const FrameBuffer& frame) override;

	PointerState Pointer() const override;

	// For display-wide services such as the clipboard transport.
	// RunOnServerThread: any thread; work runs on the server thread, in
	// order with the other requests (false once the server has stopped).
	bool RunOnServerThread(std::function<void()> work);
	// The transport of selection as the backend carries it, else (no such
	// selection, or the connection lost) the in-process one; any thread,
	// waiting (bounded) for the server thread.
	ClipboardAccess Clipboard(ClipboardSelection selection);
	// On the server thread only.
	void AddDeadlineSource(DeadlineSource* source);
	void RemoveDeadlineSource(DeadlineSource* source);
	bool IsServerThread() const { return std::this_thread::get_id() == fThreadId; }

	// Called on the server thread when the display connection is lost.
	void SetConnectionLostHook(std::function<void()> hook) override;
	// True once the display connection is lost; any thread.
	bool IsConnectionLost() const override { return fConnectionLost.load(); }

	// Delivers event to window as if the display had sent it (geometry in
	// units; MouseDown gets its click count here).
	status_t InjectEvent(WindowId window, const DisplayEvent& event);
	// Waits until the server thread has handled every request and event
	// queued before the call.
	status_t Sync(bigtime_t timeout = 5000000) override;
	// With a backend that hands input out on any thread (kInputOnAnyThread):
	// the window's thread sleeps on the display connection too, and reads
	// and hands out pointer input itself when it is the one woken.
	std::unique_ptr<InputWaiter> MakeInputWaiter() override;
	status_t ReadPixels(WindowId window, FrameBuffer* pixels) const;
	status_t GetWindowState(WindowId window, WindowState* state) const override;
	// Windows in stacking order, bottom first.
	std::vector<WindowId> Windows() const override;
	// The visible windows composed on the screen, as a screenshot would be.
	status_t ReadScreen(FrameBuffer* screen) const;

	// Stops the server thread and closes the display; at exit.
	void Shutdown();

	static constexpr bigtime_t kDoubleClickInterval = 500000;
	static constexpr float kDoubleClickDistance = 4;

private:
	struct Entry;
	class Waiter;

	DisplayServer();
	~DisplayServer() override;

	void _Start(BackendChoice choice);
	void _Run();
	// Sleeps until a request, an event or a deadline, letting go of the
	// backend lock meanwhile; false when the thread must stop.
	bool _Sleep(std::unique_lock<std::mutex>& backendLock);
	void _CheckDeadlines();
	// On a window's thread: sleeps in waiter, then reads what the display
	// sent, if anything, and hands out the input at its head.
	void _WaitForInput(Waiter& waiter);
	// Puts the server thread's watch of the display connection behind the
	// windows' ones, so that input wakes an idle window's thread first.
	void _WatchConnectionLast();
	void _StopWatching(Waiter& waiter);
	// wake false: the caller's next request wakes the thread (it must make
	// one soon, as ScrollRect's caller presents what came into view).
	bool _Enqueue(std::function<void()> request, bool wake = true);
	// On the server thread: blits what Present and ScrollRect collected.
	void _BlitPending(WindowId window);
	// Null when nothing is to be waited for.
	std::shared_ptr<PresentHandoff> _PresentToBackend(WindowId window, const FrameBuffer& frame,
		const ClipRegion& dirty);
	enum class Direct { Done, Gone, Queue };
	// With kKeepsLastFrame: call runs on this thread under the backend
	// lock, unless the window has requests queued (Queue: the caller
	// queues it behind them). present: counts as a frame presented.
	template<typename Call>
	Direct _OnCallingThread(WindowId window, bool present, Call&& call);
	// Queues a request of window's: its later presents and scrolls queue
	// behind it until it has run.
	bool _EnqueueFor(WindowId window, std::function<void()> request, bool wake = true);
	void _Wake();
	// Wakes the thread if it sleeps (or is about to): for input the
	// backend read off the connection on another thread.
	void _WakeIfSleeping();
	// Changes the window's state under the lock; false when there is no
	// such window.
	bool _UpdateState(WindowId window, const std::function<void(Entry& entry)>& change);
	// Queues a call of the backend, dropped once the connection is lost.
	void _ToBackend(std::function<void(DisplayBackend& backend)> call);
	// The same for a call about window (_EnqueueFor).
	void _ToBackend(WindowId window, std::function<void(DisplayBackend& backend)> call);
	IntRect _DeviceFrame(const UnitRect& frame) const;
	void _Deliver(WindowId window, DisplayEvent event);
	void _Raise(WindowId window);

	// BackendEvents, on the server thread.
	void DeviceEventArrived(WindowId window, DisplayEvent event) override;
	void RedrawNeeded(WindowId window, const IntRect& rect) override;
	void ConnectionLost() override;
	void ScaleChanged() override;

	std::unique_ptr<DisplayBackend> fBackend;
	status_t fStatus = B_NO_INIT;
	uint32_t fCapabilities = 0;
	// Follows the desktop unless KESTRINE_SCALE fixes it.
	std::atomic<float> fScale{1};
	bool fScaleFixed = false;
	IntRect fScreen;
	// Held for every use of fBackend (see the lock order above).
	std::mutex fBackendLock;
	// Under fBackendLock; set on the server thread, read by any.
	bool fBackendLost = false;
	bool fBackendClosed = false;	// Shutdown closed it
	std::atomic<bool> fConnectionLost{false};

	// Guards the window table and the hook; held while a client is called.
	mutable std::mutex fLock;
	std::map<WindowId, std::unique_ptr<Entry>> fWindows;
	std::vector<WindowId> fStacking;
	WindowId fNextId = 1;
	WindowId fActive = 0;
	std::function<void()> fConnectionLostHook;
	PointerState fPointer;

	// Click counting, on the server thread.
	int64_t fLastDownTime = 0;
	UnitPoint fLastDownWhere;
	uint32_t fLastDownButtons = 0;
	WindowId fLastDownWindow = 0;
	int32_t fClicks = 0;

	std::vector<DeadlineSource*> fDeadlineSources;	// server thread only

	std::mutex fQueueLock;
	std::condition_variable fQueueDone;
	std::vector<std::function<void()>> fRequests;
	uint64_t fQueued = 0;
	uint64_t fHandled = 0;
	bool fQuit = false;
	// The thread is in (or about to enter) poll(): only then does a
	// request need the wake descriptor.
	bool fSleeping = false;
	// A request that must not wait for another is queued.
	bool fUrgent = false;
	int fWakeFd = -1;
	// What the server thread sleeps on: fWakeFd, and the display's
	// descriptor (exclusive: input wakes one sleeper, a window's thread
	// before this one; see Waiter).
	int fEpollFd = -1;
	// Under fBackendLock: the display's descriptor, kept after a loss to
	// take the watches off it.
	int fConnectionFd = -1;
	// The server thread watches the connection only while no window's
	// thread sleeps on it (Waiter).
	bool fConnectionWatched = false;
	int32_t fIdleWaiters = 0;
	std::thread fThread;
	std::thread::id fThreadId;
};

}	// namespace kserver
