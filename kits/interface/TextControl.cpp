/*
 * Edits a single line of text beside an optional label. The selection lies between fAnchor and
 * fCaret, byte offsets into fText in either order, and fScroll shifts the text left inside the
 * field. Keys and pastes end in _Replace, which splices the text, collapses the selection, scrolls
 * to the caret and reports the change. fChangedSinceInvoke remembers an edit until Enter or the
 * loss of focus invokes the control. Finished selections are also offered as the primary selection
 * for middle-click paste.
 */
#include <TextControl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <AppDefs.h>
#include <Font.h>
#include <Message.h>
#include <TypeConstants.h>
#include <Window.h>

#include "EditCommand.h"
#include "TextClipboard.h"
#include "Utf8Steps.h"

namespace {

const float kLabelGap = 5;
const float kTextInset = 3;

}	// namespace


BTextControl::BTextControl(BRect frame, const char* name, const char* label, const char* text,
	BMessage* message, uint32 resizingMode, uint32 flags)
	:
	BControl(frame, name, label, message, resizingMode, flags | B_FRAME_EVENTS),
	fText(text)
{
	// A label 40.2 wide puts the field at 46; without a label the field fills the whole view.
	fDivider = Label()[0] != '\0' ? std::ceil(StringWidth(Label()) + kLabelGap) : 0;
	fAnchor = fCaret = fText.Length();
}


BTextControl::~BTextControl() = default;


// #pragma mark - geometry


BRect
BTextControl::_FieldFrame() const
{
	BRect bounds = Bounds();
	// A divider beyond the right edge gives an empty field, not one turned inside out.
	bounds.left = std::min(bounds.right, bounds.left + fDivider);
	return bounds;
}


float
BTextControl::_TextLeft() const
{
	return _FieldFrame().left + kTextInset;
}


float
BTextControl::_XOf(int32 offset) const
{
	return _TextLeft() - fScroll + StringWidth(fText.String(), offset);
}


int32
BTextControl::_OffsetAt(float x) const
{
	// Undoes the shift in _XOf: from view coordinates back to a distance from the start of the
	// text.
	float target = x - _TextLeft() + fScroll;
	return BPrivate::NearestBoundary(fText, 0, fText.Length(), target,
		[&](int32 offset) { return StringWidth(fText.String(), offset); });
}


int32
BTextControl::_Previous(int32 offset) const
{
	return BPrivate::PreviousCharacter(fText, offset);
}


int32
BTextControl::_Next(int32 offset) const
{
	return BPrivate::NextCharacter(fText, offset);
}


int32
BTextControl::_Boundary(int32 offset) const
{
	return BPrivate::CharacterStart(fText, offset);
}


void
BTextControl::_KeepCaretVisible()
{
	BRect field = _FieldFrame();
	// A field 106 wide shows 100 units of text. A caret at 130 in text 150 wide scrolls it by 30.
	float visible = std::max(1.0f, field.Width() - 2 * kTextInset);
	float caret = StringWidth(fText.String(), fCaret);
	if (caret - fScroll > visible)
		fScroll = caret - visible;
	else if (caret < fScroll)
		fScroll = caret;
	float total = StringWidth(fText.String());
	// Keeps the scroll within the text: if the text shrinks to 110 with 100 visible, a scroll of
	// 30 falls back to 10, so no needless gap stays at the right.
	fScroll = std::max(0.0f, std::min(fScroll, std::max(0.0f, total - visible)));
	Invalidate();
}


void
BTextControl::FrameResized(float, float)
{
	_KeepCaretVisible();
}


void
BTextControl::SetDivider(float position)
{
	fDivider = std::max(0.0f, position);
	_KeepCaretVisible();
}


void
BTextControl::GetPreferredSize(float* width, float* height)
{
	font_height fontHeight;
	GetFontHeight(&fontHeight);
	if (width != nullptr)
		*width = Bounds().Width();
	if (height != nullptr)
		*height = std::ceil(fontHeight.ascent + fontHeight.descent + fontHeight.leading) + 8;
}


// #pragma mark - drawing


