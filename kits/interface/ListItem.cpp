#include <ListItem.h>

#include <cmath>

#include <Font.h>
#include <View.h>

BListItem::BListItem(uint32 outlineLevel, bool expanded)
	:
	fOutlineLevel(outlineLevel),
	fExpanded(expanded)
{
}


BListItem::~BListItem() = default;


void
BListItem::Update(BView* owner, const BFont* font)
{
	// A line of the font plus a little air, in whole units so that rows
	// stack on pixel boundaries.
	font_height height = {0, 0, 0};
	if (font != nullptr)
		font->GetHeight(&height);
	else if (owner != nullptr)
		owner->GetFontHeight(&height);
	SetHeight(std::ceil(height.ascent + height.descent + height.leading) + 2);
	if (owner != nullptr)
		SetWidth(owner->Bounds().Width());
}
