/*
 * Wraps a target view in a border and optional scroll bars, with all of them as children. The
 * constructor sizes itself from the target's old frame, then moves the target inside the border
 * and lays the bars in the margins. From then on the bars scroll the target, while this view
 * paints the border and hands wheel messages to a bar. The destructor unhooks the bars before the
 * children go.
 */
#include <ScrollView.h>

#include <AppDefs.h>
#include <Message.h>
#include <ScrollBar.h>

#include "WheelDelta.h"


BScrollView::BScrollView(const char* name, BView* target, uint32 resizingMode, uint32 flags,
	bool horizontal, bool vertical, border_style border)
	:
	BView(_FrameFor(target, horizontal, vertical, border), name, resizingMode,
		flags | B_WILL_DRAW),
	fTarget(target),
	fBorder(border)
{
	SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
	if (fTarget == nullptr)
		return;

	float inset = _BorderSize(border);
	BRect targetFrame = fTarget->Frame();
	float width = targetFrame.Width();
	float height = targetFrame.Height();
	// The base class has already read the target's old frame through _FrameFor; from here its
	// position counts in this view's coordinates.
	fTarget->MoveTo(inset, inset);
	AddChild(fTarget);

	// Each bar fills the margin beside the target, one unit past its edge.
	if (vertical) {
		// With a fancy border and a target 100 wide, the bar runs from 103 to 102 +
		// B_V_SCROLL_BAR_WIDTH, which leaves 2 units for the right border.
		BRect frame(inset + width + 1, inset, inset + width + B_V_SCROLL_BAR_WIDTH,
			inset + height);
		fVertical = new BScrollBar(frame, "_VSB_", fTarget, 0, 0, B_VERTICAL);
		AddChild(fVertical);
	}
	if (horizontal) {
		BRect frame(inset, inset + height + 1, inset + width,
			inset + height + B_H_SCROLL_BAR_HEIGHT);
		fHorizontal = new BScrollBar(frame, "_HSB_", fTarget, 0, 0, B_HORIZONTAL);
		AddChild(fHorizontal);
	}
	fTarget->TargetedByScrollView(this);
}


BScrollView::~BScrollView()
{
	// The children go in order, the target first: the bars must not reach
	// it afterwards.
	if (fVertical != nullptr)
		fVertical->SetTarget(nullptr);
	if (fHorizontal != nullptr)
		fHorizontal->SetTarget(nullptr);
	// The target is only called if it is still a child. One that was removed may be gone already,
	// so its pointer is compared but not used.
	for (int32 i = 0; BView* child = ChildAt(i); i++) {
		if (child == fTarget)
			fTarget->TargetedByScrollView(nullptr);
	}
}


BRect
BScrollView::_FrameFor(BView* target, bool horizontal, bool vertical, border_style border)
{
	// Runs while the base class is being built, before the constructor body can test for a null
	// target.
	if (target == nullptr)
		return BRect(0, 0, 0, 0);
	float inset = _BorderSize(border);
	BRect frame = target->Frame();
	frame.left -= inset;
	frame.top -= inset;
	frame.right += inset + (vertical ? B_V_SCROLL_BAR_WIDTH : 0);
	frame.bottom += inset + (horizontal ? B_H_SCROLL_BAR_HEIGHT : 0);
	return frame;
}


float
BScrollView::_BorderSize(border_style border)
{
	switch (border) {
		case B_FANCY_BORDER:
			return 2;
		case B_PLAIN_BORDER:
			return 1;
		case B_NO_BORDER:
			break;
	}
	return 0;
}


void
BScrollView::Draw(BRect)
{
	if (fBorder == B_NO_BORDER)
		return;
	BRect bounds = Bounds();
	rgb_color panel = ui_color(B_PANEL_BACKGROUND_COLOR);
	SetDrawingMode(B_OP_COPY);
	if (fBorder == B_PLAIN_BORDER) {
		SetHighColor(tint_color(panel, B_DARKEN_2_TINT));
		StrokeRect(bounds);
		return;
	}
	// Each one-point StrokeLine goes on from where the last one ended, so the order of these four
	// edges matters.
	SetHighColor(tint_color(panel, B_DARKEN_2_TINT));
	StrokeLine(bounds.LeftBottom(), bounds.LeftTop());
	StrokeLine(bounds.RightTop());
	SetHighColor(ui_color(B_SHINE_COLOR));
	StrokeLine(bounds.RightBottom());
	StrokeLine(bounds.LeftBottom());
	SetHighColor(tint_color(panel, B_DARKEN_4_TINT));
	StrokeRect(bounds.InsetByCopy(1, 1));
}


void
BScrollView::MessageReceived(BMessage* message)
{
	if (message->what != B_MOUSE_WHEEL_CHANGED) {
		BView::MessageReceived(message);
		return;
	}
	BPrivate::WheelDelta wheel = BPrivate::ReadWheelDelta(message);
	// The vertical bar wins when both axes moved. With no vertical bar, a vertical wheel drives
	// the horizontal one.
	if (wheel.y != 0 && fVertical != nullptr)
		fVertical->MessageReceived(message);
	else if (fHorizontal != nullptr && (wheel.x != 0 || fVertical == nullptr))
		fHorizontal->MessageReceived(message);
}


BScrollBar*
BScrollView::ScrollBar(orientation direction) const
{
	return direction == B_VERTICAL ? fVertical : fHorizontal;
}
