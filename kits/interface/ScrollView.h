#pragma once

// A frame around a target view with scroll bars along its right and bottom
// edges. The scroll view takes its frame from the target's: the target
// keeps its size, and the scroll view grows by the border and by
// B_V_SCROLL_BAR_WIDTH / B_H_SCROLL_BAR_HEIGHT for each bar, so a target
// laid out with those margins left free fills its parent together with
// the bars.
//
// Ownership: the scroll view takes the target as its child (and deletes it
// with itself, as every view deletes its children). The scroll bars are
// children too.

#include <InterfaceDefs.h>
#include <View.h>

class BScrollBar;

class BScrollView : public BView {
public:
	BScrollView(const char* name, BView* target,
		uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP, uint32 flags = 0,
		bool horizontal = false, bool vertical = false,
		border_style border = B_FANCY_BORDER);
	~BScrollView() override;

	void Draw(BRect updateRect) override;
	// The wheel over the target arrives here and moves the bars.
	void MessageReceived(BMessage* message) override;

	BScrollBar* ScrollBar(orientation direction) const;
	border_style Border() const { return fBorder; }
	BView* Target() const { return fTarget; }

private:
	static BRect _FrameFor(BView* target, bool horizontal, bool vertical,
		border_style border);
	static float _BorderSize(border_style border);

	BView* fTarget;
	BScrollBar* fHorizontal = nullptr;
	BScrollBar* fVertical = nullptr;
	border_style fBorder;
};
