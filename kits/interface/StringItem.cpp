/*
 * Draws one line of text as a list row, indented by its outline level, and measures the row's
 * width in Update with the same inset and indent that DrawItem uses.
 */
#include <StringItem.h>

#include <cmath>

#include <Font.h>
#include <View.h>

namespace {

// Text starts this far from the row's left edge, plus the outline indent.
const float kTextInset = 4;
const float kOutlineIndent = 10;

}	// namespace


BStringItem::BStringItem(const char* text, uint32 outlineLevel, bool expanded)
	:
	BListItem(outlineLevel, expanded),
	fText(text)
{
}


BStringItem::~BStringItem() = default;


void
BStringItem::DrawItem(BView* owner, BRect frame, bool complete)
{
	rgb_color background = owner->ViewColor();
	if (IsSelected())
		background = ui_color(B_LIST_SELECTED_BACKGROUND_COLOR);
	// An unselected row is not cleared unless complete is set; its text then goes over what is
	// already there.
	if (IsSelected() || complete) {
		owner->SetDrawingMode(B_OP_COPY);
		owner->SetHighColor(background);
		owner->FillRect(frame);
	}

	font_height height;
	owner->GetFontHeight(&height);
	// Centres the text: top 0, height 20, ascent 10 and descent 3 give 14.5, so 14.
	float baseline = std::floor(frame.top
		+ (frame.Height() + height.ascent - height.descent) / 2 + 1);
	rgb_color text = ui_color(IsSelected() ? B_LIST_SELECTED_ITEM_TEXT_COLOR
		: B_LIST_ITEM_TEXT_COLOR);
	if (!IsEnabled())
		text = tint_color(background, B_DISABLED_LABEL_TINT);
	owner->SetDrawingMode(B_OP_OVER);
	owner->SetHighColor(text);
	owner->DrawString(fText.String(),
		BPoint(frame.left + kTextInset + kOutlineIndent * OutlineLevel(), baseline));
}


void
BStringItem::Update(BView* owner, const BFont* font)
{
	BListItem::Update(owner, font);
	float width = font != nullptr ? font->StringWidth(fText.String())
		: owner != nullptr ? owner->StringWidth(fText.String()) : 0;
	// Text 50.3 wide at level 2 gives 50.3 + 8 + 20, rounded up to 79.
	SetWidth(std::ceil(width + 2 * kTextInset + kOutlineIndent * OutlineLevel()));
}


void
BStringItem::SetText(const char* text)
{
	fText = text;
}
