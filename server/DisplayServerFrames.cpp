#include "DisplayServer.h"

#include <cstring>
#include <utility>

#include "DisplayServerEntry.h"

namespace kserver {

namespace {

// Dropped with the last copy of a request, run or not: a request the
// stopping server never runs lets the window on.
struct DropGuard {
	explicit DropGuard(std::shared_ptr<PresentHandoff> handoff) : handoff(std::move(handoff)) {}
	DropGuard(const DropGuard&) = delete;
	DropGuard& operator=(const DropGuard&) = delete;
	~DropGuard() { handoff->Drop(); }
	std::shared_ptr<PresentHandoff> handoff;
};

}	// namespace


template<typename Call>
DisplayServer::Direct
DisplayServer::_OnCallingThread(WindowId window, bool present, Call&& call)
{
	// The server thread holds the lock for its whole pass.
	std::unique_lock<std::mutex> backendLock(fBackendLock, std::defer_lock);
	if (!IsServerThread())
		backendLock.lock();
	{
		std::lock_guard<std::mutex> lock(fLock);
		auto found = fWindows.find(window);
		if (found == fWindows.end())
			return Direct::Gone;
		Entry& entry = *found->second;
		if (entry.queuedCalls > 0)
			return Direct::Queue;
		if (present)
			entry.state.framesPresented++;
	}
	if (fBackendLost || fBackendClosed)
		return Direct::Done;
	call(*fBackend);
	// A scroll is sent with the present of what came into view, which
	// follows. What was read off the connection meanwhile is in the
	// backend's queue, where the server thread's poll() does not see it.
	if (present)
		fBackend->Send();
	if (fBackend->InputQueued())
		_WakeIfSleeping();
	return Direct::Done;
}


void
DisplayServer::Present(WindowId window, const FrameBuffer& frame, const ClipRegion& dirty)
{
	if (fCapabilities & kKeepsLastFrame) {
		if (std::shared_ptr<PresentHandoff> handoff = _PresentToBackend(window, frame, dirty))
			handoff->Wait();
		return;
	}
	bool queue = false;
	_UpdateState(window, [&](Entry& entry) {
		if (entry.frame.Width() != frame.Width() || entry.frame.Height() != frame.Height()) {
			entry.frame.Resize(frame.Width(), frame.Height());
			entry.frame.CopyFrom(frame, frame.Bounds());
			entry.pendingBlit = ClipRegion(frame.Bounds());
		} else {
			for (const IntRect& rect : dirty.Rects())
				entry.frame.CopyFrom(frame, rect);
			entry.pendingBlit.Include(dirty);
		}
		entry.state.framesPresented++;
		queue = !std::exchange(entry.blitQueued, true);
	});
	if (queue)
		_Enqueue([this, window] { _BlitPending(window); });
}


void
DisplayServer::ScrollRect(WindowId window, const IntRect& rect, int32_t dx, int32_t dy)
{
	if (fCapabilities & kKeepsLastFrame) {
		// The backend's kept frame is the only copy, moved here in order
		// with the presents around it. Queued behind the window's other
		// requests, the present of what came into view, which follows and
		// queues too, wakes the thread for both.
		if (_OnCallingThread(window, false, [&](DisplayBackend& backend) {
				backend.ScrollRect(window, rect, dx, dy);
			}) != Direct::Queue)
			return;
		_EnqueueFor(window, [this, window, rect, dx, dy] {
			if (!fBackendLost)
				fBackend->ScrollRect(window, rect, dx, dy);
		}, false);
		return;
	}
	bool queue = false;
	_UpdateState(window, [&](Entry& entry) {
		IntRect area = rect.Intersect(entry.frame.Bounds());
		if (area.IsEmpty())
			return;
		entry.frame.ScrollRect(area, dx, dy);
		if ((fCapabilities & kShowsWindows) == 0)
			return;
		// The display is blitted from this copy; moving its pixels too
		// would race with the blits already queued, so the moved area is
		// blitted again instead.
		entry.pendingBlit.Include(area);
		queue = !std::exchange(entry.blitQueued, true);
	});
	if (queue)
		_Enqueue([this, window] { _BlitPending(window); });
}


FrameBuffer
DisplayServer::SharedFrame(int32_t width, int32_t height)
{
	if ((fCapabilities & kKeepsLastFrame) == 0 || IsServerThread())
		return FrameBuffer();
	std::lock_guard<std::mutex> backendLock(fBackendLock);
	if (fBackendLost || fBackendClosed)
		return FrameBuffer();
	FrameBuffer frame = fBackend->SharedFrame(width, height);
	if (fBackend->InputQueued())
		_WakeIfSleeping();
	return frame;
}


std::shared_ptr<PresentHandoff>
DisplayServer::ScrollFrame(WindowId window, FrameBuffer& frame, const IntRect& rect, int32_t dx,
	int32_t dy)
{
	if ((fCapabilities & kKeepsLastFrame) == 0) {
		frame.ScrollRect(rect, dx, dy);
		ScrollRect(window, rect, dx, dy);
		return nullptr;
	}
	// The frame is the backend's kept frame: the backend moves it, together
	// with the display. Where it is not (yet), or the display is gone, the
	// move is made here, as the window would have made it.
	bool moved = false;
	if (_OnCallingThread(window, false, [&](DisplayBackend& backend) {
			moved = backend.ScrollFrame(window, frame, rect, dx, dy);
		}) != Direct::Queue) {
		if (!moved)
			frame.ScrollRect(rect, dx, dy);
		return nullptr;
	}
	// Behind the window's queued requests the move comes later: the window
	// must not draw what came into view before it, or the move would carry
	// that off. A request the stopping server never runs leaves the frame
	// unmoved, which nobody sees any more.
	auto handoff = std::make_shared<PresentHandoff>();
	auto guard = std::make_shared<DropGuard>(handoff);
	FrameBuffer* pixels = &frame;
	if (!_EnqueueFor(window, [this, window, pixels, rect, dx, dy, guard] {
			guard->handoff->Take([&] {
				if (fBackendLost || !fBackend->ScrollFrame(window, *pixels, rect, dx, dy))
					pixels->ScrollRect(rect, dx, dy);
			});
		})) {
		frame.ScrollRect(rect, dx, dy);
		return nullptr;
	}
	return handoff;
}


void
DisplayServer::AwaitFrameRead(WindowId window, const FrameBuffer& frame)
{
	if ((fCapabilities & kKeepsLastFrame) == 0 || !frame.IsShared() || IsServerThread())
		return;
	std::lock_guard<std::mutex> backendLock(fBackendLock);
	if (fBackendLost || fBackendClosed)
		return;
	fBackend->AwaitFrameRead(window, frame);
	if (fBackend->InputQueued())
		_WakeIfSleeping();
}


void
DisplayServer::_BlitPending(WindowId window)
{
	std::lock_guard<std::mutex> lock(fLock);
	auto found = fWindows.find(window);
	if (found == fWindows.end())
		return;
	Entry& entry = *found->second;
	entry.blitQueued = false;
	if (!fBackendLost && entry.state.visible)
		fBackend->Blit(window, entry.frame, entry.pendingBlit);
	entry.pendingBlit.MakeEmpty();
}


std::shared_ptr<PresentHandoff>
DisplayServer::PresentLater(WindowId window, const FrameBuffer& frame, const ClipRegion& dirty)
{
	if (fCapabilities & kKeepsLastFrame)
		return _PresentToBackend(window, frame, dirty);
	Present(window, frame, dirty);
	return nullptr;
}


std::shared_ptr<PresentHandoff>
DisplayServer::_PresentToBackend(WindowId window, const FrameBuffer& frame,
	const ClipRegion& dirty)
{
	// The backend copies straight from the window's buffer: here, on the
	// window's thread, unless the window's earlier requests are queued.
	if (_OnCallingThread(window, true, [&](DisplayBackend& backend) {
			backend.Blit(window, frame, dirty);
		}) != Direct::Queue)
		return nullptr;
	// Behind them, the caller must leave the buffer alone until the server
	// thread has copied it. The server thread never waits on a window, so
	// this cannot deadlock; the wait is bounded, and a request that comes
	// too late finds the handoff given up and leaves the buffer alone.
	{
		std::lock_guard<std::mutex> lock(fLock);
		auto found = fWindows.find(window);
		if (found == fWindows.end())
			return nullptr;
		found->second->state.framesPresented++;
	}
	auto handoff = std::make_shared<PresentHandoff>();
	auto guard = std::make_shared<DropGuard>(handoff);
	const FrameBuffer* pixels = &frame;
	ClipRegion area = dirty;
	if (!_EnqueueFor(window, [this, window, pixels, area, guard] {
			guard->handoff->Take([&] {
				if (!fBackendLost)
					fBackend->Blit(window, *pixels, area);
			});
		}))
		return nullptr;
	return handoff;
}


void
DisplayServer::RedrawNeeded(WindowId window, const IntRect& rect)
{
	std::lock_guard<std::mutex> lock(fLock);
	auto found = fWindows.find(window);
	if (found == fWindows.end() || fBackendLost)
		return;
	Entry& entry = *found->second;
	ClipRegion area(rect.Intersect(entry.frame.Bounds()));
	if (!area.IsEmpty() && entry.state.visible)
		fBackend->Blit(window, entry.frame, area);
}


status_t
DisplayServer::ReadPixels(WindowId window, FrameBuffer* pixels) const
{
	if (fCapabilities & kKeepsLastFrame) {
		// Only the server thread may touch the backend.
		auto* self = const_cast<DisplayServer*>(this);
		auto result = std::make_shared<std::pair<status_t, FrameBuffer>>(B_TIMED_OUT,
			FrameBuffer());
		if (!self->_Enqueue([self, window, result] {
				result->first = self->fBackendLost ? B_NO_INIT
					: self->fBackend->ReadBack(window, &result->second);
			}))
			return B_NO_INIT;
		status_t status = self->Sync();
		if (status != B_OK)
			return status;
		*pixels = std::move(result->second);
		return result->first;
	}
	std::lock_guard<std::mutex> lock(fLock);
	auto found = fWindows.find(window);
	if (found == fWindows.end())
		return B_BAD_VALUE;
	*pixels = found->second->frame;
	return B_OK;
}


status_t
DisplayServer::ReadScreen(FrameBuffer* screen) const
{
	*screen = FrameBuffer(fScreen.Width(), fScreen.Height(), 0);
	std::vector<std::pair<WindowId, UnitRect>> visible;
	{
		std::lock_guard<std::mutex> lock(fLock);
		for (WindowId id : fStacking) {
			const Entry& entry = *fWindows.at(id);
			if (entry.state.visible)
				visible.emplace_back(id, entry.state.frame);
		}
	}
	for (const auto& [id, frame] : visible) {
		FrameBuffer pixels;
		if (ReadPixels(id, &pixels) != B_OK)
			continue;
		IntRect device = _DeviceFrame(frame);
		IntRect area = IntRect{device.left, device.top, device.left + pixels.Width(),
			device.top + pixels.Height()}.Intersect(screen->Bounds());
		for (int32_t y = area.top; y < area.bottom; y++) {
			std::memcpy(screen->Row(y) + area.left,
				pixels.Row(y - device.top) + (area.left - device.left),
				sizeof(uint32_t) * area.Width());
		}
	}
	return B_OK;
}

}	// namespace kserver