void
BTextControl::Draw(BRect)
{
	BRect bounds = Bounds();
	BRect field = _FieldFrame();
	font_height height;
	GetFontHeight(&height);
	float baseline = std::floor(bounds.top + (bounds.Height() + height.ascent - height.descent) / 2
		+ 1);

	SetDrawingMode(B_OP_OVER);
	if (Label()[0] != '\0') {
		SetHighColor(LabelColor());
		DrawString(Label(), BPoint(bounds.left, baseline));
	}

	SetDrawingMode(B_OP_COPY);
	SetHighColor(IsEnabled() ? ui_color(B_DOCUMENT_BACKGROUND_COLOR)
		: ui_color(B_PANEL_BACKGROUND_COLOR));
	FillRect(field);

	int32 from = std::min(fAnchor, fCaret);
	int32 to = std::max(fAnchor, fCaret);
	// Without focus the selection is kept but not shown.
	if (from != to && IsFocus()) {
		SetHighColor(tint_color(ui_color(B_CONTROL_HIGHLIGHT_COLOR), B_LIGHTEN_1_TINT));
		// The ends are clamped because a selection may reach into text that is scrolled out of the
		// field.
		FillRect(BRect(std::max(field.left + 1, _XOf(from)), field.top + 2,
			std::min(field.right - 1, _XOf(to) - 1), field.bottom - 2));
	}

	// Characters cut by the field's left edge are left out, so that the
	// text never runs over the label.
	int32 first = 0;
	// With a scroll of 12 and characters 8 wide, the first two start at -12 and -4 and are
	// skipped; the third starts at 4. The half unit keeps a rounding error from dropping a
	// character that sits right at the edge.
	while (first < fText.Length() && _XOf(first) < _TextLeft() - 0.5f)
		first = _Next(first);
	SetDrawingMode(B_OP_OVER);
	SetHighColor(IsEnabled() ? ui_color(B_DOCUMENT_TEXT_COLOR) : LabelColor());
	DrawString(fText.String() + first, fText.Length() - first, BPoint(_XOf(first), baseline));

	if (IsFocusShown() && from == to) {
		float x = std::floor(_XOf(fCaret));
		SetDrawingMode(B_OP_COPY);
		SetHighColor(ui_color(B_DOCUMENT_TEXT_COLOR));
		StrokeLine(BPoint(x, field.top + 3), BPoint(x, field.bottom - 3));
	}

	// The outline comes last, so text that reaches the right edge cannot cover it.
	SetDrawingMode(B_OP_COPY);
	SetHighColor(IsFocusShown() ? ui_color(B_KEYBOARD_NAVIGATION_COLOR)
		: ui_color(B_CONTROL_BORDER_COLOR));
	StrokeRect(field);
}


// #pragma mark - editing


void
BTextControl::SetText(const char* text)
{
	fText = text;
	// The old offsets may lie past the end of the new text, so they are reset before anything
	// measures with them. This path does not pass through _UserChanged, so no modification message
	// is sent.
	fAnchor = fCaret = fText.Length();
	fScroll = 0;
	_KeepCaretVisible();
}


void
BTextControl::SetModificationMessage(BMessage* message)
{
	// Resetting the pointer to the message it already holds would delete that message and keep
	// using it.
	if (message != fModificationMessage.get())
		fModificationMessage.reset(message);
}


void
BTextControl::Select(int32 start, int32 finish)
{
	fAnchor = _Boundary(start);
	fCaret = _Boundary(finish);
	_KeepCaretVisible();
}


void
BTextControl::GetSelection(int32* start, int32* finish) const
{
	if (start != nullptr)
		*start = std::min(fAnchor, fCaret);
	if (finish != nullptr)
		*finish = std::max(fAnchor, fCaret);
}


void
BTextControl::_MoveCaret(int32 offset, bool extend)
{
	// When extending, the anchor stays put and the selection spans from it to the new caret.
	fCaret = _Boundary(offset);
	if (!extend)
		fAnchor = fCaret;
	_KeepCaretVisible();
	// A drag offers its selection once, when it ends.
	if (extend && !fSelecting)
		_OfferSelection();
}


void
BTextControl::_OfferSelection()
{
	int32 from = std::min(fAnchor, fCaret);
	int32 to = std::max(fAnchor, fCaret);
	if (from != to)
		BPrivate::WritePrimaryText(fText.String() + from, to - from);
}


void
BTextControl::_PastePrimary(int32 offset)
{
	BString text;
	if (!BPrivate::ReadPrimaryText(&text))
		return;
	// Moved only after the read succeeded, so a failed paste leaves the selection alone.
	// Collapsing it here makes Insert add text at the click without replacing any.
	_MoveCaret(offset, false);
	Insert(text.String());
}


