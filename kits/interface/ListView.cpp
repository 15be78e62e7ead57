/*
 * Shows a column of rows, scrolls it and announces selection changes. Row data sits in three
 * parallel vectors, the items, their tops and their widths, which must grow and shrink together;
 * tops are computed only when asked for. Adding or removing a row updates these and the selection,
 * and leads to a redraw and a scroll bar update, which an open Batch puts off. Selection calls go
 * to fSelection, and the rows it reports as changed are redrawn before the hook and the message go
 * out.
 */
#include <ListView.h>

#include <algorithm>
#include <cmath>

#include <Font.h>
#include <Message.h>
#include <ScrollBar.h>
#include <ScrollView.h>
#include <Window.h>

#include "ListSelection.h"


namespace {

// Scroll step of an empty list.
const float kDefaultStep = 20;

}	// namespace


BListView::BListView(BRect frame, const char* name, list_view_type type, uint32 resizingMode,
	uint32 flags)
	:
	BView(frame, name, resizingMode, flags),
	fSelection(std::make_unique<BPrivate::ListSelection>(fItems, type))
{
	SetViewColor(ui_color(B_LIST_BACKGROUND_COLOR));
	SetLowColor(ViewColor());
}


// The items are the caller's, who may have deleted them already.
BListView::~BListView() = default;


void
BListView::AttachedToWindow()
{
	// A target set before the list joined a window is kept.
	if (!Messenger().IsValid())
		SetTarget(Window());
	_FixupScrollBars();
}


// #pragma mark - rows


bool
BListView::AddItem(BListItem* item)
{
	return AddItem(item, CountItems());
}


bool
BListView::AddItem(BListItem* item, int32 atIndex)
{
	if (item == nullptr || atIndex < 0 || atIndex > CountItems())
		return false;
	// RowAdded takes the new row as not selected, so a flag left over from elsewhere must go
	// first.
	item->Deselect();
	// One font object for every row: assigning keeps its storage.
	GetFont(&fItemFont);
	item->Update(this, &fItemFont);

	if (atIndex == CountItems()) {
		fItems.push_back(item);
		fTops.push_back(0);
		fWidths.push_back(item->Width());
	} else {
		fItems.insert(fItems.begin() + atIndex, item);
		fTops.insert(fTops.begin() + atIndex, 0);
		fWidths.insert(fWidths.begin() + atIndex, item->Width());
	}
	// The 0 stored above is a placeholder: with tops 0..9 valid, an insertion at 3 leaves only
	// 0..2 valid.
	fTopsValid = std::min(fTopsValid, atIndex);
	fTotalHeight += item->Height();
	_WidthAdded(item->Width());

	fSelection->RowAdded(atIndex);
	for (int32* row : {&fFocusRow, &fLastClicked}) {
		if (*row >= atIndex)
			(*row)++;
	}

	_RowsChanged(atIndex);
	return true;
}


bool
BListView::RemoveItem(BListItem* item)
{
	return RemoveItem(IndexOf(item)) != nullptr;
}


BListItem*
BListView::RemoveItem(int32 index)
{
	BListItem* item = ItemAt(index);
	if (item == nullptr)
		return nullptr;
	// Before the row goes: the rows below it move up over its place.
	if (fBatchLevel == 0)
		_InvalidateFrom(index);
	bool wasSelected = item->IsSelected();
	item->Deselect();

	const float width = fWidths[index];
	fItems.erase(fItems.begin() + index);
	fTops.erase(fTops.begin() + index);
	fWidths.erase(fWidths.begin() + index);
	fTopsValid = std::min(fTopsValid, index);
	fTotalHeight -= item->Height();
	// Adding and subtracting floats can leave a small remainder; an empty list must measure
	// exactly 0.
	if (fItems.empty())
		fTotalHeight = 0;
	_WidthRemoved(width);

	fSelection->RowRemoved(index, wasSelected);
	BPrivate::ListSelection::FollowRemoval(fFocusRow, index, CountItems());
	// The focus passes to a neighbouring row, but the last click does not: a second click on the
	// row that moved up here must not count as a double click.
	if (fLastClicked == index)
		fLastClicked = -1;
	else if (fLastClicked > index)
		fLastClicked--;
	if (wasSelected)
		_SelectionDidChange();
	if (fBatchLevel == 0)
		_FixupScrollBars();
	else
		_RowsChanged(index);
	return item;
}


