#include <ListItem.h>

#include <cmath>

#include <Font.h>
#include <View.h>
#include <ServerDoor.h>

namespace {

// The line of the font a list's rows were last sized with, per thread: a
// list sizes every row with its one font, so the font's metrics are looked
// up once, not once a row. The same font at the same scale has the same
// metrics for the life of the process.
struct LastHeight {
	BFont font;
	float scale = 0;
	font_height height = {0, 0, 0};
	bool known = false;
};

thread_local LastHeight sLast;


font_height
HeightOf(const BFont& font)
{
	float scale = kserver::WindowServer::Default().Scale();
	if (!sLast.known || sLast.scale != scale || sLast.font != font) {
		font.GetHeight(&sLast.height);
		sLast.font = font;
		sLast.scale = scale;
		sLast.known = true;
	}
	return sLast.height;
}

}	// namespace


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
		height = HeightOf(*font);
	else if (owner != nullptr)
		owner->GetFontHeight(&height);
	SetHeight(std::ceil(height.ascent + height.descent + height.leading) + 2);
	if (owner != nullptr)
		SetWidth(owner->Bounds().Width());
}
