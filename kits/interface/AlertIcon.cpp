/*
 * Paints an alert's icon with plain view calls: a coloured shape first, then a white or black mark
 * over it. DrawAlertIcon picks shape and mark by alert type, and the stop sign's octagon comes
 * from FillOctagon, row by row. The view state is pushed before drawing and popped after it, so
 * the caller's colours and drawing mode survive.
 */
#include "AlertIcon.h"

#include <algorithm>
#include <cmath>

#include <View.h>

namespace BPrivate {

namespace {

void
FillOctagon(BView* view, BRect frame)
{
	// The cut is the height of the slanted corners: a frame 31 wide gives 8, so the first row is
	// inset by 8 on both sides, the next by 7, and rows 8 or more from top and bottom are full
	// width.
	float cut = std::floor(frame.Width() * 0.29f);
	for (float y = frame.top; y <= frame.bottom; y++) {
		float fromEdge = std::min(y - frame.top, frame.bottom - y);
		float inset = std::max(0.0f, cut - fromEdge);
		view->FillRect(BRect(frame.left + inset, y, frame.right - inset, y));
	}
}

}	// namespace


void
DrawAlertIcon(BView* view, BRect frame, alert_type type)
{
	if (type == B_EMPTY_ALERT)
		return;
	view->PushState();
	view->SetDrawingMode(B_OP_COPY);
	float cx = std::floor((frame.left + frame.right) / 2);
	float cy = std::floor((frame.top + frame.bottom) / 2);
	switch (type) {
		case B_STOP_ALERT:
			view->SetHighColor(200, 24, 24);
			FillOctagon(view, frame);
			view->SetHighColor(255, 255, 255);
			view->FillRect(BRect(frame.left + 7, cy - 2, frame.right - 7, cy + 2));
			break;
		case B_WARNING_ALERT:
			view->SetHighColor(250, 200, 20);
			view->FillTriangle(BPoint(cx, frame.top), BPoint(frame.left, frame.bottom),
				BPoint(frame.right, frame.bottom));
			view->SetHighColor(0, 0, 0);
			view->FillRect(BRect(cx - 1, frame.top + 10, cx + 1, frame.bottom - 9));
			view->FillRect(BRect(cx - 1, frame.bottom - 6, cx + 1, frame.bottom - 4));
			break;
		case B_INFO_ALERT:
			view->SetHighColor(40, 90, 200);
			view->FillEllipse(frame);
			view->SetHighColor(255, 255, 255);
			view->FillRect(BRect(cx - 2, frame.top + 6, cx + 1, frame.top + 9));
			view->FillRect(BRect(cx - 2, frame.top + 13, cx + 1, frame.bottom - 6));
			break;
		case B_IDEA_ALERT:
			view->SetHighColor(250, 220, 60);
			view->FillEllipse(frame);
			view->SetHighColor(255, 255, 255);
			view->FillRect(BRect(cx - 1, frame.top + 6, cx + 1, frame.bottom - 6));
			break;
		case B_EMPTY_ALERT:
			break;
	}
	view->PopState();
}

}	// namespace BPrivate
