/*
 * Draws one row of the panel's list, either an entry's name or an error text that stands in for a
 * listing. The constructors fix the text, Update measures it and DrawItem paints it.
 */
#include "PanelItem.h"

#include <cmath>
#include <utility>

#include <FilePanel.h>
#include <Font.h>
#include <InterfaceDefs.h>
#include <View.h>

namespace BPrivate {

namespace {

const float kTextInset = 6;

}	// namespace


PanelItem::PanelItem(PanelEntry entry, bool allowed)
	:
	fEntry(std::move(entry)),
	fAllowed(allowed)
{
	// The mark is added to the drawn text only: a directory "docs" reads "docs/", while
	// Entry().name stays "docs" for paths and selection.
	fText = fEntry.name.c_str();
	if (fEntry.flavor == B_DIRECTORY_NODE)
		fText << "/";
	else if (fEntry.flavor == B_SYMLINK_NODE)
		fText << "@";
}


PanelItem::PanelItem(const char* error)
	:
	fText(error),
	fError(true)
{
	SetEnabled(false);
}


PanelItem::~PanelItem() = default;


void
PanelItem::DrawItem(BView* owner, BRect frame, bool complete)
{
	bool selected = IsSelected() && !fError;
	rgb_color background = owner->ViewColor();
	if (selected)
		background = ui_color(B_LIST_SELECTED_BACKGROUND_COLOR);
	// An unselected row is filled only on a complete redraw; otherwise the text goes over what is
	// already there.
	if (selected || complete) {
		owner->SetDrawingMode(B_OP_COPY);
		owner->SetHighColor(background);
		owner->FillRect(frame);
	}

	rgb_color text = ui_color(selected ? B_LIST_SELECTED_ITEM_TEXT_COLOR
		: B_LIST_ITEM_TEXT_COLOR);
	if (fError)
		text = ui_color(B_FAILURE_COLOR);
	else if (!fAllowed && !fEntry.enterable)
		text = tint_color(background, B_DISABLED_LABEL_TINT);

	font_height height;
	owner->GetFontHeight(&height);
	// Centres the text: top 0, height 20, ascent 12 and descent 4 give (20 + 12 - 4) / 2 + 1 = 15.
	float baseline = std::floor(frame.top
		+ (frame.Height() + height.ascent - height.descent) / 2 + 1);
	owner->SetDrawingMode(B_OP_OVER);
	owner->SetHighColor(text);
	owner->DrawString(fText.String(), BPoint(frame.left + kTextInset, baseline));
}


void
PanelItem::Update(BView* owner, const BFont* font)
{
	BListItem::Update(owner, font);
	float width = font != nullptr ? font->StringWidth(fText.String())
		: owner != nullptr ? owner->StringWidth(fText.String()) : 0;
	SetWidth(std::ceil(width + 2 * kTextInset));
}

}	// namespace BPrivate