void
BTextControl::_Replace(int32 from, int32 to, const char* text, int32 length)
{
	fText = BPrivate::Spliced(fText, from, to, text, length);
	// Replacing bytes 1 to 3 of "abcdef" with "XYZ" gives "aXYZdef" and a caret at 4.
	fAnchor = fCaret = from + length;
	_KeepCaretVisible();
	_UserChanged();
}


void
BTextControl::Insert(const char* text)
{
	if (text == nullptr)
		return;
	// One line: line breaks become spaces.
	BString line(text);
	BString clean;
	// Going byte by byte is fine for UTF-8, as no byte of a multi-byte character equals a control
	// character. A "\r\n" pair becomes two spaces.
	for (int32 i = 0; i < line.Length(); i++) {
		char c = line[i];
		clean << (c == '\n' || c == '\r' || c == '\t' ? ' ' : c);
	}
	int32 from = std::min(fAnchor, fCaret);
	int32 to = std::max(fAnchor, fCaret);
	_Replace(from, to, clean.String(), clean.Length());
}


void
BTextControl::_UserChanged()
{
	fChangedSinceInvoke = true;
	if (fModificationMessage != nullptr)
		BControl::Invoke(fModificationMessage.get());
}


void
BTextControl::Copy()
{
	int32 from = std::min(fAnchor, fCaret);
	int32 to = std::max(fAnchor, fCaret);
	if (from != to)
		BPrivate::WriteClipboardText(fText.String() + from, to - from);
}


void
BTextControl::Cut()
{
	int32 from = std::min(fAnchor, fCaret);
	int32 to = std::max(fAnchor, fCaret);
	if (from == to || !IsEnabled())
		return;
	// Must come before _Replace, which removes the text and the selection that Copy reads.
	Copy();
	_Replace(from, to, "", 0);
}


void
BTextControl::Paste()
{
	BString text;
	if (IsEnabled() && BPrivate::ReadClipboardText(&text))
		Insert(text.String());
}


void
BTextControl::_SelectWord(int32 offset)
{
	auto isWord = [this](int32 at) {
		char c = fText[at];
		return c != ' ' && c != '/' && c != '.';
	};
	int32 start = offset;
	// Looks at the character before start, so the walk stops just after a separator. In "usr/local
	// bin", offset 6 selects 4 to 9, "local"; offset 3, on the slash, selects "usr".
	while (start > 0 && isWord(_Previous(start)))
		start = _Previous(start);
	int32 end = offset;
	while (end < fText.Length() && isWord(end))
		end = _Next(end);
	Select(start, end);
}


// #pragma mark - input


void
BTextControl::MouseDown(BPoint where)
{
	if (!IsEnabled())
		return;
	// Gaining focus selects the whole text, so this comes before the click sets its own caret or
	// selection.
	MakeFocus(true);
	BMessage* message = Window()->CurrentMessage();
	uint32 mods = static_cast<uint32>(message->GetInt32("modifiers", 0));
	int32 clicks = message->GetInt32("clicks", 1);
	int32 offset = _OffsetAt(where.x);
	if ((message->GetInt32("buttons", B_PRIMARY_MOUSE_BUTTON) & B_TERTIARY_MOUSE_BUTTON) != 0) {
		_PastePrimary(offset);
		return;
	}
	if (clicks == 2) {
		_SelectWord(offset);
		_OfferSelection();
		return;
	}
	if (clicks >= 3) {
		SelectAll();
		_OfferSelection();
		return;
	}
	// fSelecting is still false here, so a shift click offers its selection at once, while the
	// drag that may follow waits for MouseUp.
	_MoveCaret(offset, (mods & B_SHIFT_KEY) != 0);
	fSelecting = true;
	// Keeps pointer events coming when the mouse leaves the view, so the drag goes on and its
	// MouseUp arrives.
	SetMouseEventMask(B_POINTER_EVENTS);
}


void
BTextControl::MouseMoved(BPoint where, uint32, const BMessage*)
{
	if (fSelecting)
		_MoveCaret(_OffsetAt(where.x), true);
}


void
BTextControl::MouseUp(BPoint)
{
	if (!fSelecting)
		return;
	fSelecting = false;
	_OfferSelection();
}


