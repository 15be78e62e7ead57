/*
 * Shows and edits text that is kept as one UTF-8 string, with the selection held as two byte
 * offsets, fAnchor and fCaret; they are equal when nothing is selected. Lines are not stored: each
 * question about a line is answered by looking for line breaks in the string. Keys, mouse,
 * clipboard and messages end in _MoveCaret, Select or _Replace, and these finish with
 * _KeepCaretVisible, which adjusts fScroll and asks for a redraw. Draw then paints from the
 * string, the two offsets and fScroll, so a new way to change any of them must finish the same
 * way.
 */
#include <TextView.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <AppDefs.h>
#include <Font.h>
#include <InterfaceDefs.h>
#include <Message.h>
#include <TypeConstants.h>
#include <Window.h>

#include "EditCommand.h"
#include "TextClipboard.h"
#include "Utf8Steps.h"

namespace {

// The margin between the view's edge and the text. Drawing, hit testing and scrolling must all use
// it alike: a place in the text is the view coordinate less kInset plus fScroll.
const float kInset = 3;

}	// namespace


// B_FRAME_EVENTS is added whatever the caller passes, because BView calls FrameResized only for
// views with that flag.
BTextView::BTextView(BRect frame, const char* name, uint32 resizingMode, uint32 flags)
	:
	BView(frame, name, resizingMode, flags | B_FRAME_EVENTS)
{
	SetViewColor(ui_color(B_DOCUMENT_BACKGROUND_COLOR));
	SetLowColor(ViewColor());
}


BTextView::~BTextView() = default;


// #pragma mark - lines


float
BTextView::_LineHeight() const
{
	font_height height;
	GetFontHeight(&height);
	// Rounded up to a whole unit, so the tops of lines lie whole units apart. Draw, _PointOf,
	// _OffsetAt and the scrolling all count in this height.
	return std::ceil(height.ascent + height.descent + height.leading);
}


int32
BTextView::CountLines() const
{
	// Empty text has one line, and a break at the very end opens an empty last line: "a\nb\n" has
	// three.
	return _LineOf(fText.Length()) + 1;
}


int32
BTextView::_LineOf(int32 offset) const
{
	const char* text = fText.String();
	return static_cast<int32>(std::count(text, text + std::clamp(offset, 0, fText.Length()),
		'\n'));
}


int32
BTextView::_LineStart(int32 line) const
{
	int32 offset = 0;
	for (int32 i = 0; i < line; i++) {
		const char* found = strchr(fText.String() + offset, '\n');
		// A line past the last one starts at the end of the text.
		if (found == nullptr)
			return fText.Length();
		offset = static_cast<int32>(found - fText.String()) + 1;
	}
	return offset;
}


int32
BTextView::_LineEnd(int32 line) const
{
	int32 start = _LineStart(line);
	const char* found = strchr(fText.String() + start, '\n');
	// The end leaves out the line break itself, so End puts the caret before the break and not on
	// the next line.
	return found == nullptr ? fText.Length() : static_cast<int32>(found - fText.String());
}


// The top left corner of the character at offset, in view coordinates.
BPoint
BTextView::_PointOf(int32 offset) const
{
	int32 line = _LineOf(offset);
	int32 start = _LineStart(line);
	return BPoint(kInset - fScroll.x + StringWidth(fText.String() + start, offset - start),
		kInset - fScroll.y + static_cast<float>(line) * _LineHeight());
}


int32
BTextView::_OffsetAt(BPoint where) const
{
	int32 line = static_cast<int32>(std::floor((where.y - kInset + fScroll.y) / _LineHeight()));
	// A point above or below the text counts as the first or last line, which lets a drag outside
	// the text go on selecting.
	line = std::clamp(line, 0, CountLines() - 1);
	int32 start = _LineStart(line);
	int32 end = _LineEnd(line);
	float target = where.x - kInset + fScroll.x;
	// Widths are measured from the start of the line, the same origin that target has once the
	// inset and the scroll are taken out.
	return BPrivate::NearestBoundary(fText, start, end, target,
		[&](int32 offset) { return StringWidth(fText.String() + start, offset - start); });
}


int32
BTextView::_Previous(int32 offset) const
{
	return BPrivate::PreviousCharacter(fText, offset);
}


int32
BTextView::_Next(int32 offset) const
{
	return BPrivate::NextCharacter(fText, offset);
}


int32
BTextView::_Boundary(int32 offset) const
{
	return BPrivate::CharacterStart(fText, offset);
}


