#pragma once

// The selection of a BListView, apart from its drawing and input so that it
// can be tested without a window.
//
// - Whether a row is selected is its item's own state (BListItem::IsSelected);
//   this keeps the span of the selected rows, so that every walk over the
//   selection costs that span, not the list's length, and the anchor that
//   Shift extends from.
// - Calls that change the selection say which rows to redraw; the list
//   redraws them and announces the change (hook, selection message).
// - The list tells it of every row added or removed, after the change to
//   the rows it was given.

#include <vector>

#include <ListItem.h>
#include <ListView.h>

namespace BPrivate {

// Rows [from, to] to redraw; changed is false when nothing changed.
struct ListSelectionChange {
	bool changed = false;
	int32 from = 0;
	int32 to = -1;
};

class ListSelection {
public:
	using Change = ListSelectionChange;

	ListSelection(const std::vector<BListItem*>& rows, list_view_type type)
		: fRows(rows), fType(type) {}

	list_view_type Type() const { return fType; }
	// A single-selection list keeps the first row of what was selected.
	Change SetType(list_view_type type);

	// As BListView::Select: indexes outside the rows are ignored, a range is
	// cut to them, and a single-selection list takes its first row.
	Change Select(int32 index, bool extend);
	Change Select(int32 from, int32 to, bool extend);
	// Changed only row index.
	Change Deselect(int32 index);
	Change DeselectAll();
	Change DeselectExcept(int32 from, int32 to);

	bool IsEmpty() const { return fFirst < 0; }
	bool IsSelected(int32 index) const;
	// The index-th selected row in list order, or -1.
	int32 Nth(int32 index) const;
	// The selected rows lie within [First(), Last()]; -1 when none.
	int32 First() const { return fFirst; }
	int32 Last() const { return fLast; }

	int32 Anchor() const { return fAnchor; }
	void SetAnchor(int32 index) { fAnchor = index; }

	void RowAdded(int32 index);
	// wasSelected: the removed row's state before it went.
	void RowRemoved(int32 index, bool wasSelected);
	void RowsCleared();

	// A row that follows the removal of row index: the rows below move up,
	// and the removed one is taken by the row now in its place.
	static void FollowRemoval(int32& row, int32 index, int32 count);

private:
	int32 _Count() const { return static_cast<int32>(fRows.size()); }
	// Makes [from, to] selected, and with replace everything else not.
	Change _SelectRange(int32 from, int32 to, bool replace);
	void _Rescan();
	void _Changed() { fCursorNth = -1; }

	const std::vector<BListItem*>& fRows;
	list_view_type fType;
	int32 fFirst = -1;
	int32 fLast = -1;
	int32 fAnchor = -1;
	// Nth(i) usually follows Nth(i - 1).
	mutable int32 fCursorNth = -1;
	mutable int32 fCursorIndex = -1;
};

}	// namespace BPrivate
