/*
 * Builds a pop-up choice from a label, a one-title BMenuBar and a painted arrow, keeping the title
 * equal to the marked item's label. A choice from the open menu arrives in MessageReceived,
 * because the items are targeted at the field on attachment, and is then posted on to the window.
 * Arrow keys go through Select instead, which moves the mark and sends no message. Both ways end
 * in _ShowMarked, which reads the mark from the menu, so the field keeps no copy of the choice.
 */
#include <MenuField.h>

#include <algorithm>
#include <cmath>

#include <InterfaceDefs.h>
#include <Menu.h>
#include <MenuBar.h>
#include <MenuItem.h>
#include <Message.h>
#include <Window.h>

namespace {

const float kLabelGap = 5;
// Room around the title for the focus mark, and on its right for the
// mark that says it pops up.
const float kFocusInset = 2;
const float kArrowRoom = 14;

}	// namespace


BMenuField::BMenuField(BRect frame, const char* name, const char* label, BMenu* menu,
	uint32 resizingMode, uint32 flags)
	:
	BView(frame, name, resizingMode, flags),
	fLabel(label != nullptr ? label : ""),
	fMenu(menu)
{
	SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
	SetLowColor(ViewColor());
	// A label 41.3 wide gives 46.3 with the gap, rounded up to 47. Without a label the field
	// starts at 0.
	fDivider = fLabel.Length() > 0 ? std::ceil(StringWidth(fLabel.String()) + kLabelGap) : 0;
	fMenu->SetRadioMode(true);

	BRect bounds = Bounds();
	// With the divider at 47 and bounds of 199 by 23, the bar spans 49 to 183 and 2 to 21. The max
	// keeps its right edge from falling left of its left edge in a narrow field.
	BRect barFrame(fDivider + kFocusInset, kFocusInset,
		std::max(fDivider + kFocusInset, bounds.right - kFocusInset - kArrowRoom),
		bounds.bottom - kFocusInset);
	// The last argument turns off resizing to fit; otherwise the bar would stretch to the field's
	// width on attachment and cover the arrow.
	fBar = new BMenuBar(barFrame, "_menu_bar_", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP,
		B_ITEMS_IN_ROW, false);
	fBar->AddItem(fMenu);
	AddChild(fBar);
}


BMenuField::~BMenuField() = default;


void
BMenuField::AttachedToWindow()
{
	// Chosen items come here first, so that the title follows; their
	// messages then go on to the window.
	for (int32 i = 0; BMenuItem* item = fMenu->ItemAt(i); i++)
		item->SetTarget(this);
	_ShowMarked();
}


void
BMenuField::Draw(BRect)
{
	BRect bounds = Bounds();
	font_height height;
	GetFontHeight(&height);
	if (fLabel.Length() > 0) {
		// Centres the text by its ascent and descent: for height 20, ascent 10 and descent 3 the
		// baseline is floor(13.5 + 1) = 14.
		float baseline = std::floor(bounds.top + (bounds.Height() + height.ascent
			- height.descent) / 2 + 1);
		SetDrawingMode(B_OP_OVER);
		SetHighColor(ui_color(B_CONTROL_TEXT_COLOR));
		DrawString(fLabel.String(), BPoint(bounds.left, baseline));
		SetDrawingMode(B_OP_COPY);
	}
	BRect field(fDivider, bounds.top, bounds.right, bounds.bottom);
	SetHighColor(ui_color(B_MENU_BACKGROUND_COLOR));
	// Just the strip behind the arrow is filled here; the bar, a child view, draws the title area
	// itself.
	FillRect(BRect(field.right - kArrowRoom - kFocusInset + 1, field.top + kFocusInset,
		field.right - kFocusInset, field.bottom - kFocusInset));
	const float middle = std::floor((field.top + field.bottom) / 2);
	const float arrowLeft = field.right - kArrowRoom + 1;
	SetHighColor(ui_color(B_CONTROL_TEXT_COLOR));
	FillTriangle(BPoint(arrowLeft, middle - 2), BPoint(arrowLeft + 6, middle - 2),
		BPoint(arrowLeft + 3, middle + 1));
	const bool focusShown = IsFocus() && Window() != nullptr && Window()->IsActive();
	SetHighColor(focusShown ? ui_color(B_KEYBOARD_NAVIGATION_COLOR)
		: ui_color(B_CONTROL_BORDER_COLOR));
	StrokeRect(field);
}


