// The list view's selection without a window: ranges cut to the rows,
// single-selection lists, the span of the selected rows as rows are
// deselected, added and removed, and the rows a change asks to redraw.

#include <memory>
#include <vector>

#include <StringItem.h>

#include <gtest/gtest.h>

#include "ListSelection.h"

using BPrivate::ListSelection;

namespace {

// Ten unselected rows and a multiple selection over them. The selection holds row numbers while
// each item holds its own selected flag, so tests compare Walked with Selected or the expected
// rows.
class ListSelectionTest : public testing::Test {
protected:
	void SetUp() override
	{
		for (int i = 0; i < 10; i++)
			Add(i);
	}

	// Changes fRows only. Once rows are selected, a test must follow it with RowAdded at the same
	// index, or the selection's row numbers no longer match the items.
	void Add(int32 index)
	{
		fOwned.push_back(std::make_unique<BStringItem>("row"));
		fRows.insert(fRows.begin() + index, fOwned.back().get());
	}

	// The rows whose items say they are selected, in order.
	std::vector<int32> Selected() const
	{
		std::vector<int32> rows;
		for (size_t i = 0; i < fRows.size(); i++) {
			if (fRows[i]->IsSelected())
				rows.push_back(static_cast<int32>(i));
		}
		return rows;
	}

	// What Nth walks, from 0 until it answers -1.
	std::vector<int32> Walked() const
	{
		std::vector<int32> rows;
		for (int32 n = 0; fSelection.Nth(n) >= 0; n++)
			rows.push_back(fSelection.Nth(n));
		return rows;
	}

	// Both ends are included, so a change to row 7 alone is 7 to 7.
	void ExpectRedraw(ListSelection::Change change, int32 from, int32 to)
	{
		EXPECT_TRUE(change.changed);
		EXPECT_EQ(change.from, from);
		EXPECT_EQ(change.to, to);
	}