void
BTextView::_KeepCaretVisible()
{
	BRect bounds = Bounds();
	// At least 1, so that a view smaller than its two insets gives no zero or negative room.
	float visibleWidth = std::max(1.0f, bounds.Width() - 2 * kInset);
	float visibleHeight = std::max(1.0f, bounds.Height() - 2 * kInset);
	int32 line = _LineOf(fCaret);
	int32 start = _LineStart(line);
	float x = StringWidth(fText.String() + start, fCaret - start);
	float top = static_cast<float>(line) * _LineHeight();
	if (x - fScroll.x > visibleWidth)
		fScroll.x = x - visibleWidth;
	else if (x < fScroll.x)
		fScroll.x = x;
	if (top + _LineHeight() - fScroll.y > visibleHeight)
		fScroll.y = top + _LineHeight() - visibleHeight;
	else if (top < fScroll.y)
		fScroll.y = top;
	fScroll.x = std::max(0.0f, fScroll.x);
	fScroll.y = std::max(0.0f, fScroll.y);
	// The callers rely on this for their redraw, so it happens even when the scroll stayed the
	// same.
	Invalidate();
}


void
BTextView::FrameResized(float, float)
{
	_KeepCaretVisible();
}


// #pragma mark - drawing


void
BTextView::Draw(BRect)
{
	BRect bounds = Bounds();
	SetDrawingMode(B_OP_COPY);
	SetHighColor(fEditable ? ui_color(B_DOCUMENT_BACKGROUND_COLOR)
		: ui_color(B_PANEL_BACKGROUND_COLOR));
	FillRect(bounds);

	font_height height;
	GetFontHeight(&height);
	const float lineHeight = _LineHeight();
	const int32 from = std::min(fAnchor, fCaret);
	const int32 to = std::max(fAnchor, fCaret);
	const int32 lines = CountLines();
	const rgb_color selection = tint_color(ui_color(B_CONTROL_HIGHLIGHT_COLOR), B_LIGHTEN_1_TINT);
	int32 start = 0;
	for (int32 line = 0; line < lines; line++) {
		const char* found = strchr(fText.String() + start, '\n');
		int32 end = found == nullptr ? fText.Length() : static_cast<int32>(found - fText.String());
		float top = kInset - fScroll.y + static_cast<float>(line) * lineHeight;
		// Only lines that touch the view are painted, but start moves on for the skipped ones too,
		// as the next line is found from it.
		if (top <= bounds.bottom && top + lineHeight >= bounds.top) {
			float left = kInset - fScroll.x;
			if (IsFocus() && from != to && from <= end && to >= start) {
				int32 a = std::max(from, start);
				int32 b = std::min(to, end);
				float x0 = left + StringWidth(fText.String() + start, a - start);
				// A selected line break shows as a little room after the line.
				float x1 = left + StringWidth(fText.String() + start, b - start)
					+ (to > end ? 4 : 0);
				SetHighColor(selection);
				FillRect(BRect(x0, top, x1 - 1, top + lineHeight - 1));
			}
			// B_OP_OVER leaves the background of the letters alone, so the highlight shows
			// through; the fills of the next line need B_OP_COPY again.
			SetDrawingMode(B_OP_OVER);
			SetHighColor(ui_color(B_DOCUMENT_TEXT_COLOR));
			DrawString(fText.String() + start, end - start,
				BPoint(left, top + std::ceil(height.ascent)));
			SetDrawingMode(B_OP_COPY);
		}
		start = end + 1;
	}

	// The caret and the focus border need an active window as well, while the highlight above
	// needs the focus only and so stays when the window goes inactive.
	const bool focusShown = IsFocus() && Window() != nullptr && Window()->IsActive();
	if (focusShown && from == to) {
		BPoint caret = _PointOf(fCaret);
		float x = std::floor(caret.x);
		SetHighColor(ui_color(B_DOCUMENT_TEXT_COLOR));
		StrokeLine(BPoint(x, caret.y), BPoint(x, caret.y + lineHeight - 1));
	}
	SetHighColor(focusShown ? ui_color(B_KEYBOARD_NAVIGATION_COLOR)
		: ui_color(B_CONTROL_BORDER_COLOR));
	StrokeRect(bounds);
}


// #pragma mark - editing


void
BTextView::SetText(const char* text)
{
	fText = text != nullptr ? text : "";
	fAnchor = fCaret = fText.Length();
	// The old scroll means nothing for the new text. The caret is at the end, so long text is then
	// scrolled to its end.
	fScroll = BPoint(0, 0);
	_KeepCaretVisible();
}


