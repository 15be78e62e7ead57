#pragma once

// A text field of several lines, broken at line breaks only: typing, a
// caret, a selection by mouse or by Shift with the arrows, Up and Down
// between lines, Home and End of a line, Backspace and Delete, Enter for
// a new line (a window's default button takes Enter first), Ctrl+A
// (select all), Ctrl+C, Ctrl+X and Ctrl+V through the desktop clipboard
// (also Ctrl+Insert, Shift+Insert and Shift+Delete), and B_SELECT_ALL,
// B_COPY, B_CUT and B_PASTE messages. Offsets are bytes of the UTF-8 text
// and always fall between characters. It scrolls itself to keep the
// caret in view.
//
// Contract: as for any view; once attached, call it with its window
// locked. The text rectangle of the platform's constructor is the view's
// bounds less a small inset here.

#include <String.h>
#include <View.h>

class BTextView : public BView {
public:
	BTextView(BRect frame, const char* name, uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
		uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
	~BTextView() override;

	void Draw(BRect updateRect) override;
	void MouseDown(BPoint where) override;
	void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
	void MouseUp(BPoint where) override;
	void KeyDown(const char* bytes, int32 numBytes) override;
	void MakeFocus(bool focus = true) override;
	void MessageReceived(BMessage* message) override;
	void FrameResized(float newWidth, float newHeight) override;

	void SetText(const char* text);
	const char* Text() const { return fText.String(); }
	int32 TextLength() const { return fText.Length(); }
	int32 CountLines() const;

	void Select(int32 start, int32 finish);
	void GetSelection(int32* start, int32* finish) const;
	void SelectAll() { Select(0, TextLength()); }
	// Replaces the selection with text, as typing it would.
	void Insert(const char* text);

	void MakeEditable(bool editable = true);
	bool IsEditable() const { return fEditable; }

	virtual void Copy();
	virtual void Cut();
	virtual void Paste();

private:
	float _LineHeight() const;
	int32 _LineOf(int32 offset) const;
	int32 _LineStart(int32 line) const;
	int32 _LineEnd(int32 line) const;
	BPoint _PointOf(int32 offset) const;
	int32 _OffsetAt(BPoint where) const;
	int32 _Previous(int32 offset) const;
	int32 _Next(int32 offset) const;
	int32 _Boundary(int32 offset) const;
	// Copy, cut, paste and select all, and other command keys; false for
	// any other key.
	bool _ShortcutKey(const char* bytes, int32 numBytes, uint32 modifiers);
	// A one-byte key that moves the caret or edits; false for a character.
	bool _EditingKey(const char* bytes, bool extend);
	// The caret up (-1) or down (1) that many lines, at the same x.
	void _MoveLines(int32 lines, bool extend);
	void _MoveCaret(int32 offset, bool extend);
	void _Replace(int32 from, int32 to, const char* text, int32 length);
	void _KeepCaretVisible();

	BString fText;
	int32 fAnchor = 0;
	int32 fCaret = 0;
	BPoint fScroll{0, 0};
	bool fSelecting = false;
	bool fEditable = true;
};
