#pragma once

// A row of a BListView. The list view that holds an item does not own it:
// whoever adds an item deletes it (after removing it, or after MakeEmpty).

#include <Rect.h>
#include <SupportDefs.h>

class BFont;
class BView;

class BListItem {
public:
	explicit BListItem(uint32 outlineLevel = 0, bool expanded = true);
	virtual ~BListItem();

	BListItem(const BListItem&) = delete;
	BListItem& operator=(const BListItem&) = delete;

	float Height() const { return fHeight; }
	float Width() const { return fWidth; }
	bool IsSelected() const { return fSelected; }
	void Select() { fSelected = true; }
	void Deselect() { fSelected = false; }

	virtual void SetEnabled(bool enabled) { fEnabled = enabled; }
	bool IsEnabled() const { return fEnabled; }

	void SetHeight(float height) { fHeight = height; }
	void SetWidth(float width) { fWidth = width; }

	bool IsExpanded() const { return fExpanded; }
	void SetExpanded(bool expanded) { fExpanded = expanded; }
	uint32 OutlineLevel() const { return fOutlineLevel; }
	void SetOutlineLevel(uint32 level) { fOutlineLevel = level; }

	virtual void DrawItem(BView* owner, BRect frame, bool complete = false) = 0;
	// Sets the height to the default row height of the owner's font and the
	// width to the owner's width; called when the item joins a list view.
	virtual void Update(BView* owner, const BFont* font);

private:
	float fWidth = 0;
	float fHeight = 0;
	uint32 fOutlineLevel;
	bool fSelected = false;
	bool fEnabled = true;
	bool fExpanded;
};
