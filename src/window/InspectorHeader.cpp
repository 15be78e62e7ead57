/*
 * Draws a stack of text lines in a view and repaints when they are replaced. HeightFor and Draw
 * share the margin and line height, so a frame sized by HeightFor fits its lines; SetLines does
 * not resize the view.
 */
#include "InspectorHeader.h"

#include <cmath>

namespace {

constexpr float kMargin = 4;


float
LineHeight()
{
	font_height height;
	be_plain_font->GetHeight(&height);
	return std::ceil(height.ascent + height.descent + height.leading) + 1;
}

}	// namespace


InspectorHeader::InspectorHeader(BRect frame, std::vector<BString> lines)
	:
	BView(frame, "InspectorHeader", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, B_WILL_DRAW),
	fLines(std::move(lines))
{
	SetViewColor(216, 216, 216);
}


float
InspectorHeader::HeightFor(size_t lines)
{
	return static_cast<float>(lines) * LineHeight() + 2 * kMargin;
}


void
InspectorHeader::Draw(BRect)
{
	font_height height;
	GetFontHeight(&height);
	float lineHeight = LineHeight();
	SetHighColor(0, 0, 0);
	SetLowColor(ViewColor());
	for (size_t i = 0; i < fLines.size(); i++) {
		// DrawString places text by its baseline, so the first line sits one ascent below the
		// margin.
		float baseline = kMargin + static_cast<float>(i) * lineHeight + std::ceil(height.ascent);
		DrawString(fLines[i].String(), BPoint(kMargin, baseline));
	}
}


void
InspectorHeader::SetLines(std::vector<BString> lines)
{
	fLines = std::move(lines);
	Invalidate();
}
