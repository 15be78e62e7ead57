/*
 * Draws an InspectorContent as scrollable, selectable lines and turns clicks and keys into caret
 * moves. SetContent lays everything out: font, line height, width and scroll bars, with the caret
 * back at the start. Events then find a Position, through _PositionAt or the offset steppers, and
 * hand it to _MoveCaret, which updates caret and anchor, scrolls and redraws. The selection is
 * what lies between fAnchor and fCaret in either order, so Draw and SelectedText sort the two
 * first. Drawing and measuring both go through Displayed, which keeps x positions and byte offsets
 * in step.
 */
#include "InspectorView.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include <AppDefs.h>
#include <Message.h>
#include <ScrollBar.h>
#include <ScrollView.h>
#include <Window.h>

namespace {

constexpr float kMargin = 4;
constexpr float kSwatch = 12;
constexpr rgb_color kSelection = {180, 200, 240, 255};
// Lines measured for the horizontal extent: the longest in bytes, so that
// a long value costs the same to open as a short one.
constexpr size_t kMeasuredLines = 64;


bool
IsContinuation(char byte)
{
	return (static_cast<uint8>(byte) & 0xC0) == 0x80;
}


// The font engine knows no tab stops; a tab shows as a space.
std::string
Displayed(std::string_view line, size_t length)
{
	// A tab and a space are one byte each, so an offset into the line is the same offset into
	// shown.
	std::string shown(line.substr(0, length));
	std::replace(shown.begin(), shown.end(), '\t', ' ');
	return shown;
}

}	// namespace


InspectorView::InspectorView(BRect frame)
	:
	BView(frame, "InspectorValue", B_FOLLOW_ALL_SIDES,
		B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE)
{
}


void
InspectorView::AttachedToWindow()
{
	BView::AttachedToWindow();
	// Lays out again, now with a window, any content set earlier. It moves out through the
	// parameter and back into fContent, and caret and selection return to the start.
	SetContent(std::move(fContent));
}


void
InspectorView::SetContent(InspectorContent content)
{
	fContent = std::move(content);
	SetFont(fContent.fixedFont ? be_fixed_font : be_plain_font);
	font_height height;
	GetFontHeight(&height);
	fAscent = std::ceil(height.ascent);
	// Whole pixels keep the lines from overlapping by rounding, and the + 1 keeps the height above
	// zero, as other methods divide by it.
	fLineHeight = std::ceil(height.ascent + height.descent + height.leading) + 1;
	// Old positions could lie beyond the new content, and _XOf looks up its line without a check.
	fAnchor = fCaret = Position();
	_MeasureWidth();
	ScrollTo(0, 0);
	_FixupScrollBars();
	Invalidate();
}


void
InspectorView::_MeasureWidth()
{
	const InspectorContent& lines = fContent;
	float widest = 0;
	if (lines.fixedFont) {
		// In the fixed font the longest line is the widest; a dump knows it
		// without writing its lines.
		std::string_view line = lines.Line(lines.LongestLine());
		widest = StringWidth(Displayed(line, line.size()).c_str());
	} else {
		// Sorts indices only as far as the longest 64, by bytes; with 64 lines or fewer every line
		// is measured, with more the width rests on those 64.
		std::vector<size_t> order(lines.CountLines());
		std::iota(order.begin(), order.end(), 0);
		size_t measured = std::min(kMeasuredLines, order.size());
		std::partial_sort(order.begin(), order.begin() + static_cast<ptrdiff_t>(measured),
			order.end(), [&lines](size_t a, size_t b) {
				return lines.Line(a).size() > lines.Line(b).size();
			});
		for (size_t i = 0; i < measured; i++) {
			std::string_view line = lines.Line(order[i]);
			widest = std::max(widest, StringWidth(Displayed(line, line.size()).c_str()));
		}
	}
	fWidth = _TextLeft() + widest + kMargin;
}


float
InspectorView::ContentHeight() const
{
	return static_cast<float>(fContent.CountLines()) * fLineHeight + 2 * kMargin;
}


float
InspectorView::_TextLeft() const
{
	return kMargin + (fContent.swatches.empty() ? 0 : kSwatch + kMargin);
}


