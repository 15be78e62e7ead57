#pragma once

// A vertical list of rows (BListItem) with single or multiple selection.
//
// - Items are not owned: whoever adds an item deletes it, after removing
//   it or after MakeEmpty. Removing an item deselects it.
// - The selection message is sent to the target whenever the selection
//   changes, by the user or by a call, once per change (Select(0, 4999)
//   sends one). The invocation message is sent on a double click and on
//   Enter. Both go out as copies with "when" (int64), "source" (pointer)
//   and one int32 "index" per selected row, lowest first. Without a target
//   of its own the list targets its window once it joins one.
// - Mouse: a click selects its row alone; Ctrl-click toggles a row; Shift-
//   click adds the rows from the anchor (the row last clicked alone) to the
//   clicked one; a double click on a selected row invokes. Keys: Up, Down,
//   Home, End, Page Up and Page Down move the focus row and select it
//   (with Shift, the rows from the anchor to it become the selection);
//   Space toggles the focus row; Enter invokes. The focus row is framed
//   while the list has the keyboard in an active window.
// - Only rows meeting the update rectangle are drawn, found by binary
//   search, so a redraw costs what is visible, not the list's length.
// - Inside a BScrollView the bars follow the rows' total height and the
//   widest row (BListItem::Width), as rows come and go and as the view is
//   resized (B_FRAME_EVENTS). InvalidateItem also takes up a new Width()
//   of its item (a kit extension), so the bars follow a row whose text
//   changed.
// - Rows added or removed while a BListView::Batch is open (a kit
//   extension) lay out the list and its bars once, when the last batch
//   closes, instead of once per row; selection messages still go at once.
//
// Contract: as for any view; once attached, call it with its window
// locked.

#include <memory>
#include <vector>

#include <Invoker.h>
#include <ListItem.h>
#include <Message.h>
#include <View.h>

class BScrollView;

namespace BPrivate {
class ListSelection;
struct ListSelectionChange;
}

enum list_view_type {
	B_SINGLE_SELECTION_LIST,
	B_MULTIPLE_SELECTION_LIST
};

class BListView : public BView, public BInvoker {
public:
	BListView(BRect frame, const char* name, list_view_type type = B_SINGLE_SELECTION_LIST,
		uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
		uint32 flags = B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE);
	~BListView() override;

	void AttachedToWindow() override;
	void Draw(BRect updateRect) override;
	void MouseDown(BPoint where) override;
	void KeyDown(const char* bytes, int32 numBytes) override;
	void MakeFocus(bool focus = true) override;
	void WindowActivated(bool active) override;
	void FrameResized(float newWidth, float newHeight) override;
	void TargetedByScrollView(BScrollView* scrollView) override;

	// Defers the invalidation and the scroll bars of the rows added or
	// removed while it lives; batches nest.
	class Batch {
	public:
		explicit Batch(BListView* list);
		~Batch();
		Batch(const Batch&) = delete;
		Batch& operator=(const Batch&) = delete;

	private:
		BListView* fList;
	};

	// Rows. AddItem fails (false) for nullptr or an index outside
	// 0..CountItems(); it sizes the item with Update.
	virtual bool AddItem(BListItem* item);
	virtual bool AddItem(BListItem* item, int32 atIndex);
	virtual bool RemoveItem(BListItem* item);
	// The removed item, or nullptr for an index out of range.
	virtual BListItem* RemoveItem(int32 index);
	virtual bool RemoveItems(int32 index, int32 count);
	virtual void MakeEmpty();
	BListItem* ItemAt(int32 index) const;
	BListItem* FirstItem() const { return ItemAt(0); }
	BListItem* LastItem() const { return ItemAt(CountItems() - 1); }
	int32 IndexOf(const BListItem* item) const;
	// The row under point (view coordinates), or -1.
	int32 IndexOf(BPoint point) const;
	bool HasItem(const BListItem* item) const { return IndexOf(item) >= 0; }
	int32 CountItems() const { return static_cast<int32>(fItems.size()); }
	bool IsEmpty() const { return fItems.empty(); }
	BRect ItemFrame(int32 index) const;
	// Redraws the row and takes up its Width() if it changed.
	void InvalidateItem(int32 index);
	// Scrolls the first selected row into view.
	void ScrollToSelection();

	// Selection. Indexes outside the list are ignored; a range is cut to
	// the rows the list holds. A single-selection list takes the first row
	// of a range.
	virtual void SetListType(list_view_type type);
	list_view_type ListType() const;
	void Select(int32 index, bool extend = false);
	void Select(int32 from, int32 to, bool extend = false);
	bool IsItemSelected(int32 index) const;
	// The index-th selected row in list order, or -1.
	int32 CurrentSelection(int32 index = 0) const;
	void Deselect(int32 index);
	void DeselectAll();
	void DeselectExcept(int32 from, int32 to);
	// Hook, called once per change before the selection message goes.
	virtual void SelectionChanged();

	// Messages; the list takes them (nullptr: none).
	virtual void SetSelectionMessage(BMessage* message);
	virtual void SetInvocationMessage(BMessage* message);
	BMessage* SelectionMessage() const { return fSelectionMessage.get(); }
	uint32 SelectionCommand() const;
	BMessage* InvocationMessage() const { return Message(); }
	uint32 InvocationCommand() const { return Command(); }
	// Sends message (or the invocation message) with the fields above.
	status_t Invoke(BMessage* message = nullptr) override;

private:
	float _TopOf(int32 index) const;
	void _ValidateTops(int32 through) const;
	int32 _IndexAtY(float y) const;
	void _InvalidateFrom(int32 index);
	void _InvalidateRange(int32 from, int32 to);
	// Redraws the rows a selection change touched and announces it.
	void _SelectionChanged(const BPrivate::ListSelectionChange& change);
	void _SelectionDidChange();
	void _SetFocusRow(int32 index);
	void _MoveFocus(int32 target, bool extend);
	void _ScrollToItem(int32 index);
	int32 _RowsPerPage() const;
	bool _FocusShown() const;
	void _FixupScrollBars();
	void _WidthAdded(float width);
	// The rows from index on moved or changed: redraw them and fix the bars
	// now, or when the open batch closes.
	void _RowsChanged(int32 index);
	void _EndBatch();
	void _WidthRemoved(float width);
	float _Widest() const;

	std::vector<BListItem*> fItems;
	// fTops[i] is the top of row i; valid for i < fTopsValid.
	mutable std::vector<float> fTops;
	mutable int32 fTopsValid = 0;
	float fTotalHeight = 0;
	// fWidths[i] is the width row i was counted with; the widest of them is
	// fWidest (fWidestCount rows), unless stale.
	std::vector<float> fWidths;
	mutable float fWidest = 0;
	mutable int32 fWidestCount = 0;
	mutable bool fWidestStale = false;

	std::unique_ptr<BPrivate::ListSelection> fSelection;
	int32 fFocusRow = -1;
	int32 fLastClicked = -1;

	int32 fBatchLevel = 0;
	bool fBatchChanged = false;
	int32 fBatchFrom = 0;

	std::unique_ptr<BMessage> fSelectionMessage;
	BScrollView* fScrollView = nullptr;
	// The font rows are sized with as they are added.
	BFont fItemFont;
};