bool
BListView::RemoveItems(int32 index, int32 count)
{
	if (index < 0 || count < 0 || index + count > CountItems())
		return false;
	// The same index each time, since the rows below move up.
	for (int32 i = 0; i < count; i++)
		RemoveItem(index);
	return true;
}


void
BListView::MakeEmpty()
{
	if (fItems.empty())
		return;
	// Read before RowsCleared resets the selection. The row flags must also be cleared while
	// fItems still holds the rows, as RowsCleared does not touch them.
	bool hadSelection = !fSelection->IsEmpty();
	for (BListItem* item : fItems)
		item->Deselect();
	Invalidate();
	fItems.clear();
	fTops.clear();
	fWidths.clear();
	fTopsValid = 0;
	fTotalHeight = 0;
	fWidest = 0;
	fWidestCount = 0;
	fWidestStale = false;
	fSelection->RowsCleared();
	fFocusRow = fLastClicked = -1;
	if (hadSelection)
		_SelectionDidChange();
	_RowsChanged(0);
}


BListView::Batch::Batch(BListView* list)
	:
	fList(list)
{
	fList->fBatchLevel++;
}


BListView::Batch::~Batch()
{
	fList->_EndBatch();
}


// In a batch only the lowest index is kept: changes at 7 and then at 3 end in one redraw from row
// 3, since whatever follows a changed row may have moved.
void
BListView::_RowsChanged(int32 index)
{
	if (fBatchLevel > 0) {
		fBatchFrom = fBatchChanged ? std::min(fBatchFrom, index) : index;
		fBatchChanged = true;
		return;
	}
	_InvalidateFrom(index);
	_FixupScrollBars();
}


void
BListView::_EndBatch()
{
	if (--fBatchLevel > 0 || !fBatchChanged)
		return;
	// Cleared so that the next batch starts afresh; with the level at 0, _RowsChanged now acts at
	// once.
	fBatchChanged = false;
	_RowsChanged(fBatchFrom);
}


BListItem*
BListView::ItemAt(int32 index) const
{
	if (index < 0 || index >= CountItems())
		return nullptr;
	return fItems[index];
}


int32
BListView::IndexOf(const BListItem* item) const
{
	if (item == nullptr)
		return -1;
	auto found = std::find(fItems.begin(), fItems.end(), item);
	return found != fItems.end() ? static_cast<int32>(found - fItems.begin()) : -1;
}


int32
BListView::IndexOf(BPoint point) const
{
	return _IndexAtY(point.y);
}


// Extends the valid run of tops up to through, which must be an existing row. Each top is the one
// above plus that row's height: heights 18, 18 and 20 give tops 0, 18 and 36.
void
BListView::_ValidateTops(int32 through) const
{
	for (int32 i = fTopsValid; i <= through; i++)
		fTops[i] = i == 0 ? 0 : fTops[i - 1] + fItems[i - 1]->Height();
	fTopsValid = std::max(fTopsValid, through + 1);
}


float
BListView::_TopOf(int32 index) const
{
	// One past the last row yields the list's bottom, which _InvalidateRange relies on for to + 1.
	if (index >= CountItems())
		return fTotalHeight;
	_ValidateTops(index);
	return fTops[index];
}


int32
BListView::_IndexAtY(float y) const
{
	if (fItems.empty() || y < 0 || y >= fTotalHeight)
		return -1;
	_ValidateTops(CountItems() - 1);
	// The first top greater than y belongs to the row after the one wanted: with tops 0, 18 and
	// 36, y = 18 finds 36 and gives row 1.
	auto above = std::upper_bound(fTops.begin(), fTops.end(), y);
	return static_cast<int32>(above - fTops.begin()) - 1;
}


BRect
BListView::ItemFrame(int32 index) const
{
	BListItem* item = ItemAt(index);
	if (item == nullptr)
		return BRect();
	BRect bounds = Bounds();
	float top = _TopOf(index);
	// Edges are inclusive: a row 18 high with its top at 18 spans 18 to 35.
	return BRect(bounds.left, top, bounds.right, top + item->Height() - 1);
}


