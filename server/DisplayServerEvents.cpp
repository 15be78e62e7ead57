/*
 * Brings events to a window's client. Device events come in pixels and are converted and delivered
 * at once; injected ones are already in units and go through the queue. Both end in _Deliver,
 * which counts clicks, brings the server's pointer, frame and active window up to date under
 * fLock, then calls the client. The queries below copy that same state out under the lock.
 */
#include "DisplayServer.h"

#include <cmath>

#include "DisplayServerEntry.h"

namespace kserver {

status_t
DisplayServer::InjectEvent(WindowId window, const DisplayEvent& event)
{
	{
		std::lock_guard<std::mutex> lock(fLock);
		// Tells only that the window exists now: it may be gone when the queued call runs, so
		// _Deliver looks it up again.
		if (fWindows.find(window) == fWindows.end())
			return B_BAD_VALUE;
	}
	DisplayEvent copy = event;
	// Stamped before queueing, so that time spent in the queue does not stretch the gap between
	// two clicks.
	if (copy.when == 0)
		copy.when = system_time();
	_Enqueue([this, window, copy] { _Deliver(window, copy); });
	return B_OK;
}


void
DisplayServer::DeviceEventArrived(WindowId window, DisplayEvent event)
{
	auto toUnits = [this](UnitPoint p) { return UnitPoint{p.x / fScale, p.y / fScale}; };
	event.where = toUnits(event.where);
	event.screenWhere = toUnits(event.screenWhere);
	if (event.type == EventType::Resized || event.type == EventType::Moved) {
		// Device frames arrive as [left, right) in the UnitRect fields.
		UnitRect& f = event.frame;
		// The right and bottom edges become inclusive: at scale 2, device 0 to 200 gives left 0
		// and right 99.
		f = UnitRect{f.left / fScale, f.top / fScale, f.right / fScale - 1,
			f.bottom / fScale - 1};
	}
	_Deliver(window, std::move(event));
}


void
DisplayServer::_Deliver(WindowId window, DisplayEvent event)
{
	if (event.when == 0)
		event.when = system_time();
	if (event.type == EventType::MouseDown) {
		float dx = event.where.x - fLastDownWhere.x;
		float dy = event.where.y - fLastDownWhere.y;
		// Compared with the previous press, not the first of the series: three quick presses count
		// 1, 2, 3, while another button or window starts again at 1.
		bool again = window == fLastDownWindow && event.buttons == fLastDownButtons
			&& event.when - fLastDownTime <= kDoubleClickInterval
			&& std::abs(dx) <= kDoubleClickDistance && std::abs(dy) <= kDoubleClickDistance;
		fClicks = again ? fClicks + 1 : 1;
		fLastDownTime = event.when;
		fLastDownWhere = event.where;
		fLastDownButtons = event.buttons;
		fLastDownWindow = window;
		event.clicks = fClicks;
	}

	std::lock_guard<std::mutex> lock(fLock);
	auto found = fWindows.find(window);
	if (found == fWindows.end())
		return;
	Entry& entry = *found->second;
	switch (event.type) {
		case EventType::MouseDown:
		case EventType::MouseUp:
		case EventType::MouseMoved:
		case EventType::MouseWheel:
			// Replaces the position the event came with: a frame at left 100 and a press at 20
			// give 120.
			event.screenWhere = UnitPoint{entry.state.frame.left + event.where.x,
				entry.state.frame.top + event.where.y};
			fPointer.screenWhere = event.screenWhere;
			fPointer.buttons = event.buttons;
			fPointer.modifiers = event.modifiers;
			break;
		case EventType::KeyDown:
		case EventType::KeyUp:
		case EventType::ModifiersChanged:
			fPointer.modifiers = event.modifiers;
			break;
		case EventType::Resized:
		case EventType::Moved:
			entry.state.frame = event.frame;
			break;
		case EventType::Activated:
			fActive = window;
			break;
		case EventType::Deactivated:
			// A Deactivated that comes after another window's Activated must not clear the new
			// one.
			if (fActive == window)
				fActive = 0;
			break;
		default:
			break;
	}
	// Called with fLock held, so DestroyWindow cannot remove the window meanwhile. The client must
	// not call back into anything that takes fLock.
	if (entry.client != nullptr)
		entry.client->DisplayEventArrived(event);
}


void
DisplayServer::ScaleChanged()
{
	float scale = fBackend->Scale();
	if (fScaleFixed || scale == fScale.load())
		return;
	fScale = scale;
	// The windows keep their size in units: their device frames grow or
	// shrink, and each draws again at the new scale.
	std::vector<std::pair<WindowId, IntRect>> frames;
	{
		// Frames are copied out first because _Deliver takes fLock itself.
		std::lock_guard<std::mutex> lock(fLock);
		for (const auto& [id, entry] : fWindows)
			frames.emplace_back(id, _DeviceFrame(entry->state.frame));
	}
	for (const auto& [id, frame] : frames) {
		if (!fBackendLost)
			fBackend->SetFrame(id, frame);
		DisplayEvent event;
		event.type = EventType::ScaleChanged;
		_Deliver(id, event);
	}
}


status_t
DisplayServer::GetWindowState(WindowId window, WindowState* state) const
{
	std::lock_guard<std::mutex> lock(fLock);
	auto found = fWindows.find(window);
	if (found == fWindows.end())
		return B_BAD_VALUE;
	*state = found->second->state;
	state->active = fActive == window;
	return B_OK;
}


std::vector<WindowId>
DisplayServer::Windows() const
{
	std::lock_guard<std::mutex> lock(fLock);
	return fStacking;
}

}	// namespace kserver
