/*
 * Paints one line of text over the panel background; SetText keeps its own copy and invalidates
 * the view only when the text differs.
 */
#include "NoteView.h"

#include <cmath>

#include <InterfaceDefs.h>

namespace {

constexpr rgb_color kProblemColor = {200, 0, 0, 255};

}	// namespace


NoteView::NoteView(BRect frame, const char* name, Style style, const char* text)
	:
	BView(frame, name, B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, B_WILL_DRAW),
	fStyle(style),
	fText(text)
{
	SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
	SetLowColor(ViewColor());
}


void
NoteView::SetText(const char* text)
{
	BString newText(text);
	if (newText == fText)
		return;
	fText = newText;
	Invalidate();
}


void
NoteView::Draw(BRect)
{
	BRect bounds = Bounds();
	SetHighColor(ViewColor());
	FillRect(bounds);
	if (fText.Length() == 0)
		return;
	font_height height;
	GetFontHeight(&height);
	// Centres the glyphs vertically: with top 0, height 19, ascent 12 and descent 3 the baseline
	// is floor(0 + 28 / 2 + 1) = 15.
	float baseline = std::floor(bounds.top + (bounds.Height() + height.ascent - height.descent)
		/ 2 + 1);
	SetDrawingMode(B_OP_OVER);
	SetHighColor(fStyle == Style::Problem ? kProblemColor : ui_color(B_CONTROL_TEXT_COLOR));
	DrawString(fText.String(), BPoint(bounds.left, baseline));
	SetDrawingMode(B_OP_COPY);
}
