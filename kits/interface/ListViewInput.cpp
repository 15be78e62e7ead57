/*
 * Turns mouse clicks and keys into selection changes, and builds the messages the list sends. Both
 * kinds of input go through the public selection calls, so redrawing and announcing a change
 * happen there; the anchor, kept by fSelection, fixes the other end of Shift ranges. Double clicks
 * and Enter call Invoke, which sends a copy carrying the indexes of the selected rows.
 */
#include <ListView.h>

#include <algorithm>

#include <Message.h>
#include <Window.h>

#include "InvocationMessage.h"
#include "ListSelection.h"


// #pragma mark - messages


void
BListView::SetSelectionMessage(BMessage* message)
{
	// Resetting to the pointer already held would delete the message and leave a dangling pointer.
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
	BMessage copy;
	if (status_t status = BPrivate::InvocationMessage(*this, message, this, &copy);
		status != B_OK)
		return status;
	// The i >= 0 test skips the loop when nothing is selected, so the copy then has no index
	// field.
	for (int32 i = fSelection->First(); i >= 0 && i <= fSelection->Last(); i++) {
		if (fItems[i]->IsSelected())
			copy.AddInt32("index", i);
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
	// Without a current message this counts as a plain single click.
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

	bool multiple = ListType() == B_MULTIPLE_SELECTION_LIST;
	int32 anchor = fSelection->Anchor();
	if (mods & B_COMMAND_KEY) {
		if (IsItemSelected(index))
			Deselect(index);
		else
			Select(index, multiple);
		fSelection->SetAnchor(index);
	} else if ((mods & B_SHIFT_KEY) && multiple && anchor >= 0) {
		// Adds to the selection and leaves the anchor alone, so the next Shift-click starts from
		// the same row.
		Select(std::min(anchor, index), std::max(anchor, index), true);
	} else {
		Select(index, false);
		fSelection->SetAnchor(index);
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
	// Stays -1 when no row has the focus or is selected; the arrow and page keys then go to row 0.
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
			else if (IsItemSelected(focus) && ListType() == B_MULTIPLE_SELECTION_LIST)
				Deselect(focus);
			else
				Select(focus, ListType() == B_MULTIPLE_SELECTION_LIST);
			break;
		case B_ENTER:
			if (!fSelection->IsEmpty())
				Invoke();
			break;
		default:
			BView::KeyDown(bytes, numBytes);
			break;
	}
}


// Clamps target, so callers may step past either end. With Shift the range replaces the selection:
// from anchor 3, moving to 7 and back to 6 leaves 3..6 selected.
void
BListView::_MoveFocus(int32 target, bool extend)
{
	target = std::clamp(target, 0, CountItems() - 1);
	if (extend && ListType() == B_MULTIPLE_SELECTION_LIST) {
		// A missing anchor is taken from the focus row, so this must come before the focus moves.
		if (fSelection->Anchor() < 0)
			fSelection->SetAnchor(fFocusRow >= 0 ? fFocusRow : target);
		int32 anchor = fSelection->Anchor();
		Select(std::min(anchor, target), std::max(anchor, target), false);
	} else {
		Select(target, false);
		fSelection->SetAnchor(target);
	}
	_SetFocusRow(target);
	_ScrollToItem(target);
}
