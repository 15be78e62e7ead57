/*
 * Carries out window requests in two halves: the server's own entry changes at once under fLock,
 * then the matching backend call is queued. Queries therefore see a change before the display
 * does. A request for an unknown window ends at the first half, and once the backend is lost only
 * that half has an effect.
 */
#include "DisplayServer.h"

#include "DisplayServerEntry.h"

namespace kserver {

// Runs the change with fLock held, so it must not take that lock again. Returns false, without
// calling it, when the window is unknown.
bool
DisplayServer::_UpdateState(WindowId window, const std::function<void(Entry& entry)>& change)
{
	std::lock_guard<std::mutex> lock(fLock);
	auto found = fWindows.find(window);
	if (found == fWindows.end())
		return false;
	change(*found->second);
	return true;
}


void
DisplayServer::_ToBackend(std::function<void(DisplayBackend& backend)> call)
{
	_Enqueue([this, call = std::move(call)] {
		// Checked when the call runs, since the backend may be lost while it waits in the queue.
		if (!fBackendLost)
			call(*fBackend);
	});
}


// Queued for the window, so that its later presents and scrolls line up behind this call instead
// of reaching the backend first.
void
DisplayServer::_ToBackend(WindowId window, std::function<void(DisplayBackend& backend)> call)
{
	_EnqueueFor(window, [this, call = std::move(call)] {
		if (!fBackendLost)
			call(*fBackend);
	});
}


WindowId
DisplayServer::CreateWindow(const WindowParams& windowParams, WindowClient* client)
{
	WindowId id;
	{
		std::lock_guard<std::mutex> lock(fLock);
		// The id is usable on return, before the backend has made the window: requests that follow
		// queue behind the creation.
		id = fNextId++;
		auto entry = std::make_unique<Entry>();
		entry->client = client;
		entry->state.title = windowParams.title;
		entry->state.frame = windowParams.frame;
		entry->state.kind = windowParams.kind;
		entry->state.traits = windowParams.traits;
		entry->state.transientFor = windowParams.transientFor;
		fWindows.emplace(id, std::move(entry));
		fStacking.push_back(id);
	}
	IntRect device = _DeviceFrame(windowParams.frame);
	_ToBackend(id, [id, windowParams, device](DisplayBackend& backend) {
		// On failure the entry and id stay; only the drop target is not told.
		if (backend.CreateWindow(id, windowParams, device) != B_OK)
			return;
		// A popup lives while a menu is open and takes no drops.
		if (DropTarget* drops = backend.Drops(); drops != nullptr
			&& windowParams.kind != WindowKind::Popup)
			drops->AddWindow(id);
	});
	return id;
}


void
DisplayServer::DestroyWindow(WindowId window)
{
	{
		std::lock_guard<std::mutex> lock(fLock);
		// Erased first, so a second call for the same id returns here and the backend is asked
		// once.
		if (fWindows.erase(window) == 0)
			return;
		std::erase(fStacking, window);
		if (fActive == window)
			fActive = 0;
	}
	// Uses the overload without a window, as no entry is left to count the request.
	_ToBackend([window](DisplayBackend& backend) {
		if (DropTarget* drops = backend.Drops())
			drops->RemoveWindow(window);
		backend.DestroyWindow(window);
	});
}


void
DisplayServer::SetTitle(WindowId window, const std::string& title)
{
	if (_UpdateState(window, [&](Entry& entry) { entry.state.title = title; }))
		_ToBackend(window, [window, title](DisplayBackend& backend) {
			backend.SetTitle(window, title);
		});
}


void
DisplayServer::SetFrame(WindowId window, const UnitRect& frame)
{
	if (!_UpdateState(window, [&](Entry& entry) { entry.state.frame = frame; }))
		return;
	IntRect device = _DeviceFrame(frame);
	_ToBackend(window, [window, device](DisplayBackend& backend) {
		backend.SetFrame(window, device);
	});
}


void
DisplayServer::Show(WindowId window)
{
	if (!_UpdateState(window, [&](Entry& entry) {
			entry.state.visible = true;
			_Raise(window);
		}))
		return;
	_ToBackend(window, [this, window](DisplayBackend& backend) {
		// Shown before the blit. The huge rectangle means the whole window: RedrawNeeded cuts it
		// to the frame, 800 by 600 for a copy of that size.
		backend.Show(window);
		// What was presented while hidden is on the server's copy only (a
		// backend that keeps frames shows its own on the expose).
		if ((fCapabilities & kKeepsLastFrame) == 0)
			RedrawNeeded(window, IntRect{0, 0, 1 << 20, 1 << 20});
	});
}


void
DisplayServer::Hide(WindowId window)
{
	// The place in fStacking is kept. Presents still reach the server's copy while hidden, but
	// _BlitPending sends none of them on.
	if (_UpdateState(window, [](Entry& entry) { entry.state.visible = false; }))
		_ToBackend(window, [window](DisplayBackend& backend) { backend.Hide(window); });
}


void
DisplayServer::Activate(WindowId window)
{
	// Only the stacking changes here; fActive waits for the Activated event in _Deliver.
	if (_UpdateState(window, [&](Entry&) { _Raise(window); }))
		_ToBackend(window, [window](DisplayBackend& backend) { backend.Activate(window); });
}


void
DisplayServer::SetTransientFor(WindowId window, WindowId parent)
{
	if (parent == window)
		return;
	if (_UpdateState(window, [&](Entry& entry) { entry.state.transientFor = parent; })) {
		_ToBackend(window, [window, parent](DisplayBackend& backend) {
			backend.SetTransientFor(window, parent);
		});
	}
}


void
DisplayServer::SetTraits(WindowId window, uint32_t traits)
{
	if (_UpdateState(window, [&](Entry& entry) { entry.state.traits = traits; }))
		_ToBackend(window, [window, traits](DisplayBackend& backend) {
			backend.SetTraits(window, traits);
		});
}


void
DisplayServer::HandOverStartup(const std::string& startupId)
{
	_ToBackend([startupId](DisplayBackend& backend) { backend.HandOverStartup(startupId); });
}


// Needs fLock held and a window that exists, since ReadScreen looks up each id listed here. The
// top window is last: raising 1 in 1, 2, 3 gives 2, 3, 1, and ReadScreen paints in that order.
void
DisplayServer::_Raise(WindowId window)
{
	std::erase(fStacking, window);
	fStacking.push_back(window);
}

}	// namespace kserver
