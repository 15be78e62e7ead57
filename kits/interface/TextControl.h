#pragma once

// A labelled one-line text field: typing, a caret, a selection by mouse or
// by Shift with the arrows, Home and End, Backspace and Delete, Ctrl+A
// (select all), Ctrl+C, Ctrl+X and Ctrl+V through the desktop clipboard
// (also Ctrl+Insert, Shift+Insert and Shift+Delete), what the user selects
// offered as the text selected last (PRIMARY), which the middle button
// pastes at the pointer,
// and B_SELECT_ALL, B_COPY, B_CUT and B_PASTE messages (a B_PASTE that
// carries "text/plain" data pastes that). Offsets are bytes of the UTF-8
// text and always fall between characters.
//
// The control's message is sent (with "when" and "source") on Enter and
// when the field loses the focus after the user changed the text; the
// modification message at every change the user makes. Both are taken.
//
// Contract: as for any view; once attached, call it with its window
// locked.

#include <memory>

#include <Control.h>
#include <String.h>

class BTextControl : public BControl {
public:
	// Takes message.
	BTextControl(BRect frame, const char* name, const char* label, const char* text,
		BMessage* message, uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
		uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
	~BTextControl() override;

	void Draw(BRect updateRect) override;
	void MouseDown(BPoint where) override;
	void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
	void MouseUp(BPoint where) override;
	void KeyDown(const char* bytes, int32 numBytes) override;
	void MakeFocus(bool focus = true) override;
	void MessageReceived(BMessage* message) override;
	void FrameResized(float newWidth, float newHeight) override;
	void GetPreferredSize(float* width, float* height) override;

	// Set by the program: no message is sent.
	virtual void SetText(const char* text);
	const char* Text() const { return fText.String(); }
	int32 TextLength() const { return fText.Length(); }

	// Where the field starts, from the control's left edge.
	void SetDivider(float position);
	float Divider() const { return fDivider; }

	virtual void SetModificationMessage(BMessage* message);
	BMessage* ModificationMessage() const { return fModificationMessage.get(); }

	// The text view's calls, on the control. finish may be below start.
	void Select(int32 start, int32 finish);
	void GetSelection(int32* start, int32* finish) const;
	void SelectAll() { Select(0, TextLength()); }
	// Replaces the selection with text, as typing it would.
	void Insert(const char* text);

	virtual void Copy();
	virtual void Cut();
	virtual void Paste();

private:
	BRect _FieldFrame() const;
	float _TextLeft() const;
	float _XOf(int32 offset) const;
	int32 _OffsetAt(float x) const;
	int32 _Previous(int32 offset) const;
	int32 _Next(int32 offset) const;
	int32 _Boundary(int32 offset) const;
	// Copy, cut, paste and select all, and other command keys; false for
	// any other key.
	bool _ShortcutKey(const char* bytes, int32 numBytes, uint32 modifiers);
	// A one-byte key that moves the caret or edits; false for a character.
	bool _EditingKey(const char* bytes, bool extend);
	void _MoveCaret(int32 offset, bool extend);
	void _Replace(int32 from, int32 to, const char* text, int32 length);
	void _UserChanged();
	void _KeepCaretVisible();
	void _SelectWord(int32 offset);
	// Offers what the user selected as the text selected last (PRIMARY).
	void _OfferSelection();
	// The middle button: the text selected last, pasted at offset.
	void _PastePrimary(int32 offset);

	BString fText;
	int32 fAnchor = 0;
	int32 fCaret = 0;
	float fScroll = 0;
	float fDivider;
	bool fSelecting = false;
	// The window tells of a lost focus after the fact, so it is kept here.
	bool fFocused = false;
	bool fChangedSinceInvoke = false;
	std::unique_ptr<BMessage> fModificationMessage;
};