void
BListView::InvalidateItem(int32 index)
{
	BRect frame = ItemFrame(index);
	if (!frame.IsValid())
		return;
	Invalidate(frame);
	// A row whose text changed may have changed its width too.
	float width = fItems[index]->Width();
	if (width == fWidths[index])
		return;
	// The old width has to be uncounted before fWidths forgets it, and the new one stored before
	// it is counted.
	_WidthRemoved(fWidths[index]);
	fWidths[index] = width;
	_WidthAdded(width);
	if (fBatchLevel > 0)
		_RowsChanged(index);
	else
		_FixupScrollBars();
}


void
BListView::_InvalidateFrom(int32 index)
{
	if (Window() == nullptr)
		return;
	BRect bounds = Bounds();
	float top = _TopOf(index);
	if (top <= bounds.bottom)
		Invalidate(BRect(bounds.left, std::max(top, bounds.top), bounds.right, bounds.bottom));
}


void
BListView::_InvalidateRange(int32 from, int32 to)
{
	if (Window() == nullptr || from > to)
		return;
	BRect bounds = Bounds();
	float top = std::max(_TopOf(from), bounds.top);
	float bottom = std::min(_TopOf(to + 1) - 1, bounds.bottom);
	if (top <= bottom)
		Invalidate(BRect(bounds.left, top, bounds.right, bottom));
}


// Callers store the width in fWidths first, so while the maximum is stale there is nothing to
// count here: the scan in _Widest will see it.
void
BListView::_WidthAdded(float width)
{
	if (fWidestStale)
		return;
	if (width > fWidest) {
		fWidest = width;
		fWidestCount = 1;
	} else if (width == fWidest)
		fWidestCount++;
}


// The count falls only for a row as wide as the widest. Of widths 80, 120 and 120, losing one 120
// leaves the maximum known; losing the second marks it stale.
void
BListView::_WidthRemoved(float width)
{
	// The next widest is looked for once, when the bars need it: removing
	// the rows widest first must not scan the list for each one.
	if (fWidestStale || width != fWidest || --fWidestCount > 0)
		return;
	fWidestStale = true;
}


float
BListView::_Widest() const
{
	if (fWidestStale) {
		fWidestStale = false;
		fWidest = 0;
		fWidestCount = 0;
		for (float width : fWidths) {
			if (width > fWidest) {
				fWidest = width;
				fWidestCount = 1;
			} else if (width == fWidest)
				fWidestCount++;
		}
	}
	return fWidest;
}


// #pragma mark - drawing


void
BListView::Draw(BRect updateRect)
{
	int32 first = _IndexAtY(std::max(updateRect.top, 0.0f));
	if (first < 0)
		return;
	for (int32 i = first; i < CountItems(); i++) {
		BRect frame = ItemFrame(i);
		if (frame.top > updateRect.bottom)
			break;
		fItems[i]->DrawItem(this, frame, false);
	}
	// The frame is drawn last, or the rows would paint over it.
	if (_FocusShown()) {
		BRect frame = ItemFrame(fFocusRow);
		if (frame.Intersects(updateRect)) {
			PushState();
			SetDrawingMode(B_OP_COPY);
			SetHighColor(ui_color(B_KEYBOARD_NAVIGATION_COLOR));
			StrokeRect(frame);
			PopState();
		}
	}
}


bool
BListView::_FocusShown() const
{
	return fFocusRow >= 0 && fFocusRow < CountItems() && IsFocus() && Window() != nullptr
		&& Window()->IsActive();
}


void
BListView::MakeFocus(bool focus)
{
	// Called with false also after the window gave the focus to another
	// view, so the focus row is redrawn either way.
	BView::MakeFocus(focus);
	InvalidateItem(fFocusRow);
}


void
BListView::WindowActivated(bool)
{
	if (IsFocus())
		InvalidateItem(fFocusRow);
}


void
BListView::_SetFocusRow(int32 index)
{
	if (index == fFocusRow)
		return;
	// Asked both before and after the change, because _FocusShown looks at fFocusRow itself.
	if (_FocusShown())
		InvalidateItem(fFocusRow);
	fFocusRow = index;
	if (_FocusShown())
		InvalidateItem(fFocusRow);
}


// #pragma mark - scrolling


