/*
 * Draws a scroll bar and keeps its value in step with the scroll offset of a target view. Clicks,
 * drags and the wheel go through SetValue, which clamps and rounds, moves the thumb and then
 * scrolls the target in ValueChanged. The target's own scrolling arrives in TargetScrolled, which
 * moves the thumb and does not scroll again. Arrows, track and thumb are computed from bounds,
 * range and proportion at each use, so a change needs only a comparison of the thumb before and
 * after to decide what to redraw.
 */
#include <ScrollBar.h>

#include <algorithm>
#include <cmath>

#include <AppDefs.h>
#include <Message.h>

#include "WheelDelta.h"

namespace {

const float kMinimumThumbLength = 12;
// Rows scrolled by one notch of the wheel.
const float kWheelSteps = 3;

}	// namespace


BScrollBar::BScrollBar(BRect frame, const char* name, BView* target, float min, float max,
	orientation direction)
	:
	BView(frame, name, direction == B_VERTICAL ? B_FOLLOW_RIGHT | B_FOLLOW_TOP_BOTTOM
			: B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM, B_WILL_DRAW),
	fOrientation(direction),
	fMin(min),
	fMax(std::max(min, max))
{
	SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
	fValue = fMin;
	SetTarget(target);
}


BScrollBar::~BScrollBar()
{
	// Unregisters this bar, or the target would keep a pointer to a destroyed observer.
	SetTarget(nullptr);
}


void
BScrollBar::SetTarget(BView* target)
{
	if (fTarget == target)
		return;
	if (fTarget != nullptr)
		fTarget->RemoveScrollObserver(this);
	fTarget = target;
	if (fTarget != nullptr)
		fTarget->AddScrollObserver(this);
}


void
BScrollBar::TargetScrolled(BView*, BPoint origin)
{
	float value = fOrientation == B_VERTICAL ? origin.y : origin.x;
	if (value == fValue)
		return;
	// The target's offset is taken as it is, neither clamped nor rounded, and ValueChanged is not
	// called.
	_MoveThumb(value);
}


void
BScrollBar::_MoveThumb(float value)
{
	// Only the thumb moves over the track: its old and new places are what
	// changes (a scroll then shows little more than the rows it uncovers).
	BRect before = _Thumb();
	fValue = value;
	BRect after = _Thumb();
	if (before == after)
		return;
	// With an empty range or no track there is no thumb rect to invalidate, so the whole bar is
	// redrawn.
	if (!before.IsValid() || !after.IsValid()) {
		Invalidate();
		return;
	}
	Invalidate(before);
	Invalidate(after);
}


void
BScrollBar::ValueChanged(float newValue)
{
	if (fTarget == nullptr)
		return;
	// Starting from the current offset leaves the other axis where it is.
	BPoint where = fTarget->Bounds().LeftTop();
	if (fOrientation == B_VERTICAL)
		where.y = newValue;
	else
		where.x = newValue;
	fTarget->ScrollTo(where);
}


void
BScrollBar::SetValue(float value)
{
	// Values set here are whole units: 7.6 in a range from 0 to 10 becomes 8.
	value = std::round(std::clamp(value, fMin, fMax));
	if (value == fValue)
		return;
	// fValue is updated before the target scrolls, so a report of that same offset finds nothing
	// left to do in TargetScrolled.
	_MoveThumb(value);
	ValueChanged(fValue);
}


void
BScrollBar::SetProportion(float proportion)
{
	proportion = std::clamp(proportion, 0.0f, 1.0f);
	if (proportion == fProportion)
		return;
	// Measured before the change, for _LooksChanged to compare with the new thumb.
	BRect thumb = _Thumb();
	fProportion = proportion;
	_LooksChanged(thumb, fMax > fMin);
}


void
BScrollBar::SetRange(float min, float max)
{
	// A max below min is raised to min, which makes the range empty and the bar disabled.
	max = std::max(min, max);
	if (min == fMin && max == fMax)
		return;
	BRect thumb = _Thumb();
	bool enabled = fMax > fMin;
	fMin = min;
	fMax = max;
	_LooksChanged(thumb, enabled);
	// Pulls the target back when the whole shrank below the offset.
	SetValue(fValue);
}


void
BScrollBar::GetRange(float* min, float* max) const
{
	if (min != nullptr)
		*min = fMin;
	if (max != nullptr)
		*max = fMax;
}


