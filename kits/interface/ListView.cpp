#include <ListView.h>

#include <algorithm>
#include <cmath>

#include <Font.h>
#include <Message.h>
#include <ScrollBar.h>
#include <ScrollView.h>
#include <Window.h>


namespace {

// Scroll step of an empty list.
const float kDefaultStep = 20;

}	// namespace


BListView::BListView(BRect frame, const char* name, list_view_type type, uint32 resizingMode,
	uint32 flags)
	:
	BView(frame, name, resizingMode, flags),
	fListType(type)
{
	SetViewColor(ui_color(B_LIST_BACKGROUND_COLOR));
	SetLowColor(ViewColor());
}


// The items are the caller's, who may have deleted them already.
BListView::~BListView() = default;


void
BListView::AttachedToWindow()
{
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
	item->Deselect();
	BFont font;
	GetFont(&font);
	item->Update(this, &font);

	fItems.insert(fItems.begin() + atIndex, item);
	fTops.insert(fTops.begin() + atIndex, 0);
	fWidths.insert(fWidths.begin() + atIndex, item->Width());
	fTopsValid = std::min(fTopsValid, atIndex);
	fTotalHeight += item->Height();
	_WidthAdded(item->Width());

	auto shift = [atIndex](int32& index) {
		if (index >= atIndex)
			index++;
	};
	if (fFirstSelected >= 0) {
		shift(fFirstSelected);
		shift(fLastSelected);
	}
	shift(fAnchor);
	shift(fFocusRow);
	shift(fLastClicked);
	fCursorNth = -1;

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
	if (fItems.empty())
		fTotalHeight = 0;
	_WidthRemoved(width);

	auto shift = [index, this](int32& row) {
		if (row > index)
			row--;
		else if (row == index)
			row = std::min(index, CountItems() - 1);
	};
	shift(fAnchor);
	shift(fFocusRow);
	if (fLastClicked == index)
		fLastClicked = -1;
	else if (fLastClicked > index)
		fLastClicked--;
	fCursorNth = -1;

	if (fFirstSelected >= 0) {
		if (index < fFirstSelected) {
			fFirstSelected--;
			fLastSelected--;
		} else if (index <= fLastSelected) {
			fLastSelected--;
			if (wasSelected)
				_RescanSelection();
		}
	}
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
	for (int32 i = 0; i < count; i++)
		RemoveItem(index);
	return true;
}


