/*
 * Shows a line between groups of menu items, upright in a row and level in other layouts, and
 * keeps its enabled state fixed from construction on.
 */
#include <SeparatorItem.h>

#include <cmath>

#include <View.h>

BSeparatorItem::BSeparatorItem()
	:
	BMenuItem("", nullptr)
{
	// Names the base class because this class's own SetEnabled does nothing.
	BMenuItem::SetEnabled(false);
}


BSeparatorItem::~BSeparatorItem() = default;


void
BSeparatorItem::SetEnabled(bool)
{
}


void
BSeparatorItem::GetContentSize(menu_layout layout, float* width, float* height) const
{
	*width = layout == B_ITEMS_IN_ROW ? 9 : 20;
	*height = layout == B_ITEMS_IN_ROW ? 1 : 9;
}


void
BSeparatorItem::DrawItem(BView* view, BRect frame, bool, menu_layout layout) const
{
	rgb_color background = ui_color(B_MENU_BACKGROUND_COLOR);
	view->SetDrawingMode(B_OP_COPY);
	view->SetHighColor(background);
	view->FillRect(frame);
	view->SetHighColor(tint_color(background, B_DARKEN_2_TINT));
	if (layout == B_ITEMS_IN_ROW) {
		// Rounded down to a whole unit: a frame from 0 to 9 puts the line at 4.
		float x = std::floor((frame.left + frame.right) / 2);
		view->StrokeLine(BPoint(x, frame.top + 2), BPoint(x, frame.bottom - 2));
	} else {
		float y = std::floor((frame.top + frame.bottom) / 2);
		view->StrokeLine(BPoint(frame.left + 4, y), BPoint(frame.right - 4, y));
	}
}