void
InspectorView::Draw(BRect updateRect)
{
	const auto count = static_cast<int32>(fContent.CountLines());
	int32 first = std::max<int32>(0,
		static_cast<int32>(std::floor((updateRect.top - kMargin) / fLineHeight)));
	int32 last = std::min<int32>(count - 1,
		static_cast<int32>(std::floor((updateRect.bottom - kMargin) / fLineHeight)));
	Position from = std::min(fAnchor, fCaret);
	Position to = std::max(fAnchor, fCaret);
	float left = _TextLeft();

	for (int32 i = first; i <= last; i++) {
		std::string_view line = fContent.Line(static_cast<size_t>(i));
		float top = kMargin + static_cast<float>(i) * fLineHeight;
		if (HasSelection() && i >= from.line && i <= to.line) {
			float start = i == from.line ? _XOf(from) : left;
			// A line selected past its end is filled a margin further, so that an empty line
			// inside the selection still shows.
			float end = i == to.line ? _XOf(to) : left + StringWidth(
				Displayed(line, line.size()).c_str()) + kMargin;
			SetHighColor(kSelection);
			FillRect(BRect(start, top, std::max(start, end - 1), top + fLineHeight - 1));
		}
		if (!fContent.swatches.empty()) {
			rgb_color colour = fContent.swatches[static_cast<size_t>(i)];
			colour.alpha = 255;
			BRect swatch(kMargin, top + 1, kMargin + kSwatch - 1, top + fLineHeight - 2);
			SetHighColor(colour);
			FillRect(swatch);
			SetHighColor(0, 0, 0);
			StrokeRect(swatch);
		}
		SetHighColor(0, 0, 0);
		SetLowColor(ViewColor());
		// B_OP_OVER leaves the selection fill visible around the glyphs; the mode goes back to
		// B_OP_COPY for the next line's fills.
		SetDrawingMode(B_OP_OVER);
		DrawString(Displayed(line, line.size()).c_str(), BPoint(left, top + fAscent));
		SetDrawingMode(B_OP_COPY);
	}
	if (IsFocus() && fCaret.line >= first && fCaret.line <= last) {
		float x = _XOf(fCaret);
		float top = kMargin + static_cast<float>(fCaret.line) * fLineHeight;
		SetHighColor(0, 0, 0);
		StrokeLine(BPoint(x, top), BPoint(x, top + fLineHeight - 2));
	}
}


float
InspectorView::_XOf(Position position) const
{
	std::string_view line = fContent.Line(static_cast<size_t>(position.line));
	return _TextLeft() + StringWidth(Displayed(line,
		static_cast<size_t>(position.offset)).c_str());
}


InspectorView::Position
InspectorView::_PositionAt(BPoint where) const
{
	const auto count = static_cast<int32>(fContent.CountLines());
	Position position;
	position.line = std::clamp(
		static_cast<int32>(std::floor((where.y - kMargin) / fLineHeight)), 0, count - 1);
	std::string_view line = fContent.Line(static_cast<size_t>(position.line));
	float x = where.x - _TextLeft();
	// The first boundary past the middle of its character, by bisection:
	// measuring costs what the line is long, and long lines are common.
	int32 low = 0;
	auto high = static_cast<int32>(line.size());
	// low and high stay at character starts with the answer between them. With characters 10 wide,
	// x = 14 in "abc" tries offset 1 (middle 15, so high = 1), then 0 (middle 5, so low = 1), and
	// returns 1, the gap before b. Going on from next, not from middle + 1, keeps a multi-byte
	// character whole.
	while (low < high) {
		int32 middle = low + (high - low) / 2;
		while (middle > low && IsContinuation(line[static_cast<size_t>(middle)]))
			middle--;
		int32 next = _NextOffset(position.line, middle);
		float midX = (StringWidth(Displayed(line, static_cast<size_t>(middle)).c_str())
			+ StringWidth(Displayed(line, static_cast<size_t>(next)).c_str())) / 2;
		if (midX < x)
			low = next;
		else
			high = middle;
	}
	position.offset = low;
	return position;
}


