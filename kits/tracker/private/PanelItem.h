#pragma once

// A row of the open panel's list: one entry of the shown directory, or the
// error row that stands for a directory that could not be read.

#include <string>

#include <ListItem.h>
#include <String.h>

#include "PanelListing.h"

namespace BPrivate {

class PanelItem : public BListItem {
public:
	// allowed: the entry's flavour may be chosen; others are drawn dimmed.
	PanelItem(PanelEntry entry, bool allowed);
	// The error row.
	explicit PanelItem(const char* error);
	~PanelItem() override;

	void DrawItem(BView* owner, BRect frame, bool complete = false) override;
	void Update(BView* owner, const BFont* font) override;

	bool IsError() const { return fError; }
	bool IsAllowed() const { return fAllowed; }
	const PanelEntry& Entry() const { return fEntry; }
	// What the row shows: the name with "/" after a directory and "@" after
	// a link, or the error text.
	const char* Text() const { return fText.String(); }

private:
	PanelEntry fEntry;
	BString fText;
	bool fError = false;
	bool fAllowed = false;
};

}	// namespace BPrivate
