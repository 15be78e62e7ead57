#include <View.h>

#include <algorithm>
#include <cmath>

#include <ServerDoor.h>
#include <Window.h>

#include "WindowCanvas.h"


void
BView::ScrollTo(BPoint where)
{
	if (where == fOrigin)
		return;
	BPoint from = fOrigin;
	fOrigin = where;
	if (fWindow != nullptr)
		fWindow->_GeometryChanged();
	if (!_ScrollPixels(from, where))
		Invalidate();
	for (BPrivate::ScrollObserver* observer : fScrollObservers)
		observer->TargetScrolled(this, where);
}


namespace {

bool
IsWhole(float value)
{
	return std::abs(value) < 1e6f && value == std::floor(value);
}

}	// namespace


bool
BView::_ScrollPixels(BPoint from, BPoint to)
{
	// The view's pixels are its own only if it paints its background and
	// nothing drawn later lies over it; whole units on both sides keep the
	// text and lines on the same pixel grid as a fresh draw.
	if (fWindow == nullptr || IsHidden() || fWindow->IsHidden() || fWindow->fMapPending
		|| fWindow->fInUpdate || fViewColor == B_TRANSPARENT_COLOR || !IsWhole(from.x)
		|| !IsWhole(from.y) || !IsWhole(to.x) || !IsWhole(to.y))
		return false;
	BWindow::Canvas& canvas = *fWindow->fCanvas;
	float moveX = (from.x - to.x) * canvas.scale;
	float moveY = (from.y - to.y) * canvas.scale;
	if (moveX != std::round(moveX) || moveY != std::round(moveY))
		return false;
	int32 dx = static_cast<int32>(moveX);
	int32 dy = static_cast<int32>(moveY);
	BRect visible = _VisibleInWindow();
	kserver::IntRect area = DeviceRectOf(visible, canvas.scale)
		.Intersect(canvas.frame.Bounds());
	if (area.IsEmpty() || std::abs(dx) >= area.Width() || std::abs(dy) >= area.Height()
		|| _CoveredAbove(visible))
		return false;

	kserver::WindowServer& server = kserver::WindowServer::Default();
	if (canvas.frame.IsShared()) {
		// The server moves the frame with the display's pixels.
		canvas.AwaitTaken();
		canvas.presented = server.ScrollFrame(fWindow->fServerWindow, canvas.frame, area, dx,
			dy);
		canvas.mayBeRead = true;
	} else {
		canvas.AwaitPresented();
		canvas.frame.ScrollRect(area, dx, dy);
		server.ScrollRect(fWindow->fServerWindow, area, dx, dy);
	}
	// What was invalid, or drawn and not yet presented, travels with its
	// pixels; the server's copy lacks the latter, so both places get it.
	auto follow = [&area, dx, dy](kserver::ClipRegion& region, bool keepOld) {
		if (!region.Intersects(area))
			return;
		kserver::ClipRegion moved = region.Intersection(area);
		moved.OffsetBy(dx, dy);
		moved.IntersectWith(area);
		if (!keepOld)
			region.Exclude(area);
		region.Include(moved);
	};
	follow(canvas.updateRegion, false);
	follow(canvas.drawn, true);

	kserver::ClipRegion exposed(area);
	exposed.Exclude(area.Offset(dx, dy));
	for (const kserver::IntRect& rect : exposed.Rects())
		fWindow->_Invalidate(rect);
	return true;
}


bool
BView::_CoveredAbove(BRect inWindow) const
{
	for (const BView* view = this; view->fParent != nullptr; view = view->fParent) {
		const std::vector<BView*>& siblings = view->fParent->fChildren;
		auto after = std::find(siblings.begin(), siblings.end(), view);
		for (auto other = after + 1; other < siblings.end(); ++other) {
			if ((*other)->fHideLevel == 0 && (*other)->_VisibleInWindow().Intersects(inWindow))
				return true;
		}
	}
	return false;
}


void
BView::ScrollBy(float dx, float dy)
{
	ScrollTo(BPoint(fOrigin.x + dx, fOrigin.y + dy));
}


void
BView::AddScrollObserver(BPrivate::ScrollObserver* observer)
{
	if (observer != nullptr
		&& std::find(fScrollObservers.begin(), fScrollObservers.end(), observer)
			== fScrollObservers.end())
		fScrollObservers.push_back(observer);
}


void
BView::RemoveScrollObserver(BPrivate::ScrollObserver* observer)
{
	std::erase(fScrollObservers, observer);
}