// Steps over a whole character, such as from 0 to 2 over a two-byte one, and stops at the line's
// end; crossing to another line is left to KeyDown.
int32
InspectorView::_NextOffset(int32 line, int32 offset) const
{
	std::string_view text = fContent.Line(static_cast<size_t>(line));
	auto size = static_cast<int32>(text.size());
	if (offset >= size)
		return size;
	offset++;
	while (offset < size && IsContinuation(text[static_cast<size_t>(offset)]))
		offset++;
	return offset;
}


int32
InspectorView::_PreviousOffset(int32 line, int32 offset) const
{
	std::string_view text = fContent.Line(static_cast<size_t>(line));
	if (offset <= 0)
		return 0;
	offset--;
	while (offset > 0 && IsContinuation(text[static_cast<size_t>(offset)]))
		offset--;
	return offset;
}


// Takes the two ends in either order and pulls both into the text. from becomes the anchor, so a
// later Shift move extends from there. The line is clamped first, as the offset's limit depends on
// it.
void
InspectorView::Select(Position from, Position to)
{
	auto clampPosition = [this](Position position) {
		const auto count = static_cast<int32>(fContent.CountLines());
		position.line = std::clamp(position.line, 0, count - 1);
		std::string_view line = fContent.Line(static_cast<size_t>(position.line));
		position.offset = std::clamp(position.offset, 0, static_cast<int32>(line.size()));
		while (position.offset > 0
			&& IsContinuation(line[static_cast<size_t>(position.offset)]))
			position.offset--;
		return position;
	};
	fAnchor = clampPosition(from);
	fCaret = clampPosition(to);
	Invalidate();
}


std::string
InspectorView::SelectedText() const
{
	Position from = std::min(fAnchor, fCaret);
	Position to = std::max(fAnchor, fCaret);
	std::string text;
	for (int32 i = from.line; i <= to.line && HasSelection(); i++) {
		std::string_view line = fContent.Line(static_cast<size_t>(i));
		size_t start = i == from.line ? static_cast<size_t>(from.offset) : 0;
		size_t end = i == to.line ? static_cast<size_t>(to.offset) : line.size();
		if (i > from.line)
			text += '\n';
		text.append(line, start, end - start);
	}
	return text;
}


std::string
InspectorView::CopyText() const
{
	return HasSelection() ? SelectedText() : fContent.Joined();
}


void
InspectorView::_MoveCaret(Position to, bool extend)
{
	fCaret = to;
	if (!extend)
		fAnchor = to;
	_ScrollToCaret();
	Invalidate();
}


void
InspectorView::MouseDown(BPoint where)
{
	MakeFocus(true);
	BMessage* message = Window() != nullptr ? Window()->CurrentMessage() : nullptr;
	uint32 mods = message != nullptr ? static_cast<uint32>(message->GetInt32("modifiers", 0)) : 0;
	_MoveCaret(_PositionAt(where), (mods & B_SHIFT_KEY) != 0);
	fTracking = true;
	// Keeps pointer events coming until the button is released, even outside the view, so that the
	// drag and MouseUp are seen.
	SetMouseEventMask(B_POINTER_EVENTS, B_LOCK_WINDOW_FOCUS);
}


void
InspectorView::MouseMoved(BPoint where, uint32, const BMessage*)
{
	if (!fTracking)
		return;
	Position position = _PositionAt(where);
	if (position != fCaret)
		_MoveCaret(position, true);
}


void
InspectorView::MouseUp(BPoint where)
{
	// The last point counts too, and must be applied before fTracking is cleared, as MouseMoved
	// ignores it afterwards.
	if (fTracking)
		MouseMoved(where, B_INSIDE_VIEW, nullptr);
	fTracking = false;
}


