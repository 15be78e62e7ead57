/*
 * Tracks which rows of a list are selected. The selection itself lives in the rows' own flags;
 * fFirst and fLast only bound it, so walks stay between them, and both are -1 when nothing is
 * selected. Calls that select or deselect return the range the caller has to redraw, or an empty
 * Change when no row changed. The list reports added and removed rows, so that the bounds and the
 * anchor keep following their rows.
 */
#include "ListSelection.h"

#include <algorithm>

namespace BPrivate {

ListSelection::Change
ListSelection::SetType(list_view_type type)
{
	if (type == fType)
		return {};
	fType = type;
	// A single-selection list holds one row at most, so of a wider selection only the first row
	// stays.
	if (type == B_SINGLE_SELECTION_LIST && fFirst >= 0 && fLast > fFirst)
		return _SelectRange(fFirst, fFirst, true);
	return {};
}


ListSelection::Change
ListSelection::Select(int32 index, bool extend)
{
	if (index < 0 || index >= _Count())
		return {};
	return _SelectRange(index, index, !extend || fType == B_SINGLE_SELECTION_LIST);
}


ListSelection::Change
ListSelection::Select(int32 from, int32 to, bool extend)
{
	if (from > to)
		std::swap(from, to);
	// In a list of 10 rows, 5..99 becomes 5..9; a range wholly outside comes out reversed and is
	// dropped.
	from = std::max(from, 0);
	to = std::min(to, _Count() - 1);
	if (from > to)
		return {};
	if (fType == B_SINGLE_SELECTION_LIST)
		return _SelectRange(from, from, true);
	return _SelectRange(from, to, !extend);
}


// With replace, rows outside from..to lose their flag and the reported range grows to cover them:
// with rows 2 and 5 selected, choosing 8..9 reports 2..9.
ListSelection::Change
ListSelection::_SelectRange(int32 from, int32 to, bool replace)
{
	bool changed = false;
	int32 low = from;
	int32 high = to;
	if (replace && fFirst >= 0) {
		for (int32 i = fFirst; i <= fLast; i++) {
			if ((i < from || i > to) && fRows[i]->IsSelected()) {
				fRows[i]->Deselect();
				changed = true;
				low = std::min(low, i);
				high = std::max(high, i);
			}
		}
	}
	for (int32 i = from; i <= to; i++) {
		if (!fRows[i]->IsSelected()) {
			fRows[i]->Select();
			changed = true;
		}
	}
	if (replace || fFirst < 0) {
		fFirst = from;
		fLast = to;
	} else {
		fFirst = std::min(fFirst, from);
		fLast = std::max(fLast, to);
	}
	if (!changed)
		return {};
	_Changed();
	return {true, low, high};
}


ListSelection::Change
ListSelection::Deselect(int32 index)
{
	if (!IsSelected(index))
		return {};
	fRows[index]->Deselect();
	if (index == fFirst || index == fLast)
		_Rescan();
	_Changed();
	return {true, index, index};
}


ListSelection::Change
ListSelection::DeselectAll()
{
	if (fFirst < 0)
		return {};
	int32 first = fFirst;
	int32 last = fLast;
	for (int32 i = first; i <= last; i++)
		fRows[i]->Deselect();
	fFirst = fLast = -1;
	_Changed();
	return {true, first, last};
}


ListSelection::Change
ListSelection::DeselectExcept(int32 from, int32 to)
{
	if (fFirst < 0)
		return {};
	bool changed = false;
	int32 first = fFirst;
	int32 last = fLast;
	for (int32 i = first; i <= last; i++) {
		if ((i < from || i > to) && fRows[i]->IsSelected()) {
			fRows[i]->Deselect();
			changed = true;
		}
	}
	if (!changed)
		return {};
	_Rescan();
	_Changed();
	return {true, first, last};
}


void
ListSelection::_Rescan()
{
	// Both ends move inwards to the nearest rows still selected.
	int32 first = std::max(fFirst, 0);
	int32 last = std::min(fLast, _Count() - 1);
	while (first <= last && !fRows[first]->IsSelected())
		first++;
	while (last >= first && !fRows[last]->IsSelected())
		last--;
	if (first > last)
		fFirst = fLast = -1;
	else {
		fFirst = first;
		fLast = last;
	}
}


bool
ListSelection::IsSelected(int32 index) const
{
	return index >= 0 && index < _Count() && fRows[index]->IsSelected();
}


// Resumes at the last answer unless that lies past index, so asking for 0, 1, 2 and so on walks
// the span once. With rows 3, 7 and 9 selected, Nth(1) stores 7 and Nth(2) goes on from there to
// 9.
int32
ListSelection::Nth(int32 index) const
{
	if (index < 0 || fFirst < 0)
		return -1;
	int32 nth = 0;
	int32 row = fFirst;
	if (fCursorNth >= 0 && fCursorNth <= index) {
		nth = fCursorNth;
		row = fCursorIndex;
	}
	for (; row <= fLast; row++) {
		if (!fRows[row]->IsSelected())
			continue;
		if (nth == index) {
			fCursorNth = nth;
			fCursorIndex = row;
			return row;
		}
		nth++;
	}
	return -1;
}


void
ListSelection::RowAdded(int32 index)
{
	auto shift = [index](int32& row) {
		if (row >= index)
			row++;
	};
	if (fFirst >= 0) {
		shift(fFirst);
		shift(fLast);
	}
	shift(fAnchor);
	_Changed();
}


// Expects the row to be gone from the list already, as _Count() serves as the count left.
void
ListSelection::RowRemoved(int32 index, bool wasSelected)
{
	FollowRemoval(fAnchor, index, _Count());
	_Changed();
	if (fFirst < 0)
		return;
	if (index < fFirst) {
		fFirst--;
		fLast--;
	} else if (index <= fLast) {
		fLast--;
		if (wasSelected)
			_Rescan();
	}
}


void
ListSelection::RowsCleared()
{
	fFirst = fLast = fAnchor = -1;
	_Changed();
}


// An index whose own row goes passes to the row that follows, or to the new last one; with count 0
// it becomes -1.
void
ListSelection::FollowRemoval(int32& row, int32 index, int32 count)
{
	if (row > index)
		row--;
	else if (row == index)
		row = std::min(index, count - 1);
}

}	// namespace BPrivate
