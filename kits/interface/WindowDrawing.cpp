/*
 * Turns invalidated areas into drawn frames and hands them to the display server. _Invalidate
 * gathers a region and queues one message for it; _DrawUpdate takes the region, has the view tree
 * draw it and ends in _Present, which passes the pixels on and maps the window if a show is
 * pending. What _Drawn records outside an update waits in the canvas until _PresentIfDrawn. A Sync
 * without the lock queues a numbered barrier, which _HandleSync answers once it has drawn and
 * presented.
 */
#include <Window.h>

#include <algorithm>
#include <chrono>
#include <mutex>

#include <Message.h>
#include <ServerDoor.h>
#include <View.h>

#include "WindowCanvas.h"
#include "WindowServerLink.h"
#include "WindowThread.h"


void
BWindow::_HandleSync(BMessage* message)
{
	_DrawUpdate();
	_PresentIfDrawn();
	uint64 serial = static_cast<uint64>(message->GetInt32("serial", 0));
	int64 wide = 0;
	if (message->FindInt64("serial", &wide) == B_OK)
		serial = static_cast<uint64>(wide);
	{
		std::lock_guard<std::mutex> lock(fSyncLock);
		// Serials are taken before their barriers are posted, so barrier 2 can be queued ahead of
		// barrier 1; the maximum keeps the count at 2 when 1 comes after it.
		fSyncHandled = std::max(fSyncHandled, serial);
	}
	fSyncDone.notify_all();
}


void
BWindow::_Invalidate(const kserver::IntRect& deviceRect)
{
	kserver::IntRect rect = deviceRect.Intersect(fCanvas->frame.Bounds());
	if (rect.IsEmpty())
		return;
	fCanvas->updateRegion.Include(rect);
	if (!fUpdatePending) {
		fUpdatePending = true;
		PostMessage(BPrivate::kMsgWindowUpdate);
	}
}


void
BWindow::_DrawUpdate()
{
	Canvas& canvas = *fCanvas;
	// Cleared before the views draw, so that an _Invalidate made while they do queues another
	// update.
	fUpdatePending = false;
	// A hidden window keeps its invalid region for the first Show.
	if (IsHidden())
		return;
	if (fShowPending.exchange(false)) {
		fMapPending = true;
		canvas.updateRegion.Include(canvas.frame.Bounds());
	}
	if (canvas.updateRegion.IsEmpty())
		return;
	canvas.currentUpdate = canvas.updateRegion.Intersection(canvas.frame.Bounds());
	// Emptied before drawing: areas invalidated by the views' own drawing belong to the next
	// update, not this one.
	canvas.updateRegion.MakeEmpty();
	// The server thread answers exposes from a shared frame meanwhile.
	canvas.mayBeRead = canvas.frame.IsShared();
	canvas.AwaitPresented();
	fInUpdate = true;
	// Forces _PainterFor to set the clip again, since the update region is new even if the view
	// and the geometry are not.
	canvas.painterView = nullptr;
	fTopView->_Draw(canvas.currentUpdate);
	fInUpdate = false;
	canvas.painterView = nullptr;
	// The whole update counts as drawn, whichever views drew in it; _Drawn adds nothing meanwhile.
	canvas.drawn.Include(canvas.currentUpdate);
	canvas.currentUpdate.MakeEmpty();
	_Present();
}


void
BWindow::UpdateIfNeeded()
{
	if (IsLocked()) {
		_DrawUpdate();
		_PresentIfDrawn();
	}
}


void
BWindow::_Present() const
{
	Canvas& canvas = *fCanvas;
	kserver::WindowServer& server = kserver::WindowServer::Default();
	if (!canvas.drawn.IsEmpty()) {
		if (fInUpdate) {
			// A view's drawing goes on right after: no handoff pending
			// under it.
			canvas.AwaitPresented();
			server.Present(fServerWindow, canvas.frame, canvas.drawn);
		} else {
			// The window goes back to its events while the server thread
			// takes the pixels; the next drawing sets the painter up anew,
			// which waits for that first.
			canvas.presented = server.PresentLater(fServerWindow, canvas.frame, canvas.drawn);
			canvas.painterView = nullptr;
		}
		canvas.mayBeRead = canvas.frame.IsShared();
		canvas.drawn.MakeEmpty();
	}
	auto* self = const_cast<BWindow*>(this);
	// Comes after the pixels are handed over. A window hidden in the meantime keeps fMapPending
	// for a later call.
	if (self->fMapPending && !IsHidden()) {
		self->fMapPending = false;
		server.Show(fServerWindow);
	}
}