void
InspectorView::KeyDown(const char* bytes, int32 numBytes)
{
	BMessage* message = Window() != nullptr ? Window()->CurrentMessage() : nullptr;
	uint32 mods = message != nullptr ? static_cast<uint32>(message->GetInt32("modifiers", 0)) : 0;
	bool extend = (mods & B_SHIFT_KEY) != 0;
	if (numBytes != 1) {
		BView::KeyDown(bytes, numBytes);
		return;
	}
	const auto count = static_cast<int32>(fContent.CountLines());
	Position to = fCaret;
	auto lineSize = [this](int32 line) {
		return static_cast<int32>(fContent.Line(static_cast<size_t>(line)).size());
	};
	switch (bytes[0]) {
		case B_LEFT_ARROW:
			if (to.offset > 0)
				to.offset = _PreviousOffset(to.line, to.offset);
			else if (to.line > 0)
				to = {to.line - 1, lineSize(to.line - 1)};
			break;
		case B_RIGHT_ARROW:
			if (to.offset < lineSize(to.line))
				to.offset = _NextOffset(to.line, to.offset);
			else if (to.line + 1 < count)
				to = {to.line + 1, 0};
			break;
		case B_UP_ARROW:
		case B_DOWN_ARROW:
		case B_PAGE_UP:
		case B_PAGE_DOWN:
		{
			// One line less than fits, so a page keeps a line of context, and at least 1 so that a
			// low view still moves.
			int32 page = std::max<int32>(1,
				static_cast<int32>(Bounds().Height() / fLineHeight) - 1);
			int32 step = bytes[0] == B_UP_ARROW ? -1 : bytes[0] == B_DOWN_ARROW ? 1
				: bytes[0] == B_PAGE_UP ? -page : page;
			// Keeps the caret's place across the line, at a character's start.
			float x = _XOf(fCaret);
			to.line = std::clamp(to.line + step, 0, count - 1);
			// Aims at the middle of the target line, so rounding cannot pick its neighbour.
			to = _PositionAt(BPoint(x, kMargin + (static_cast<float>(to.line) + 0.5f)
				* fLineHeight));
			break;
		}
		case B_HOME:
			to.offset = 0;
			break;
		case B_END:
			to.offset = lineSize(to.line);
			break;
		case B_ESCAPE:
			Window()->PostMessage(B_QUIT_REQUESTED);
			return;
		default:
			BView::KeyDown(bytes, numBytes);
			return;
	}
	_MoveCaret(to, extend);
}


void
InspectorView::FrameResized(float, float)
{
	_FixupScrollBars();
}


void
InspectorView::TargetedByScrollView(BScrollView* scrollView)
{
	fScrollView = scrollView;
}


void
InspectorView::_FixupScrollBars()
{
	if (fScrollView == nullptr)
		return;
	BRect bounds = Bounds();
	if (BScrollBar* bar = fScrollView->ScrollBar(B_VERTICAL)) {
		// A BRect covers one pixel more than its Height. For 500 of content in 200 visible, the
		// proportion is 0.4 and the range 0 to 300; content that fits gets the range 0 to 0.
		float visible = bounds.Height() + 1;
		float total = ContentHeight();
		bar->SetSteps(fLineHeight, std::max(fLineHeight, visible - fLineHeight));
		bar->SetProportion(total > visible ? visible / total : 1);
		bar->SetRange(0, std::max(0.0f, std::ceil(total - visible)));
	}
	if (BScrollBar* bar = fScrollView->ScrollBar(B_HORIZONTAL)) {
		float visible = bounds.Width() + 1;
		bar->SetSteps(fLineHeight, std::max(fLineHeight, visible - fLineHeight));
		bar->SetProportion(fWidth > visible ? visible / fWidth : 1);
		bar->SetRange(0, std::max(0.0f, std::ceil(fWidth - visible)));
	}
}


void
InspectorView::_ScrollToCaret()
{
	BRect bounds = Bounds();
	float top = kMargin + static_cast<float>(fCaret.line) * fLineHeight;
	float x = _XOf(fCaret);
	BPoint origin = bounds.LeftTop();
	if (top < bounds.top)
		origin.y = top - kMargin;
	else if (top + fLineHeight > bounds.bottom)
		origin.y = top + fLineHeight - bounds.Height();
	if (x < bounds.left)
		origin.x = std::max(0.0f, x - kMargin);
	else if (x > bounds.right)
		origin.x = x - bounds.Width() + kMargin;
	if (origin != bounds.LeftTop())
		ScrollTo(std::max(0.0f, origin.x), std::max(0.0f, origin.y));
}
