#pragma once

// A list row that shows one line of text.

#include <ListItem.h>
#include <String.h>

class BStringItem : public BListItem {
public:
	explicit BStringItem(const char* text, uint32 outlineLevel = 0, bool expanded = true);
	~BStringItem() override;

	void DrawItem(BView* owner, BRect frame, bool complete = false) override;
	// The default row height, and the text's width as the row's width.
	void Update(BView* owner, const BFont* font) override;

	virtual void SetText(const char* text);
	const char* Text() const { return fText.String(); }

private:
	BString fText;
};