void
BListView::MakeEmpty()
{
	if (fItems.empty())
		return;
	bool hadSelection = fFirstSelected >= 0;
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
	fFirstSelected = fLastSelected = -1;
	fAnchor = fFocusRow = fLastClicked = -1;
	fCursorNth = -1;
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


int32
BListView::_RowsPerPage() const
{
	float height = fItems.empty() ? kDefaultStep
		: fItems[std::max(0, std::min(fFocusRow, CountItems() - 1))]->Height();
	return std::max(1, static_cast<int32>((Bounds().Height() + 1) / std::max(1.0f, height)) - 1);
}


// #pragma mark - selection


void
BListView::SetListType(list_view_type type)
{
	if (type == fListType)
		return;
	fListType = type;
	if (type == B_SINGLE_SELECTION_LIST && fFirstSelected >= 0
		&& fLastSelected > fFirstSelected)
		_SelectRange(fFirstSelected, fFirstSelected, true);
}


void
BListView::Select(int32 index, bool extend)
{
	if (index < 0 || index >= CountItems())
		return;
	_SelectRange(index, index, !extend || fListType == B_SINGLE_SELECTION_LIST);
}


void
BListView::Select(int32 from, int32 to, bool extend)
{
	if (from > to)
		std::swap(from, to);
	from = std::max(from, 0);
	to = std::min(to, CountItems() - 1);
	if (from > to)
		return;
	if (fListType == B_SINGLE_SELECTION_LIST) {
		_SelectRange(from, from, true);
		return;
	}
	_SelectRange(from, to, !extend);
}


void
BListView::_SelectRange(int32 from, int32 to, bool replace)
{
	bool changed = false;
	int32 low = from;
	int32 high = to;
	if (replace && fFirstSelected >= 0) {
		for (int32 i = fFirstSelected; i <= fLastSelected; i++) {
			if ((i < from || i > to) && fItems[i]->IsSelected()) {
				fItems[i]->Deselect();
				changed = true;
				low = std::min(low, i);
				high = std::max(high, i);
			}
		}
	}
	for (int32 i = from; i <= to; i++) {
		if (!fItems[i]->IsSelected()) {
			fItems[i]->Select();
			changed = true;
		}
	}
	if (replace || fFirstSelected < 0) {
		fFirstSelected = from;
		fLastSelected = to;
	} else {
		fFirstSelected = std::min(fFirstSelected, from);
		fLastSelected = std::max(fLastSelected, to);
	}
	if (!changed)
		return;
	_InvalidateRange(low, high);
	_SelectionDidChange();
}


bool
BListView::_DeselectOne(int32 index)
{
	BListItem* item = ItemAt(index);
	if (item == nullptr || !item->IsSelected())
		return false;
	item->Deselect();
	if (index == fFirstSelected || index == fLastSelected)
		_RescanSelection();
	InvalidateItem(index);
	return true;
}


void
BListView::_RescanSelection()
{
	// Both ends move inwards to the nearest rows still selected.
	int32 first = std::max(fFirstSelected, 0);
	int32 last = std::min(fLastSelected, CountItems() - 1);
	while (first <= last && !fItems[first]->IsSelected())
		first++;
	while (last >= first && !fItems[last]->IsSelected())
		last--;
	if (first > last)
		fFirstSelected = fLastSelected = -1;
	else {
		fFirstSelected = first;
		fLastSelected = last;
	}
}


void
BListView::Deselect(int32 index)
{
	if (_DeselectOne(index))
		_SelectionDidChange();
}


void
BListView::DeselectAll()
{
	if (fFirstSelected < 0)
		return;
	int32 first = fFirstSelected;
	int32 last = fLastSelected;
	for (int32 i = first; i <= last; i++)
		fItems[i]->Deselect();
	fFirstSelected = fLastSelected = -1;
	_InvalidateRange(first, last);
	_SelectionDidChange();
}


void
BListView::DeselectExcept(int32 from, int32 to)
{
	if (fFirstSelected < 0)
		return;
	bool changed = false;
	int32 first = fFirstSelected;
	int32 last = fLastSelected;
	for (int32 i = first; i <= last; i++) {
		if ((i < from || i > to) && fItems[i]->IsSelected()) {
			fItems[i]->Deselect();
			changed = true;
		}
	}
	if (!changed)
		return;
	_RescanSelection();
	_InvalidateRange(first, last);
	_SelectionDidChange();
}


bool
BListView::IsItemSelected(int32 index) const
{
	BListItem* item = ItemAt(index);
	return item != nullptr && item->IsSelected();
}


int32
BListView::CurrentSelection(int32 index) const
{
	if (index < 0 || fFirstSelected < 0)
		return -1;
	int32 nth = 0;
	int32 row = fFirstSelected;
	if (fCursorNth >= 0 && fCursorNth <= index) {
		nth = fCursorNth;
		row = fCursorIndex;
	}
	for (; row <= fLastSelected; row++) {
		if (!fItems[row]->IsSelected())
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
BListView::SelectionChanged()
{
}


void
BListView::_SelectionDidChange()
{
	fCursorNth = -1;
	SelectionChanged();
	if (fSelectionMessage != nullptr)
		Invoke(fSelectionMessage.get());
}


// #pragma mark - messages


void
BListView::SetSelectionMessage(BMessage* message)
{
	if (message != fSelectionMessage.get())
		fSelectionMessage.reset(message);
}


void
BListView::SetInvocationMessage(BMessage* message)
{
	SetMessage(message);
}


uint32
BListView::SelectionCommand() const
{
	return fSelectionMessage != nullptr ? fSelectionMessage->what : 0;
}


status_t
BListView::Invoke(BMessage* message)
{
	if (message == nullptr)
		message = Message();
	if (message == nullptr)
		return B_BAD_VALUE;
	BMessage copy(*message);
	copy.AddInt64("when", system_time());
	copy.AddPointer("source", this);
	if (fFirstSelected >= 0) {
		for (int32 i = fFirstSelected; i <= fLastSelected; i++) {
			if (fItems[i]->IsSelected())
				copy.AddInt32("index", i);
		}
	}
	return BInvoker::Invoke(&copy);
}


// #pragma mark - input


void
BListView::MouseDown(BPoint where)
{
	if (Flags() & B_NAVIGABLE)
		MakeFocus(true);
	BMessage* message = Window() != nullptr ? Window()->CurrentMessage() : nullptr;
	uint32 mods = message != nullptr ? static_cast<uint32>(message->GetInt32("modifiers", 0)) : 0;
	int32 clicks = message != nullptr ? message->GetInt32("clicks", 1) : 1;

	int32 index = IndexOf(where);
	if (index < 0) {
		if ((mods & (B_SHIFT_KEY | B_COMMAND_KEY)) == 0)
			DeselectAll();
		fLastClicked = -1;
		return;
	}
	if (!fItems[index]->IsEnabled())
		return;
	if (clicks == 2 && index == fLastClicked && IsItemSelected(index)) {
		Invoke();
		return;
	}
	fLastClicked = index;

	bool multiple = fListType == B_MULTIPLE_SELECTION_LIST;
	if (mods & B_COMMAND_KEY) {
		if (IsItemSelected(index))
			Deselect(index);
		else
			Select(index, multiple);
		fAnchor = index;
	} else if ((mods & B_SHIFT_KEY) && multiple && fAnchor >= 0) {
		Select(std::min(fAnchor, index), std::max(fAnchor, index), true);
	} else {
		Select(index, false);
		fAnchor = index;
	}
	_SetFocusRow(index);
}


void
BListView::KeyDown(const char* bytes, int32 numBytes)
{
	if (numBytes != 1 || fItems.empty()) {
		BView::KeyDown(bytes, numBytes);
		return;
	}
	BMessage* message = Window() != nullptr ? Window()->CurrentMessage() : nullptr;
	uint32 mods = message != nullptr ? static_cast<uint32>(message->GetInt32("modifiers", 0)) : 0;
	bool extend = (mods & B_SHIFT_KEY) != 0;
	int32 last = CountItems() - 1;
	int32 focus = fFocusRow >= 0 ? fFocusRow : CurrentSelection(0);

	switch (bytes[0]) {
		case B_UP_ARROW:
			_MoveFocus(focus < 0 ? 0 : focus - 1, extend);
			break;
		case B_DOWN_ARROW:
			_MoveFocus(focus < 0 ? 0 : focus + 1, extend);
			break;
		case B_HOME:
			_MoveFocus(0, extend);
			break;
		case B_END:
			_MoveFocus(last, extend);
			break;
		case B_PAGE_UP:
			_MoveFocus(focus < 0 ? 0 : focus - _RowsPerPage(), extend);
			break;
		case B_PAGE_DOWN:
			_MoveFocus(focus < 0 ? 0 : focus + _RowsPerPage(), extend);
			break;
		case B_SPACE:
			if (focus < 0)
				_MoveFocus(0, false);
			else if (IsItemSelected(focus) && fListType == B_MULTIPLE_SELECTION_LIST)
				Deselect(focus);
			else
				Select(focus, fListType == B_MULTIPLE_SELECTION_LIST);
			break;
		case B_ENTER:
			if (fFirstSelected >= 0)
				Invoke();
			break;
		default:
			BView::KeyDown(bytes, numBytes);
			break;
	}
}


void
BListView::_MoveFocus(int32 target, bool extend)
{
	target = std::clamp(target, 0, CountItems() - 1);
	if (extend && fListType == B_MULTIPLE_SELECTION_LIST) {
		if (fAnchor < 0)
			fAnchor = fFocusRow >= 0 ? fFocusRow : target;
		Select(std::min(fAnchor, target), std::max(fAnchor, target), false);
	} else {
		Select(target, false);
		fAnchor = target;
	}
	_SetFocusRow(target);
	_ScrollToItem(target);
}