void
BWindow::_PresentIfDrawn()
{
	if (!fCanvas->drawn.IsEmpty() || fMapPending)
		_Present();
}


void
BWindow::Flush() const
{
	if (IsLocked())
		const_cast<BWindow*>(this)->_PresentIfDrawn();
}


void
BWindow::Sync() const
{
	kserver::WindowServer& server = kserver::WindowServer::Default();
	auto* self = const_cast<BWindow*>(this);
	// The lock holder draws by itself: waiting for a barrier would stall, as the window's thread
	// needs this lock to handle it.
	if (IsLocked()) {
		self->_DrawUpdate();
		self->_PresentIfDrawn();
		server.Sync();
		return;
	}
	// Events the server still holds for this window come first.
	server.Sync();
	uint64 serial;
	{
		std::lock_guard<std::mutex> lock(fSyncLock);
		serial = ++fSyncRequested;
	}
	BMessage barrier(BPrivate::kMsgWindowSync);
	barrier.AddInt64("serial", static_cast<int64>(serial));
	if (self->PostMessage(&barrier) != B_OK)
		return;
	{
		std::unique_lock<std::mutex> lock(fSyncLock);
		// The condition is tested before sleeping, so a barrier handled already is not missed.
		// After five seconds the call goes on regardless.
		fSyncDone.wait_for(lock, std::chrono::seconds(5),
			[&] { return fSyncHandled >= serial; });
	}
	server.Sync();
}


kserver::Painter*
BWindow::_PainterFor(BView* view)
{
	Canvas& canvas = *fCanvas;
	canvas.AwaitPresented();
	kserver::Painter* painter = canvas.painter.get();
	// With only fStateSerial changed, the clip and origin stay and just the colours, mode and pen
	// are set again.
	if (canvas.painterView == view && canvas.painterViewSerial == view->fStateSerial
		&& canvas.painterGeometrySerial == fGeometrySerial && canvas.painterInUpdate == fInUpdate)
		return painter;

	// A view's state (colours, mode, pen) changes between nearly every two
	// strings it draws; its clip and origin only when the geometry, the
	// update or the view does.
	if (canvas.painterView != view || canvas.painterGeometrySerial != fGeometrySerial
		|| canvas.painterInUpdate != fInUpdate) {
		BRect visible = view->IsHidden() ? BRect() : view->_VisibleInWindow();
		kserver::IntRect device = DeviceRectOf(visible, canvas.scale);
		if (fInUpdate)
			painter->SetClip(canvas.currentUpdate, device);
		else
			painter->SetClip(kserver::ClipRegion(device));
		BPoint origin = view->_ToWindow(BPoint(0, 0));
		painter->SetOrigin(origin.x, origin.y);
		canvas.painterView = view;
		canvas.painterGeometrySerial = fGeometrySerial;
		canvas.painterInUpdate = fInUpdate;
		canvas.originX = origin.x;
		canvas.originY = origin.y;
		const kserver::IntRect& bounds = painter->Clip().Bounds();
		if (painter->Clip().IsEmpty()) {
			// Top below bottom makes an empty range, so nothing can lie within it.
			canvas.clipTop = 1;
			canvas.clipBottom = 0;
		} else {
			// Back from device pixels to window units: at scale 2, a device top of 40 becomes 20.
			canvas.clipTop = bounds.top / canvas.scale;
			canvas.clipBottom = bounds.bottom / canvas.scale;
		}
	}
	const BView::State& state = view->fState;
	painter->SetHighColor(kserver::Color{state.high.red, state.high.green, state.high.blue,
		state.high.alpha});
	painter->SetLowColor(kserver::Color{state.low.red, state.low.green, state.low.blue,
		state.low.alpha});
	painter->SetDrawingMode(static_cast<kserver::DrawingMode>(state.mode));
	painter->SetPenSize(state.penSize);
	canvas.painterViewSerial = view->fStateSerial;
	return painter;
}


void
BWindow::_Drawn(const BView*)
{
	// Outside an update the whole clip's bounds are recorded, not the shape drawn, so more than
	// the changed pixels may be sent.
	if (!fInUpdate)
		fCanvas->drawn.Include(fCanvas->painter->Clip().Bounds());
}