void
BListView::TargetedByScrollView(BScrollView* scrollView)
{
	fScrollView = scrollView;
	_FixupScrollBars();
}


void
BListView::FrameResized(float, float)
{
	_FixupScrollBars();
}


// Bounds edges are inclusive, hence the + 1 for the visible extent. With rows 500 high in all and
// 200 visible, the proportion is 0.4 and the range 0 to 300. A page step keeps one row of overlap,
// but is never smaller than a single step.
void
BListView::_FixupScrollBars()
{
	if (fScrollView == nullptr)
		return;
	BRect bounds = Bounds();
	if (BScrollBar* bar = fScrollView->ScrollBar(B_VERTICAL)) {
		float visible = bounds.Height() + 1;
		float step = fItems.empty() ? kDefaultStep : fItems[0]->Height();
		bar->SetSteps(step, std::max(step, visible - step));
		bar->SetProportion(fTotalHeight > visible ? visible / fTotalHeight : 1);
		bar->SetRange(0, std::max(0.0f, std::ceil(fTotalHeight - visible)));
	}
	if (BScrollBar* bar = fScrollView->ScrollBar(B_HORIZONTAL)) {
		float visible = bounds.Width() + 1;
		float widest = _Widest();
		bar->SetSteps(kDefaultStep / 2, std::max(kDefaultStep, visible - kDefaultStep));
		bar->SetProportion(widest > visible ? visible / widest : 1);
		bar->SetRange(0, std::max(0.0f, std::ceil(widest - visible)));
	}
}


void
BListView::_ScrollToItem(int32 index)
{
	BRect frame = ItemFrame(index);
	if (!frame.IsValid())
		return;
	// Scrolls no further than needed: a row ending at 251, below a view whose Height() is 199,
	// puts the view's top at 52.
	BRect bounds = Bounds();
	if (frame.top < bounds.top)
		ScrollTo(bounds.left, frame.top);
	else if (frame.bottom > bounds.bottom)
		ScrollTo(bounds.left, std::max(0.0f, frame.bottom - bounds.Height()));
}


void
BListView::ScrollToSelection()
{
	_ScrollToItem(CurrentSelection(0));
}


// A page is one row less than fits, but at least 1: 200 visible with rows 18 high gives 11 - 1 =
// 10. The focus row supplies the height, or row 0 when there is no focus row.
int32
BListView::_RowsPerPage() const
{
	float height = fItems.empty() ? kDefaultStep
		: fItems[std::max(0, std::min(fFocusRow, CountItems() - 1))]->Height();
	return std::max(1, static_cast<int32>((Bounds().Height() + 1) / std::max(1.0f, height)) - 1);
}


// #pragma mark - selection


list_view_type
BListView::ListType() const
{
	return fSelection->Type();
}


void
BListView::SetListType(list_view_type type)
{
	_SelectionChanged(fSelection->SetType(type));
}


void
BListView::Select(int32 index, bool extend)
{
	_SelectionChanged(fSelection->Select(index, extend));
}


void
BListView::Select(int32 from, int32 to, bool extend)
{
	_SelectionChanged(fSelection->Select(from, to, extend));
}


void
BListView::Deselect(int32 index)
{
	BPrivate::ListSelection::Change change = fSelection->Deselect(index);
	if (!change.changed)
		return;
	InvalidateItem(index);
	_SelectionDidChange();
}


void
BListView::DeselectAll()
{
	_SelectionChanged(fSelection->DeselectAll());
}


void
BListView::DeselectExcept(int32 from, int32 to)
{
	_SelectionChanged(fSelection->DeselectExcept(from, to));
}


bool
BListView::IsItemSelected(int32 index) const
{
	return fSelection->IsSelected(index);
}


int32
BListView::CurrentSelection(int32 index) const
{
	return fSelection->Nth(index);
}


void
BListView::SelectionChanged()
{
}


void
BListView::_SelectionChanged(const BPrivate::ListSelectionChange& change)
{
	if (!change.changed)
		return;
	_InvalidateRange(change.from, change.to);
	_SelectionDidChange();
}


void
BListView::_SelectionDidChange()
{
	SelectionChanged();
	// Without this check, Invoke(nullptr) would send the invocation message instead.
	if (fSelectionMessage != nullptr)
		Invoke(fSelectionMessage.get());
}