	// Keeps items alive in the order they were made, even after a test has erased their pointers
	// from fRows.
	std::vector<std::unique_ptr<BListItem>> fOwned;
	std::vector<BListItem*> fRows;
	// Built while fRows is still empty; it sees the rows SetUp adds because it works on that same
	// vector.
	ListSelection fSelection{fRows, B_MULTIPLE_SELECTION_LIST};
};


TEST_F(ListSelectionTest, RangesAreCutToTheRowsAndSingleListsTakeTheFirstRow)
{
	struct Case {
		list_view_type type;
		int32 from, to;
		std::vector<int32> selected;
	};
	const Case cases[] = {
		{B_MULTIPLE_SELECTION_LIST, 2, 5, {2, 3, 4, 5}},
		{B_MULTIPLE_SELECTION_LIST, 5, 2, {2, 3, 4, 5}},
		{B_MULTIPLE_SELECTION_LIST, -5, 1, {0, 1}},
		{B_MULTIPLE_SELECTION_LIST, 8, 100, {8, 9}},
		{B_MULTIPLE_SELECTION_LIST, 20, 30, {}},
		{B_MULTIPLE_SELECTION_LIST, -3, -1, {}},
		{B_SINGLE_SELECTION_LIST, 3, 7, {3}},
		{B_SINGLE_SELECTION_LIST, -2, 4, {0}},
	};
	for (const Case& test : cases) {
		SCOPED_TRACE(testing::Message() << test.from << ".." << test.to);
		ListSelection selection(fRows, test.type);
		ListSelection::Change change = selection.Select(test.from, test.to, false);
		EXPECT_EQ(Selected(), test.selected);
		EXPECT_EQ(change.changed, !test.selected.empty());
		EXPECT_EQ(selection.IsEmpty(), test.selected.empty());
		// The cases share the fixture's items, so flags left set here would show up in the next
		// case's Selected.
		selection.DeselectAll();
		EXPECT_TRUE(Selected().empty());
	}
	// A single row outside the list is ignored rather than cut to the nearest row.
	EXPECT_FALSE(fSelection.Select(-1, false).changed);
	EXPECT_FALSE(fSelection.Select(10, false).changed);
	EXPECT_TRUE(Selected().empty());
}


TEST_F(ListSelectionTest, ChangesNameTheRowsToRedrawAndNothingWhenNothingChanged)
{
	ExpectRedraw(fSelection.Select(2, 4, false), 2, 4);
	EXPECT_FALSE(fSelection.Select(3, 4, true).changed);
	ExpectRedraw(fSelection.Select(7, true), 7, 7);
	EXPECT_EQ(Walked(), (std::vector<int32>{2, 3, 4, 7}));
	// Replacing redraws the new row and every row it deselected.
	ExpectRedraw(fSelection.Select(5, false), 2, 7);
	EXPECT_EQ(Walked(), (std::vector<int32>{5}));
	EXPECT_FALSE(fSelection.Select(5, false).changed);
	EXPECT_FALSE(fSelection.Deselect(4).changed);
	ExpectRedraw(fSelection.Deselect(5), 5, 5);
	EXPECT_FALSE(fSelection.DeselectAll().changed);
	EXPECT_FALSE(fSelection.DeselectExcept(0, 9).changed);
}


TEST_F(ListSelectionTest, TheSpanShrinksToTheRowsStillSelected)
{
	fSelection.Select(2, 6, false);
	fSelection.Deselect(2);
	EXPECT_EQ(fSelection.First(), 3);
	fSelection.Deselect(6);
	EXPECT_EQ(fSelection.Last(), 5);
	// A row inside the span goes, so First and Last stay at 3 and 5 and the walk has to step over
	// the gap.
	fSelection.Deselect(4);
	EXPECT_EQ(Walked(), (std::vector<int32>{3, 5}));

	// Only row 3 is deselected, but the redraw runs to the end of the old span, row 5.
	ExpectRedraw(fSelection.DeselectExcept(5, 9), 3, 5);
	EXPECT_EQ(fSelection.First(), 5);
	EXPECT_EQ(fSelection.Last(), 5);
	ExpectRedraw(fSelection.DeselectAll(), 5, 5);
	EXPECT_TRUE(fSelection.IsEmpty());
	EXPECT_EQ(fSelection.Nth(0), -1);
}


TEST_F(ListSelectionTest, NthAnswersAfreshAfterEveryChange)
{
	fSelection.Select(1, 8, false);
	EXPECT_EQ(fSelection.Nth(3), 4);
	fSelection.Deselect(2);
	// Rows 1, 3, 4, 5 and on are left, so n = 3 moves from row 4 to row 5. Asking for a lower n
	// next checks that the walk can also go back.
	EXPECT_EQ(fSelection.Nth(3), 5);
	EXPECT_EQ(fSelection.Nth(1), 3);
	Add(0);
	fSelection.RowAdded(0);
	EXPECT_EQ(fSelection.Nth(1), 4);
	fRows.erase(fRows.begin() + 1);
	fSelection.RowRemoved(1, false);
	EXPECT_EQ(fSelection.Nth(0), 1);
	// Seven rows are still selected, 1 and 3 to 8, so n = 6 is the last that has an answer.
	EXPECT_EQ(fSelection.Nth(7), -1);
	EXPECT_EQ(fSelection.Nth(-1), -1);
}


TEST_F(ListSelectionTest, RowsComingAndGoingKeepTheSelectionAndTheAnchorOnTheirItems)
{
	fSelection.Select(3, false);
	fSelection.Select(5, true);
	fSelection.SetAnchor(5);
	BListItem* anchorItem = fRows[5];

	Add(0);
	fSelection.RowAdded(0);
	EXPECT_EQ(Walked(), (std::vector<int32>{4, 6}));
	EXPECT_EQ(fRows[fSelection.Anchor()], anchorItem);

	// A selected row goes: its state went with it (the list deselects it).
	fRows[4]->Deselect();
	fRows.erase(fRows.begin() + 4);
	// The item has already left fRows and been deselected, so the second argument has to tell the
	// selection that the row was selected.
	fSelection.RowRemoved(4, true);
	EXPECT_EQ(Walked(), (std::vector<int32>{5}));
	EXPECT_EQ(fSelection.First(), 5);
	EXPECT_EQ(fRows[fSelection.Anchor()], anchorItem);

	// The anchor's own row goes: the row now in its place takes it, and at
	// the end of the list the row before it.
	fRows.erase(fRows.begin() + 5);
	fSelection.RowRemoved(5, true);
	EXPECT_TRUE(fSelection.IsEmpty());
	EXPECT_EQ(fSelection.Anchor(), 5);
	// Nine rows are left, so the anchor is row 8; once that row is popped, it must fall back to
	// row 7.
	fSelection.SetAnchor(static_cast<int32>(fRows.size()) - 1);
	fRows.pop_back();
	fSelection.RowRemoved(static_cast<int32>(fRows.size()), false);
	EXPECT_EQ(fSelection.Anchor(), static_cast<int32>(fRows.size()) - 1);

	fSelection.Select(0, 2, false);
	fSelection.RowsCleared();
	EXPECT_TRUE(fSelection.IsEmpty());
	EXPECT_EQ(fSelection.Anchor(), -1);
}


TEST_F(ListSelectionTest, BecomingSingleKeepsTheFirstSelectedRow)
{
	fSelection.Select(2, 5, false);
	// Row 2 stays and rows 3 to 5 are deselected, but the redraw covers the whole old span.
	ExpectRedraw(fSelection.SetType(B_SINGLE_SELECTION_LIST), 2, 5);
	EXPECT_EQ(Selected(), (std::vector<int32>{2}));
	EXPECT_FALSE(fSelection.SetType(B_SINGLE_SELECTION_LIST).changed);
	// Extending a single-selection list replaces.
	fSelection.Select(7, true);
	EXPECT_EQ(Selected(), (std::vector<int32>{7}));
	// Going back to multiple deselects nothing, so row 7 is still there for the next Select to
	// extend.
	EXPECT_FALSE(fSelection.SetType(B_MULTIPLE_SELECTION_LIST).changed);
	fSelection.Select(8, true);
	EXPECT_EQ(Selected(), (std::vector<int32>{7, 8}));
}

}	// namespace
