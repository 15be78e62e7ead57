#pragma once

// The value of an inspector: lines of text, scrolled both ways inside a
// BScrollView, of which only the lines in the update are drawn. Text is
// selected with the mouse (Shift-click extends) and with Shift and the
// arrow, Home and End keys.
//
// Contract: as for any view; call it with its window locked.

#include <string>

#include <View.h>

#include "InspectorText.h"

class BScrollView;

class InspectorView : public BView {
public:
	explicit InspectorView(BRect frame);

	void SetContent(InspectorContent content);
	const InspectorContent& Content() const { return fContent; }

	// A position in the text: a line and a byte offset in it, always at the
	// start of a character.
	struct Position {
		int32 line = 0;
		int32 offset = 0;
		auto operator<=>(const Position&) const = default;
	};
	void Select(Position from, Position to);
	bool HasSelection() const { return fAnchor != fCaret; }
	// The selection as text, lines joined by newlines; empty without one.
	std::string SelectedText() const;
	// What Copy takes: the selection, or everything without one.
	std::string CopyText() const;

	float LineHeight() const { return fLineHeight; }
	// The whole text's extent, for the scroll bars.
	float ContentWidth() const { return fWidth; }
	float ContentHeight() const;

	void AttachedToWindow() override;
	void Draw(BRect updateRect) override;
	void MouseDown(BPoint where) override;
	void MouseUp(BPoint where) override;
	void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
	void KeyDown(const char* bytes, int32 numBytes) override;
	void FrameResized(float newWidth, float newHeight) override;
	void TargetedByScrollView(BScrollView* scrollView) override;

private:
	float _TextLeft() const;
	Position _PositionAt(BPoint where) const;
	float _XOf(Position position) const;
	int32 _NextOffset(int32 line, int32 offset) const;
	int32 _PreviousOffset(int32 line, int32 offset) const;
	void _MoveCaret(Position to, bool extend);
	void _MeasureWidth();
	void _FixupScrollBars();
	void _ScrollToCaret();

	InspectorContent fContent;
	Position fAnchor;
	Position fCaret;
	float fLineHeight = 16;
	float fAscent = 12;
	float fWidth = 0;
	bool fTracking = false;
	BScrollView* fScrollView = nullptr;
};
