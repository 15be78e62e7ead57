#pragma once

// A labelled pop-up choice: the label, then a one-title menu bar whose
// title is the marked item of a radio-mode menu. A click on the title,
// the label or the arrow opens the menu; choosing an item marks it and the title follows. With
// the keyboard focus, Up and Down (also Home and End) mark the previous or
// next enabled item at once, and Space opens the menu. Its bar is the
// window's key menu bar (F10) when it is the window's first.
//
// Ownership: the field owns the menu, as its bar owns it. The items there
// when the field joins a window report to the field, which passes each
// chosen item's message on to the window.
//
// Contract: as for any view; once attached, call it with its window
// locked.

#include <View.h>

class BMenu;
class BMenuBar;
class BMenuItem;

class BMenuField : public BView {
public:
	// Takes menu, and turns its radio mode on.
	BMenuField(BRect frame, const char* name, const char* label, BMenu* menu,
		uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
		uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
	~BMenuField() override;

	void AttachedToWindow() override;
	void Draw(BRect updateRect) override;
	void KeyDown(const char* bytes, int32 numBytes) override;
	void MouseDown(BPoint where) override;
	void MakeFocus(bool focus = true) override;
	void MessageReceived(BMessage* message) override;

	BMenu* Menu() const { return fMenu; }
	BMenuBar* MenuBar() const { return fBar; }
	const char* Label() const { return fLabel.String(); }
	// Where the title starts, from the field's left edge.
	void SetDivider(float position);
	float Divider() const { return fDivider; }

	// Marks item (one of the menu's) and shows it as the title.
	void Select(BMenuItem* item);

private:
	void _ShowMarked();

	BString fLabel;
	float fDivider;
	BMenu* fMenu;
	BMenuBar* fBar = nullptr;
};