void
BTextView::MakeEditable(bool editable)
{
	fEditable = editable;
	Invalidate();
}


void
BTextView::Select(int32 start, int32 finish)
{
	// The order is kept: finish becomes the caret even when it lies before start. Code that needs
	// the lower and upper end takes min and max.
	fAnchor = _Boundary(start);
	fCaret = _Boundary(finish);
	_KeepCaretVisible();
}


void
BTextView::GetSelection(int32* start, int32* finish) const
{
	if (start != nullptr)
		*start = std::min(fAnchor, fCaret);
	if (finish != nullptr)
		*finish = std::max(fAnchor, fCaret);
}


void
BTextView::_MoveCaret(int32 offset, bool extend)
{
	fCaret = _Boundary(offset);
	if (!extend)
		fAnchor = fCaret;
	_KeepCaretVisible();
}


void
BTextView::_Replace(int32 from, int32 to, const char* text, int32 length)
{
	// Needs from <= to, both between characters. Whatever was selected before, the caret ends up
	// after the new text with nothing selected.
	fText = BPrivate::Spliced(fText, from, to, text, length);
	fAnchor = fCaret = from + length;
	_KeepCaretVisible();
}


void
BTextView::Insert(const char* text)
{
	if (text == nullptr || !fEditable)
		return;
	// Line breaks of other systems become ours.
	BString clean;
	for (const char* c = text; *c != '\0'; c++) {
		// A '\r' before '\n' is dropped and the '\n' is copied in the next round; a lone '\r'
		// turns into '\n'. So "a\r\nb\rc" becomes "a\nb\nc". Looking at c[1] is within the string,
		// as the terminator follows the last character.
		if (*c == '\r') {
			if (c[1] != '\n')
				clean << '\n';
			continue;
		}
		clean << *c;
	}
	int32 from = std::min(fAnchor, fCaret);
	int32 to = std::max(fAnchor, fCaret);
	_Replace(from, to, clean.String(), clean.Length());
}


void
BTextView::Copy()
{
	int32 from = std::min(fAnchor, fCaret);
	int32 to = std::max(fAnchor, fCaret);
	// With nothing selected the clipboard keeps what it has. Copying works in a read-only view
	// too.
	if (from != to)
		BPrivate::WriteClipboardText(fText.String() + from, to - from);
}


void
BTextView::Cut()
{
	int32 from = std::min(fAnchor, fCaret);
	int32 to = std::max(fAnchor, fCaret);
	if (from == to || !fEditable)
		return;
	// Copied first, since _Replace discards the selected text.
	Copy();
	_Replace(from, to, "", 0);
}


void
BTextView::Paste()
{
	BString text;
	if (fEditable && BPrivate::ReadClipboardText(&text))
		Insert(text.String());
}


// #pragma mark - input


void
BTextView::MouseDown(BPoint where)
{
	MakeFocus(true);
	BMessage* message = Window()->CurrentMessage();
	uint32 mods = static_cast<uint32>(message->GetInt32("modifiers", 0));
	// Returns before fSelecting is set, so a small move of the pointer after the third click does
	// not shrink the selection.
	if (message->GetInt32("clicks", 1) >= 3) {
		SelectAll();
		return;
	}
	_MoveCaret(_OffsetAt(where), (mods & B_SHIFT_KEY) != 0);
	fSelecting = true;
	// Keeps the moves and the release coming here when the pointer leaves the view during a drag.
	SetMouseEventMask(B_POINTER_EVENTS);
}


void
BTextView::MouseMoved(BPoint where, uint32, const BMessage*)
{
	if (fSelecting)
		_MoveCaret(_OffsetAt(where), true);
}


void
BTextView::MouseUp(BPoint)
{
	fSelecting = false;
}


void
BTextView::MakeFocus(bool focus)
{
	BView::MakeFocus(focus);
	// The caret, the highlight and the border all depend on the focus.
	Invalidate();
}