void
BTextControl::MakeFocus(bool focus)
{
	BControl::MakeFocus(focus);
	bool focused = IsFocus();
	// Only a real change of focus counts; repeated calls neither select the text again nor invoke
	// twice.
	if (focused == fFocused)
		return;
	fFocused = focused;
	if (focused)
		SelectAll();
	else if (fChangedSinceInvoke) {
		// Cleared before Invoke, so a focus change caused by the invocation does not invoke again
		// for the same edit.
		fChangedSinceInvoke = false;
		Invoke();
	}
}


void
BTextControl::KeyDown(const char* bytes, int32 numBytes)
{
	BMessage* message = Window() != nullptr ? Window()->CurrentMessage() : nullptr;
	uint32 mods = message != nullptr ? static_cast<uint32>(message->GetInt32("modifiers", 0)) : 0;
	if (numBytes <= 0 || !IsEnabled()) {
		BControl::KeyDown(bytes, numBytes);
		return;
	}
	// Shortcuts are tried first, then editing keys; what is left and printable replaces the
	// selection.
	if (_ShortcutKey(bytes, numBytes, mods))
		return;
	if (numBytes == 1) {
		if (_EditingKey(bytes, (mods & B_SHIFT_KEY) != 0))
			return;
		// The cast matters where char is signed: a byte from 0x80 up would be negative and pass
		// for a control character.
		if (static_cast<uint8>(bytes[0]) < 0x20 || bytes[0] == 0x7f)
			return;
	}
	_Replace(std::min(fAnchor, fCaret), std::max(fAnchor, fCaret), bytes, numBytes);
}


bool
BTextControl::_ShortcutKey(const char* bytes, int32 numBytes, uint32 mods)
{
	BPrivate::EditCommand command = BPrivate::EditCommandFor(bytes, numBytes, mods);
	if (command == BPrivate::EditCommand::None)
		return false;
	// A command that could not run goes to the base class, yet the key still counts as handled, so
	// it is not typed as text.
	if (!BPrivate::RunEditCommand(*this, command))
		BControl::KeyDown(bytes, numBytes);
	else if (command == BPrivate::EditCommand::SelectAll)
		_OfferSelection();
	return true;
}


bool
BTextControl::_EditingKey(const char* bytes, bool extend)
{
	int32 from = std::min(fAnchor, fCaret);
	int32 to = std::max(fAnchor, fCaret);
	switch (bytes[0]) {
		case B_BACKSPACE:
			if (from != to)
				_Replace(from, to, "", 0);
			else if (fCaret > 0)
				_Replace(_Previous(fCaret), fCaret, "", 0);
			return true;
		case B_DELETE:
			if (from != to)
				_Replace(from, to, "", 0);
			else if (fCaret < fText.Length())
				_Replace(fCaret, _Next(fCaret), "", 0);
			return true;
		case B_LEFT_ARROW:
			// Without shift, an arrow collapses a selection to its near end: with 2 to 5 selected,
			// left goes to 2 and right to 5.
			_MoveCaret(extend || from == to ? _Previous(fCaret) : from, extend);
			return true;
		case B_RIGHT_ARROW:
			_MoveCaret(extend || from == to ? _Next(fCaret) : to, extend);
			return true;
		case B_HOME:
		case B_UP_ARROW:
			_MoveCaret(0, extend);
			return true;
		case B_END:
		case B_DOWN_ARROW:
			_MoveCaret(fText.Length(), extend);
			return true;
		case B_ENTER:
			// Enter counts as the invocation for this edit, so leaving the field afterwards does
			// not send another.
			fChangedSinceInvoke = false;
			Invoke();
			return true;
		case B_TAB:
			// Left to the base class; a tab is not inserted by typing.
			BControl::KeyDown(bytes, 1);
			return true;
		default:
			return false;
	}
}


void
BTextControl::MessageReceived(BMessage* message)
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
			// The message may carry its own text, which is then used in place of the clipboard's.
			// It is copied by size, as the data need not end in a null byte.
			if (message->FindData("text/plain", B_MIME_TYPE, &data, &size) == B_OK && IsEnabled()) {
				Insert(BString(static_cast<const char*>(data), static_cast<int32>(size)).String());
			} else
				Paste();
			break;
		}
		default:
			BControl::MessageReceived(message);
			break;
	}
}