void
BScrollBar::SetSteps(float smallStep, float largeStep)
{
	// At least 1, because SetValue rounds: a step of 0.4 from a whole value would round back to
	// it.
	fSmallStep = std::max(1.0f, smallStep);
	fLargeStep = std::max(fSmallStep, largeStep);
}


void
BScrollBar::GetSteps(float* smallStep, float* largeStep) const
{
	if (smallStep != nullptr)
		*smallStep = fSmallStep;
	if (largeStep != nullptr)
		*largeStep = fLargeStep;
}


// #pragma mark - geometry


float
BScrollBar::_Thickness() const
{
	BRect bounds = Bounds();
	// Edges are inclusive, hence the 1: a vertical bar from 0 to 14 is 15 thick. The arrows use
	// this as their length, which makes them square.
	return (fOrientation == B_VERTICAL ? bounds.Width() : bounds.Height()) + 1;
}


BRect
BScrollBar::_DecrementArrow() const
{
	BRect bounds = Bounds();
	float size = _Thickness();
	if (fOrientation == B_VERTICAL)
		return BRect(bounds.left, bounds.top, bounds.right, bounds.top + size - 1);
	return BRect(bounds.left, bounds.top, bounds.left + size - 1, bounds.bottom);
}


BRect
BScrollBar::_IncrementArrow() const
{
	BRect bounds = Bounds();
	float size = _Thickness();
	if (fOrientation == B_VERTICAL)
		return BRect(bounds.left, bounds.bottom - size + 1, bounds.right, bounds.bottom);
	return BRect(bounds.right - size + 1, bounds.top, bounds.right, bounds.bottom);
}


// What the two arrows leave. In a vertical bar from 0 to 199 with thickness 15, the arrows take 0
// to 14 and 185 to 199, and the track is 15 to 184, 170 long.
BRect
BScrollBar::_Track() const
{
	BRect bounds = Bounds();
	float size = _Thickness();
	if (fOrientation == B_VERTICAL)
		return BRect(bounds.left, bounds.top + size, bounds.right, bounds.bottom - size);
	return BRect(bounds.left + size, bounds.top, bounds.right - size, bounds.bottom);
}


float
BScrollBar::_TrackLength() const
{
	BRect track = _Track();
	// A bar too short for both arrows would give a negative length; it counts as 0.
	return std::max(0.0f, (fOrientation == B_VERTICAL ? track.Height() : track.Width()) + 1);
}


float
BScrollBar::_ThumbLength() const
{
	float track = _TrackLength();
	// With no proportion set, the thumb takes a tenth of the track.
	float proportion = fProportion > 0 ? fProportion : 0.1f;
	// The track length is applied last, so a track shorter than the minimum thumb still holds it.
	return std::min(track, std::max(kMinimumThumbLength, std::round(track * proportion)));
}


BRect
BScrollBar::_Thumb() const
{
	// An empty range would also divide by zero below.
	if (fMax <= fMin || _TrackLength() <= 0)
		return BRect();
	BRect track = _Track();
	float length = _ThumbLength();
	// The value's share of the range becomes a share of the free track. With a track of 170 from
	// 15, a thumb of 85 and value 20 of 0 to 100, start is 0.2 * 85 = 17 and the thumb covers 32
	// to 116.
	float start = std::round((fValue - fMin) / (fMax - fMin) * (_TrackLength() - length));
	if (fOrientation == B_VERTICAL)
		return BRect(track.left, track.top + start, track.right, track.top + start + length - 1);
	return BRect(track.left + start, track.top, track.left + start + length - 1, track.bottom);
}


// #pragma mark - drawing


void
BScrollBar::_LooksChanged(BRect oldThumb, bool wasEnabled)
{
	// A list growing by a row changes the proportion and the range, which
	// mostly leaves the thumb on the same pixels: nothing to redraw then.
	if (_Thumb() != oldThumb || (fMax > fMin) != wasEnabled)
		Invalidate();
}