void
BTextView::KeyDown(const char* bytes, int32 numBytes)
{
	BMessage* message = Window() != nullptr ? Window()->CurrentMessage() : nullptr;
	uint32 mods = message != nullptr ? static_cast<uint32>(message->GetInt32("modifiers", 0)) : 0;
	if (numBytes <= 0) {
		BView::KeyDown(bytes, numBytes);
		return;
	}
	// The order matters: shortcuts first, then editing keys, then other control characters are
	// dropped, and what remains is typed. A character of several bytes skips the one-byte tests
	// and goes in whole.
	if (_ShortcutKey(bytes, numBytes, mods))
		return;
	if (numBytes == 1) {
		if (_EditingKey(bytes, (mods & B_SHIFT_KEY) != 0))
			return;
		// The cast matters where char is signed: a byte of 0x80 or more would be negative and pass
		// for a control character.
		if (static_cast<uint8>(bytes[0]) < 0x20 || bytes[0] == 0x7f)
			return;
	}
	if (fEditable)
		_Replace(std::min(fAnchor, fCaret), std::max(fAnchor, fCaret), bytes, numBytes);
}


bool
BTextView::_ShortcutKey(const char* bytes, int32 numBytes, uint32 mods)
{
	BPrivate::EditCommand command = BPrivate::EditCommandFor(bytes, numBytes, mods);
	if (command == BPrivate::EditCommand::None)
		return false;
	// A command that could not be run here goes to BView, but true is returned all the same, so
	// the key is never typed as text.
	if (!BPrivate::RunEditCommand(*this, command))
		BView::KeyDown(bytes, numBytes);
	return true;
}


bool
BTextView::_EditingKey(const char* bytes, bool extend)
{
	int32 from = std::min(fAnchor, fCaret);
	int32 to = std::max(fAnchor, fCaret);
	const int32 line = _LineOf(fCaret);
	switch (bytes[0]) {
		case B_BACKSPACE:
			// Still true in a read-only view: the key is used up and does not reach the typing
			// code.
			if (!fEditable)
				return true;
			if (from != to)
				_Replace(from, to, "", 0);
			else if (fCaret > 0)
				_Replace(_Previous(fCaret), fCaret, "", 0);
			return true;
		case B_DELETE:
			if (!fEditable)
				return true;
			if (from != to)
				_Replace(from, to, "", 0);
			else if (fCaret < fText.Length())
				_Replace(fCaret, _Next(fCaret), "", 0);
			return true;
		case B_LEFT_ARROW:
			// Without Shift an arrow first collapses a selection to its edge instead of stepping:
			// with 2 to 6 selected, Left goes to 2 and Right to 6.
			_MoveCaret(extend || from == to ? _Previous(fCaret) : from, extend);
			return true;
		case B_RIGHT_ARROW:
			_MoveCaret(extend || from == to ? _Next(fCaret) : to, extend);
			return true;
		case B_UP_ARROW:
		case B_DOWN_ARROW:
			_MoveLines(bytes[0] == B_UP_ARROW ? -1 : 1, extend);
			return true;
		case B_HOME:
			_MoveCaret(_LineStart(line), extend);
			return true;
		case B_END:
			_MoveCaret(_LineEnd(line), extend);
			return true;
		case B_ENTER:
			if (fEditable)
				_Replace(from, to, "\n", 1);
			return true;
		case B_TAB:
			// Tab is not typed; BView uses it to move the focus.
			BView::KeyDown(bytes, 1);
			return true;
		default:
			return false;
	}
}


void
BTextView::_MoveLines(int32 lines, bool extend)
{
	const int32 line = _LineOf(fCaret);
	int32 target = line + lines;
	// Up from the first line goes to the start of the text, and Down from the last line to its
	// end.
	if (target < 0)
		_MoveCaret(0, extend);
	else if (target >= CountLines())
		_MoveCaret(fText.Length(), extend);
	else {
		BPoint at = _PointOf(fCaret);
		// Only y changes, and _OffsetAt then picks the nearest character boundary on the target
		// line. Both calls allow for the same scroll, so it cancels out.
		at.y += (target - line) * _LineHeight();
		_MoveCaret(_OffsetAt(at), extend);
	}
}


void
BTextView::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case B_SELECT_ALL:
			SelectAll();
			break;
		case B_COPY:
			Copy();
			break;
		case B_CUT:
			Cut();
			break;
		case B_PASTE:
		{
			const void* data = nullptr;
			ssize_t size = 0;
			// Data carried by the message wins over the clipboard. The string is built with its
			// size, as the data need not end in a zero byte, and Insert applies the same line
			// break and read-only rules as for a paste.
			if (message->FindData("text/plain", B_MIME_TYPE, &data, &size) == B_OK)
				Insert(BString(static_cast<const char*>(data), static_cast<int32>(size)).String());
			else
				Paste();
			break;
		}
		default:
			BView::MessageReceived(message);
			break;
	}
}
