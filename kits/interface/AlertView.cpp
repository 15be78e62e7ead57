/*
 * Shows an alert's text, with an icon beside it unless the type is empty. WrapText breaks a text
 * into lines for a given font and width; the constructor takes finished lines, and Draw paints
 * them without wrapping again. The lines must therefore be wrapped for the font the view draws
 * with.
 */
#include "AlertView.h"

#include <cmath>
#include <cstring>

#include <Font.h>

#include "AlertIcon.h"

namespace BPrivate {

namespace {

// The icon stands in a darker stripe this wide.
const float kStripeWidth = 30;

// Bytes of the UTF-8 character that starts at text.
int32
CharLength(const char* text)
{
	uint8 lead = static_cast<uint8>(text[0]);
	int32 length = lead < 0x80 ? 1 : lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 1;
	// Stops at the first byte that is not a continuation byte, so a sequence cut short counts what
	// is there and the scan does not run past a terminating null.
	for (int32 i = 1; i < length; i++) {
		if ((static_cast<uint8>(text[i]) & 0xc0) != 0x80)
			return i;
	}
	return length;
}


void
WrapLine(const BFont& font, const char* line, int32 length, float width,
	std::vector<BString>* lines)
{
	int32 start = 0;
	while (start < length) {
		// The longest run of whole words that fits; a lone word that does
		// not fit is cut where it stops fitting.
		int32 end = start;
		int32 lastBreak = -1;
		while (end < length) {
			int32 next = end + CharLength(line + end);
			if (next > length)
				next = length;
			// The test on end lets a line take its first character even when that is wider than
			// width; otherwise start would not advance and the loop would not finish.
			if (font.StringWidth(line + start, next - start) > width && end > start)
				break;
			if (line[end] == ' ')
				lastBreak = end;
			end = next;
		}
		// In "one two", if "one tw" is too wide, end is 5 and lastBreak 3: the line becomes "one",
		// and the next starts at the t because the space is skipped below.
		if (end < length && lastBreak > start)
			end = lastBreak;
		lines->push_back(BString(line + start, end - start));
		start = end;
		while (start < length && line[start] == ' ')
			start++;
	}
}

}	// namespace


AlertView::AlertView(BRect frame, alert_type type, std::vector<BString> lines)
	:
	BView(frame, "_alert_text_", B_FOLLOW_ALL_SIDES, B_WILL_DRAW),
	fType(type),
	fLines(std::move(lines))
{
	SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
}


float
AlertView::TextLeft(alert_type type)
{
	return type == B_EMPTY_ALERT ? kMargin : kStripeWidth + kAlertIconSize / 2 + kMargin;
}


float
AlertView::LineHeight(const BFont& font)
{
	font_height height;
	font.GetHeight(&height);
	return std::ceil(height.ascent + height.descent + height.leading);
}


std::vector<BString>
AlertView::WrapText(const BFont& font, const char* text, float width)
{
	std::vector<BString> lines;
	if (text == nullptr)
		return lines;
	const char* start = text;
	while (true) {
		const char* end = std::strchr(start, '\n');
		int32 length = static_cast<int32>(end != nullptr ? end - start : std::strlen(start));
		// An empty line still takes its place: "a\n\nb" gives three lines, and an empty text gives
		// one.
		if (length == 0)
			lines.push_back(BString());
		else
			WrapLine(font, start, length, width, &lines);
		if (end == nullptr)
			break;
		start = end + 1;
	}
	return lines;
}


void
AlertView::Draw(BRect)
{
	if (fType != B_EMPTY_ALERT) {
		BRect stripe = Bounds();
		stripe.right = stripe.left + kStripeWidth - 1;
		SetHighColor(tint_color(ViewColor(), B_DARKEN_1_TINT));
		FillRect(stripe);
		// The icon is centred on the stripe's right edge, half in it and half on the panel.
		BRect icon(kStripeWidth - kAlertIconSize / 2, kMargin,
			kStripeWidth + kAlertIconSize / 2 - 1, kMargin + kAlertIconSize - 1);
		DrawAlertIcon(this, icon, fType);
	}

	BFont font;
	GetFont(&font);
	font_height height;
	font.GetHeight(&height);
	float lineHeight = LineHeight(font);
	float x = TextLeft(fType);
	float y = kMargin + std::ceil(height.ascent);
	SetDrawingMode(B_OP_OVER);
	SetHighColor(ui_color(B_PANEL_TEXT_COLOR));
	for (const BString& line : fLines) {
		DrawString(line.String(), BPoint(x, y));
		y += lineHeight;
	}
}

}	// namespace BPrivate