void
BScrollBar::_DrawArrow(BRect frame, bool decrement)
{
	bool enabled = fMax > fMin;
	SetHighColor(ui_color(B_PANEL_BACKGROUND_COLOR));
	FillRect(frame);
	SetHighColor(tint_color(ui_color(B_PANEL_BACKGROUND_COLOR), B_DARKEN_2_TINT));
	StrokeRect(frame);
	rgb_color arrow = ui_color(B_CONTROL_TEXT_COLOR);
	if (!enabled)
		arrow = tint_color(ui_color(B_PANEL_BACKGROUND_COLOR), B_DISABLED_LABEL_TINT);
	SetHighColor(arrow);
	float cx = std::floor((frame.left + frame.right) / 2);
	float cy = std::floor((frame.top + frame.bottom) / 2);
	// Half the triangle's base, and also its height. An arrow box 15 wide has Width() 14, so r is
	// 3 and the base spans 6.
	float r = std::max(2.0f, std::floor(frame.Width() / 4));
	if (fOrientation == B_VERTICAL) {
		float tip = decrement ? cy - r / 2 : cy + r / 2;
		float base = decrement ? cy + r / 2 : cy - r / 2;
		FillTriangle(BPoint(cx, tip), BPoint(cx - r, base), BPoint(cx + r, base));
	} else {
		float tip = decrement ? cx - r / 2 : cx + r / 2;
		float base = decrement ? cx + r / 2 : cx - r / 2;
		FillTriangle(BPoint(tip, cy), BPoint(base, cy - r), BPoint(base, cy + r));
	}
}


void
BScrollBar::Draw(BRect)
{
	SetDrawingMode(B_OP_COPY);
	rgb_color panel = ui_color(B_PANEL_BACKGROUND_COLOR);
	BRect track = _Track();
	if (track.IsValid()) {
		SetHighColor(tint_color(panel, B_DARKEN_1_TINT));
		FillRect(track);
	}
	_DrawArrow(_DecrementArrow(), true);
	_DrawArrow(_IncrementArrow(), false);

	BRect thumb = _Thumb();
	if (thumb.IsValid()) {
		SetHighColor(ui_color(B_SCROLL_BAR_THUMB_COLOR));
		FillRect(thumb);
		SetHighColor(tint_color(panel, B_DARKEN_3_TINT));
		StrokeRect(thumb);
	}
}


// #pragma mark - input


void
BScrollBar::MouseDown(BPoint where)
{
	if (fMax <= fMin)
		return;
	if (_DecrementArrow().Contains(where)) {
		SetValue(fValue - fSmallStep);
		return;
	}
	if (_IncrementArrow().Contains(where)) {
		SetValue(fValue + fSmallStep);
		return;
	}
	BRect thumb = _Thumb();
	if (thumb.Contains(where)) {
		fDragging = true;
		// Remembers where the thumb was gripped, so it does not jump to the pointer on the first
		// move.
		fDragOffset = fOrientation == B_VERTICAL ? where.y - thumb.top : where.x - thumb.left;
		// Keeps pointer events coming while the drag strays outside the bar.
		SetMouseEventMask(B_POINTER_EVENTS);
		return;
	}
	float position = fOrientation == B_VERTICAL ? where.y : where.x;
	float thumbStart = fOrientation == B_VERTICAL ? thumb.top : thumb.left;
	// A click on the bare track moves one large step toward the click, not straight to it.
	SetValue(position < thumbStart ? fValue - fLargeStep : fValue + fLargeStep);
}


void
BScrollBar::MouseMoved(BPoint where, uint32, const BMessage*)
{
	if (!fDragging)
		return;
	BRect track = _Track();
	float free = _TrackLength() - _ThumbLength();
	// A thumb that fills the track has nowhere to go, and dividing by free would fail.
	if (free <= 0)
		return;
	float start = (fOrientation == B_VERTICAL ? where.y - track.top : where.x - track.left)
		- fDragOffset;
	// The reverse of _Thumb: with the track at 15, grip offset 5 and 85 free, a pointer at 37
	// gives start 17 and, for 0 to 100, value 20. SetValue clamps a drag beyond either end.
	SetValue(fMin + start / free * (fMax - fMin));
}


void
BScrollBar::MouseUp(BPoint)
{
	fDragging = false;
}


void
BScrollBar::MessageReceived(BMessage* message)
{
	if (message->what != B_MOUSE_WHEEL_CHANGED) {
		BView::MessageReceived(message);
		return;
	}
	BPrivate::WheelDelta wheel = BPrivate::ReadWheelDelta(message);
	// A horizontal bar also follows a wheel that reports only vertical movement.
	float delta = fOrientation == B_VERTICAL ? wheel.y : (wheel.x != 0 ? wheel.x : wheel.y);
	if (delta != 0)
		SetValue(fValue + delta * fSmallStep * kWheelSteps);
}