void
BMenuField::SetDivider(float position)
{
	fDivider = std::max(0.0f, position);
	BRect bounds = Bounds();
	fBar->MoveTo(fDivider + kFocusInset, kFocusInset);
	// The bar's right edge stays where it was, before the arrow, so moving the divider right
	// narrows the bar, down to 0 at least.
	fBar->ResizeTo(std::max(0.0f, bounds.right - kFocusInset - kArrowRoom
		- fBar->Frame().left), fBar->Frame().Height());
	Invalidate();
}


void
BMenuField::Select(BMenuItem* item)
{
	if (item == nullptr || fMenu->IndexOf(item) < 0)
		return;
	item->SetMarked(true);
	_ShowMarked();
}


void
BMenuField::_ShowMarked()
{
	BMenuItem* marked = fMenu->FindMarked();
	// The title is item 0 of the bar, added in the constructor. With nothing marked it becomes
	// blank.
	if (BMenuItem* title = fBar->ItemAt(0); title != nullptr)
		title->SetLabel(marked != nullptr ? marked->Label() : "");
	fBar->Invalidate();
}


void
BMenuField::KeyDown(const char* bytes, int32 numBytes)
{
	if (numBytes != 1) {
		BView::KeyDown(bytes, numBytes);
		return;
	}
	const int32 count = fMenu->CountItems();
	int32 index = fMenu->FindMarkedIndex();
	int32 step = 0;
	switch (bytes[0]) {
		case B_UP_ARROW:
			step = -1;
			break;
		case B_DOWN_ARROW:
			step = 1;
			break;
		case B_HOME:
			// Home and End start just outside the list so that the loop's first step lands on an
			// end: with 5 items, Home tries 0 first and End tries 4.
			index = -1;
			step = 1;
			break;
		case B_END:
			index = count;
			step = -1;
			break;
		case B_SPACE:
			fBar->StartMenuBar(0, true, true);
			return;
		default:
			BView::KeyDown(bytes, numBytes);
			return;
	}
	// The search does not wrap: when no item further on qualifies, the mark stays where it is.
	for (int32 i = index + step; i >= 0 && i < count; i += step) {
		BMenuItem* item = fMenu->ItemAt(i);
		// Items without a message are passed over, as Invoke would refuse them too.
		if (item != nullptr && item->IsEnabled() && item->Message() != nullptr) {
			Select(item);
			return;
		}
	}
}


void
BMenuField::MouseDown(BPoint where)
{
	// The label and the arrow open the menu as the title does.
	MakeFocus(true);
	// A press inside the bar's frame is left to the bar; starting the menu here as well would
	// toggle it.
	if (!fBar->Frame().Contains(where))
		fBar->StartMenuBar(0, true, true);
}


void
BMenuField::MakeFocus(bool focus)
{
	BView::MakeFocus(focus);
	// The border colour in Draw depends on the focus, so a change of focus needs a redraw.
	Invalidate();
}


void
BMenuField::MessageReceived(BMessage* message)
{
	void* source = nullptr;
	// Invoke adds the item as "source", which is how a choice is told from other messages.
	// Anything not naming an item of this menu goes to BView.
	if (message->FindPointer("source", &source) != B_OK
		|| fMenu->IndexOf(static_cast<BMenuItem*>(source)) < 0) {
		BView::MessageReceived(message);
		return;
	}
	// Invoke has marked the item before sending, so the title is already right when the window
	// gets the message.
	_ShowMarked();
	Window()->PostMessage(message);
}
