// The list view as the file window and the windows list use it: selection
// by mouse, keys and code with one selection message per change, the
// invocation's "index" fields, rows coming and going, drawing only what is
// visible, and the scroll bars following the rows and the window.

#include <algorithm>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <Font.h>
#include <ListView.h>
#include <ScrollBar.h>
#include <ScrollView.h>
#include <StringItem.h>
#include <View.h>
#include <Window.h>

#include <gtest/gtest.h>

#include "ControlsTestSupport.h"
#include "HeadlessDisplay.h"
#include "Watchdog.h"

using namespace controls_test;
using kestrine_test::Sync;

namespace {

const uint32 kSelection = 'SLCH';
const uint32 kInvocation = 'INVK';

// Counts its DrawItem calls, to see what a redraw costs.
class CountingItem : public BStringItem {
public:
	CountingItem(const char* text, int* draws) : BStringItem(text), fDraws(draws) {}
	void DrawItem(BView* owner, BRect frame, bool complete) override
	{
		(*fDraws)++;
		BStringItem::DrawItem(owner, frame, complete);
	}

private:
	int* fDraws;
};


class ListViewTest : public testing::Test {
protected:
	static void SetUpTestSuite() { kestrine_test::UseHeadlessDisplay(); }

	void SetUp() override { Build(B_MULTIPLE_SELECTION_LIST, 10); }

	void TearDown() override
	{
		if (fWindow != nullptr) {
			fWindow->Lock();
			fWindow->Quit();
		}
		fItems.clear();
	}

	// A window laid out as the file window is: the list with room for the
	// bars, wrapped in a scroll view without a border.
	void Build(list_view_type type, int rows)
	{
		if (fWindow != nullptr) {
			fWindow->Lock();
			fWindow->Quit();
			fItems.clear();
		}
		fWindow = new LoggingWindow(BRect(100, 100, 399, 249));
		BRect frame = fWindow->Bounds();
		frame.right -= B_V_SCROLL_BAR_WIDTH;
		frame.bottom -= B_H_SCROLL_BAR_HEIGHT;
		fList = new BListView(frame, "list", type, B_FOLLOW_ALL_SIDES,
			B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE);
		fList->SetSelectionMessage(new BMessage(kSelection));
		fList->SetInvocationMessage(new BMessage(kInvocation));
		fScroll = new BScrollView("scroll", fList, B_FOLLOW_ALL_SIDES, 0, true, true,
			B_NO_BORDER);
		fWindow->AddChild(fScroll);
		AddRows(rows);
		fWindow->Show();
		Sync(fWindow);
		fWindow->log.Clear();
	}

	void AddRows(int count)
	{
		fWindow->Lock();
		for (int i = 0; i < count; i++) {
			std::string text = "row " + std::to_string(fItems.size());
			fItems.push_back(std::make_unique<CountingItem>(text.c_str(), &fDraws));
			fList->AddItem(fItems.back().get());
		}
		fWindow->Unlock();
	}

	// The middle of a row, in window coordinates.
	BPoint RowPoint(int32 row)
	{
		fWindow->Lock();
		BRect frame = fList->ItemFrame(row);
		BPoint point = fList->ConvertToScreen(BPoint(20, (frame.top + frame.bottom) / 2));
		fWindow->Unlock();
		return fWindow->ConvertFromScreen(point);
	}

	void Click(int32 row, uint32 modifiers = 0)
	{
		// Far apart in time, so that no two clicks make a double click.
		fClock += 2000000;
		ClickAt(fWindow->ServerWindow(), RowPoint(row), modifiers, fClock);
	}

	void Key(const char* bytes, uint32 modifiers = 0)
	{
		PressKey(fWindow->ServerWindow(), bytes, modifiers);
	}

	std::vector<int32> Selection()
	{
		Sync(fWindow);
		fWindow->Lock();
		std::vector<int32> selection;
		for (int32 i = 0, row; (row = fList->CurrentSelection(i)) >= 0; i++)
			selection.push_back(row);
		fWindow->Unlock();
		return selection;
	}

	size_t SelectionMessages()
	{
		Sync(fWindow);
		return fWindow->log.Count(kSelection);
	}

	kestrine_test::Watchdog fWatchdog{std::chrono::seconds(60)};
	LoggingWindow* fWindow = nullptr;
	BListView* fList = nullptr;
	BScrollView* fScroll = nullptr;
	std::vector<std::unique_ptr<BListItem>> fItems;
	int fDraws = 0;
	int64 fClock = 1000000000;
};

}	// namespace


TEST_F(ListViewTest, MouseSelectionSendsOneMessagePerChange)
{
	struct Step {
		int32 row;
		uint32 modifiers;
	};
	struct Case {
		const char* name;
		list_view_type type;
		std::vector<Step> steps;
		std::vector<int32> selection;
		size_t messages;
	} cases[] = {
		{"click", B_MULTIPLE_SELECTION_LIST, {{2, 0}}, {2}, 1},
		{"click replaces", B_MULTIPLE_SELECTION_LIST, {{2, 0}, {5, 0}}, {5}, 2},
		{"same click again", B_MULTIPLE_SELECTION_LIST, {{2, 0}, {2, 0}}, {2}, 1},
		{"ctrl adds", B_MULTIPLE_SELECTION_LIST, {{2, 0}, {5, B_COMMAND_KEY}}, {2, 5}, 2},
		{"ctrl toggles off", B_MULTIPLE_SELECTION_LIST, {{2, 0}, {2, B_COMMAND_KEY}}, {}, 2},
		{"shift extends from anchor", B_MULTIPLE_SELECTION_LIST,
			{{5, 0}, {7, B_COMMAND_KEY}, {2, B_SHIFT_KEY}}, {2, 3, 4, 5, 6, 7}, 3},
		{"single ignores ctrl extend", B_SINGLE_SELECTION_LIST,
			{{2, 0}, {5, B_COMMAND_KEY}}, {5}, 2},
		{"single shift selects the row", B_SINGLE_SELECTION_LIST,
			{{2, 0}, {5, B_SHIFT_KEY}}, {5}, 2},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		Build(c.type, 10);
		for (const Step& step : c.steps)
			Click(step.row, step.modifiers);
		EXPECT_EQ(Selection(), c.selection);
		EXPECT_EQ(SelectionMessages(), c.messages);
		// Each message carries the selection it reports.
		std::vector<BMessage> messages = fWindow->log.Of(kSelection);
		if (!messages.empty()) {
			EXPECT_EQ(Indexes(messages.back()), c.selection);
		}
	}
}


TEST_F(ListViewTest, ClickBelowTheRowsDeselects)
{
	Build(B_MULTIPLE_SELECTION_LIST, 3);
	Click(1);
	ClickAt(fWindow->ServerWindow(), BPoint(20, RowPoint(2).y + 20), 0, fClock + 2000000);
	EXPECT_TRUE(Selection().empty());
	EXPECT_EQ(SelectionMessages(), 2u);
}


TEST_F(ListViewTest, KeysMoveAndExtendTheSelection)
{
	Build(B_MULTIPLE_SELECTION_LIST, 40);
	fWindow->Lock();
	fList->MakeFocus();
	fWindow->Unlock();
	struct Case {
		const char* bytes;
		uint32 modifiers;
		std::vector<int32> selection;
	} cases[] = {
		{"\x1f", 0, {0}},					// Down with nothing selected: the first row
		{"\x1f", 0, {1}},
		{"\x1f", B_SHIFT_KEY, {1, 2}},
		{"\x1f", B_SHIFT_KEY, {1, 2, 3}},
		{"\x1e", B_SHIFT_KEY, {1, 2}},		// back towards the anchor
		{"\x1e", 0, {1}},
		{"\x04", 0, {39}},					// End
		{"\x01", B_SHIFT_KEY, {}},			// Shift+Home: filled in below
		{"\x01", 0, {0}},					// Home
		{" ", 0, {}},						// Space toggles the focus row
	};
	std::vector<int32> all;
	for (int32 i = 0; i < 40; i++)
		all.push_back(i);
	cases[7].selection = all;
	size_t expectedMessages = 0;
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << "key " << int(c.bytes[0]) << " mods " << c.modifiers);
		Key(c.bytes, c.modifiers);
		EXPECT_EQ(Selection(), c.selection);
		expectedMessages++;
		EXPECT_EQ(SelectionMessages(), expectedMessages);
	}

	// Page Down moves by about a page and scrolls the row into view.
	Key("\x0c");
	std::vector<int32> paged = Selection();
	ASSERT_EQ(paged.size(), 1u);
	EXPECT_GT(paged[0], 3);
	EXPECT_LT(paged[0], 12);
	fWindow->Lock();
	BRect frame = fList->ItemFrame(39);
	fWindow->Unlock();
	Key("\x04");
	Sync(fWindow);
	fWindow->Lock();
	EXPECT_TRUE(fList->Bounds().Contains(frame.LeftBottom())) << "End scrolled to the last row";
	fWindow->Unlock();
}


TEST_F(ListViewTest, SelectByCodeSendsOneMessageForAnyRange)
{
	Build(B_MULTIPLE_SELECTION_LIST, 5000);
	fWindow->Lock();
	fList->Select(0, 4999, false);
	fWindow->Unlock();
	ASSERT_TRUE(fWindow->log.WaitFor(kSelection, 1));
	Sync(fWindow);
	std::vector<BMessage> messages = fWindow->log.Of(kSelection);
	ASSERT_EQ(messages.size(), 1u);
	std::vector<int32> indexes = Indexes(messages[0]);
	ASSERT_EQ(indexes.size(), 5000u);
	EXPECT_EQ(indexes.front(), 0);
	EXPECT_EQ(indexes.back(), 4999);

	fWindow->Lock();
	fList->Select(0, 4999, false);		// no change: no message
	fList->Select(0, 9999, true);		// beyond the rows: cut, still no change
	fList->DeselectAll();
	fList->DeselectAll();				// nothing left to deselect
	fList->Select(7);
	fList->Select(7);
	fList->Select(9, true);
	fList->Deselect(3);					// not selected
	fList->Deselect(9);
	fList->Select(-1);					// out of range
	fList->Select(5000);
	EXPECT_EQ(fList->CurrentSelection(0), 7);
	EXPECT_EQ(fList->CurrentSelection(1), -1);
	fWindow->Unlock();
	// DeselectAll, Select(7), Select(9, true), Deselect(9).
	EXPECT_EQ(SelectionMessages(), 5u);
}


TEST_F(ListViewTest, InvocationCarriesEverySelectedIndexLowestFirst)
{
	fWindow->Lock();
	fList->MakeFocus();
	fList->Select(5);
	fList->Select(1, true);
	fList->Select(3, true);
	fWindow->Unlock();
	Key("\n");
	ASSERT_TRUE(fWindow->log.WaitFor(kInvocation, 1));
	EXPECT_EQ(Indexes(fWindow->log.Of(kInvocation)[0]), (std::vector<int32>{1, 3, 5}));

	// A double click on a row invokes with that row, now selected alone.
	fWindow->log.Clear();
	ClickAt(fWindow->ServerWindow(), RowPoint(4), 0, fClock);
	ClickAt(fWindow->ServerWindow(), RowPoint(4), 0, fClock + 100000);
	ASSERT_TRUE(fWindow->log.WaitFor(kInvocation, 1));
	Sync(fWindow);
	EXPECT_EQ(Indexes(fWindow->log.Of(kInvocation)[0]), (std::vector<int32>{4}));
	EXPECT_EQ(fWindow->log.Count(kInvocation), 1u);
	EXPECT_EQ(fWindow->log.Count(kSelection), 1u) << "the second click changes nothing";

	// Enter with nothing selected invokes nothing.
	fWindow->Lock();
	fList->DeselectAll();
	fWindow->Unlock();
	Key("\n");
	Sync(fWindow);
	EXPECT_EQ(fWindow->log.Count(kInvocation), 1u);
}


TEST_F(ListViewTest, MessagesGoToTheTargetSetInsteadOfTheWindow)
{
	auto* looper = new LoggingLooper;
	looper->Run();
	fWindow->Lock();
	fList->SetTarget(looper);
	fList->Select(2);
	fList->Invoke();
	fWindow->Unlock();
	ASSERT_TRUE(looper->log.WaitFor(kInvocation, 1));
	EXPECT_EQ(looper->log.Count(kSelection), 1u);
	EXPECT_EQ(Indexes(looper->log.Of(kInvocation)[0]), (std::vector<int32>{2}));
	Sync(fWindow);
	EXPECT_TRUE(fWindow->log.Messages().empty());
	looper->Lock();
	looper->Quit();
}


TEST_F(ListViewTest, RowsComingAndGoingKeepTheSelectionOnTheSameItems)
{
	fWindow->Lock();
	fList->Select(2);
	fList->Select(4, true);
	fList->Select(6, true);
	BListItem* second = fList->ItemAt(4);
	fWindow->Unlock();
	Sync(fWindow);
	fWindow->log.Clear();

	fWindow->Lock();
	// An unselected row before them: the same items stay selected, quietly.
	EXPECT_EQ(fList->RemoveItem(0), fItems[0].get());
	EXPECT_FALSE(fItems[0]->IsSelected());
	EXPECT_EQ(fList->CurrentSelection(0), 1);
	EXPECT_EQ(fList->CurrentSelection(1), 3);
	fList->AddItem(fItems[0].get(), 0);
	EXPECT_EQ(fList->CurrentSelection(1), 4);
	EXPECT_EQ(fList->ItemAt(4), second);
	// A selected row: the selection changes, and says so.
	EXPECT_TRUE(fList->RemoveItem(second));
	EXPECT_FALSE(second->IsSelected());
	EXPECT_EQ(fList->CurrentSelection(0), 2);
	EXPECT_EQ(fList->CurrentSelection(1), 5);
	EXPECT_EQ(fList->CurrentSelection(2), -1);
	EXPECT_EQ(fList->IndexOf(second), -1);
	EXPECT_EQ(fList->RemoveItem(99), nullptr);
	EXPECT_FALSE(fList->AddItem(second, 99));
	EXPECT_FALSE(fList->AddItem(nullptr));
	fWindow->Unlock();
	EXPECT_EQ(SelectionMessages(), 1u);

	// Emptying deletes nothing (the fixture deletes the items) and reports
	// the lost selection once.
	fWindow->Lock();
	fList->MakeEmpty();
	EXPECT_EQ(fList->CountItems(), 0);
	EXPECT_EQ(fList->CurrentSelection(0), -1);
	fWindow->Unlock();
	EXPECT_EQ(SelectionMessages(), 2u);
	for (const auto& item : fItems)
		EXPECT_FALSE(item->IsSelected());
}


TEST_F(ListViewTest, RedrawAndScrollCostOnlyTheVisibleRows)
{
	Build(B_MULTIPLE_SELECTION_LIST, 5000);
	fWindow->Lock();
	int visible = static_cast<int>(fList->Bounds().Height() / fList->ItemFrame(0).Height()) + 2;
	fDraws = 0;
	fList->Invalidate();
	fWindow->UpdateIfNeeded();
	EXPECT_GT(fDraws, 3);
	EXPECT_LE(fDraws, visible);
	// A scroll by one row moves what is drawn and draws the row that comes
	// into view (two when it shows in part).
	fDraws = 0;
	fList->ScrollBy(0, fList->ItemFrame(0).Height() + 1);
	fWindow->UpdateIfNeeded();
	EXPECT_GE(fDraws, 1);
	EXPECT_LE(fDraws, 2);
	// Scrolled to the end: still only what shows.
	fDraws = 0;
	fScroll->ScrollBar(B_VERTICAL)->SetValue(1e9);
	fWindow->UpdateIfNeeded();
	EXPECT_LE(fDraws, visible);
	EXPECT_EQ(fList->IndexOf(BPoint(5, fList->Bounds().bottom)), 4999);
	fWindow->Unlock();
}


TEST_F(ListViewTest, TheSelectedAndTheFocusRowAreDrawn)
{
	fWindow->Lock();
	fList->MakeFocus();
	fWindow->Unlock();
	Click(3);
	Sync(fWindow);
	BPoint middle = RowPoint(3);
	fWindow->Lock();
	BRect frame = fList->ConvertToScreen(fList->ItemFrame(3));
	fWindow->Unlock();
	frame = fWindow->ConvertFromScreen(frame);
	kserver::FrameBuffer pixels = kestrine_test::WindowPixels(fWindow);
	rgb_color selected = ui_color(B_LIST_SELECTED_BACKGROUND_COLOR);
	EXPECT_EQ(kestrine_test::PixelAt(pixels, 150, int32(middle.y)), selected);
	EXPECT_EQ(kestrine_test::PixelAt(pixels, 150, int32(frame.top)),
		ui_color(B_KEYBOARD_NAVIGATION_COLOR)) << "the focus frame";
	EXPECT_EQ(kestrine_test::PixelAt(pixels, 150, int32(RowPoint(5).y)),
		ui_color(B_LIST_BACKGROUND_COLOR));
}


TEST_F(ListViewTest, ScrollBarsFollowTheRowsAndTheWindow)
{
	Build(B_MULTIPLE_SELECTION_LIST, 5);
	BScrollBar* bar = fScroll->ScrollBar(B_VERTICAL);
	auto range = [&] {
		Sync(fWindow);
		fWindow->Lock();
		float min = 0;
		float max = 0;
		bar->GetRange(&min, &max);
		fWindow->Unlock();
		return max;
	};
	fWindow->Lock();
	float rowHeight = fList->ItemFrame(0).Height() + 1;
	float visible = fList->Bounds().Height() + 1;
	fWindow->Unlock();
	ASSERT_LT(5 * rowHeight, visible) << "five rows fit";
	EXPECT_EQ(range(), 0);

	AddRows(45);
	EXPECT_EQ(range(), std::ceil(50 * rowHeight - visible));
	fWindow->Lock();
	EXPECT_NEAR(bar->Proportion(), visible / (50 * rowHeight), 0.001);
	fWindow->Unlock();

	// The horizontal bar ranges over the widest row.
	BScrollBar* across = fScroll->ScrollBar(B_HORIZONTAL);
	auto acrossRange = [&] {
		Sync(fWindow);
		fWindow->Lock();
		float max = 0;
		across->GetRange(nullptr, &max);
		fWindow->Unlock();
		return max;
	};
	EXPECT_EQ(acrossRange(), 0);
	auto wide = std::make_unique<BStringItem>(std::string(120, 'W').c_str());
	fWindow->Lock();
	fList->AddItem(wide.get());
	float wideWidth = wide->Width();
	float visibleWidth = fList->Bounds().Width() + 1;
	fWindow->Unlock();
	EXPECT_EQ(acrossRange(), std::ceil(wideWidth - visibleWidth));
	fWindow->Lock();
	fList->RemoveItem(wide.get());
	fWindow->Unlock();
	EXPECT_EQ(acrossRange(), 0);

	// The window grows by 100: the list follows, and the range shrinks.
	kestrine_test::ResizeByUser(fWindow, 399, 249);
	EXPECT_EQ(range(), std::ceil(50 * rowHeight - visible - 100));

	// Scrolled to the end, then rows go: the list scrolls back with them.
	fWindow->Lock();
	bar->SetValue(1e9);
	float end = fList->Bounds().top;
	for (int i = 0; i < 45; i++)
		fList->RemoveItem(int32(0));
	fWindow->Unlock();
	EXPECT_GT(end, 0);
	EXPECT_EQ(range(), 0);
	fWindow->Lock();
	EXPECT_EQ(fList->Bounds().top, 0);
	EXPECT_EQ(bar->Value(), 0);
	fWindow->Unlock();
}


TEST_F(ListViewTest, TheSideBarFollowsRowsWhoseWidthChanges)
{
	BScrollBar* across = fScroll->ScrollBar(B_HORIZONTAL);
	fWindow->Lock();
	const float visible = fList->Bounds().Width() + 1;
	fWindow->Unlock();
	auto acrossRange = [&] {
		Sync(fWindow);
		fWindow->Lock();
		float max = -1;
		across->GetRange(nullptr, &max);
		fWindow->Unlock();
		return max;
	};
	auto setWidth = [&](int32 row, float width) {
		fWindow->Lock();
		fList->ItemAt(row)->SetWidth(width);
		fList->InvalidateItem(row);
		fWindow->Unlock();
	};
	ASSERT_EQ(acrossRange(), 0);

	// Two rows as wide: the range stays until both are narrower.
	setWidth(3, visible + 500);
	setWidth(7, visible + 500);
	EXPECT_EQ(acrossRange(), 500);
	setWidth(3, visible + 200);
	EXPECT_EQ(acrossRange(), 500);
	setWidth(7, 10);
	EXPECT_EQ(acrossRange(), 200) << "the next widest";

	// A removed row counts with the width it was last taken with.
	fWindow->Lock();
	fList->ItemAt(3)->SetWidth(10);	// not yet taken up
	fList->RemoveItem(int32(3));
	fWindow->Unlock();
	EXPECT_EQ(acrossRange(), 0);

	// In a batch, the bar is fixed once when it closes.
	fWindow->Lock();
	{
		BListView::Batch batch(fList);
		fList->ItemAt(2)->SetWidth(visible + 50);
		fList->InvalidateItem(2);
		float max = -1;
		across->GetRange(nullptr, &max);
		EXPECT_EQ(max, 0);
	}
	fWindow->Unlock();
	EXPECT_EQ(acrossRange(), 50);
}


// Draws its text from the view's left edge, as the file window's rows do,
// and is as wide as that text.
class ColumnItem : public BListItem {
public:
	explicit ColumnItem(std::string text) : fText(std::move(text)) {}
	void DrawItem(BView* owner, BRect frame, bool) override
	{
		owner->SetHighColor(owner->ViewColor());
		owner->FillRect(frame);
		owner->SetHighColor(0, 0, 0);
		owner->MovePenTo(2, frame.bottom - 3);
		owner->DrawString(fText.c_str());
	}
	void Update(BView* owner, const BFont* font) override
	{
		BListItem::Update(owner, font);
		SetWidth(std::ceil(2 + font->StringWidth(fText.c_str())));
	}

private:
	std::string fText;
};


// Records what each redraw covers.
class RecordingList : public BListView {
public:
	using BListView::BListView;
	void Draw(BRect updateRect) override
	{
		updates.push_back(updateRect);
		BListView::Draw(updateRect);
	}
	std::vector<BRect> updates;
};


TEST_F(ListViewTest, ScrollingSidewaysMovesWhatIsDrawnAndDrawsTheStripThatComesIntoView)
{
	auto* window = new LoggingWindow(BRect(100, 100, 399, 249));
	BRect frame = window->Bounds();
	frame.right -= B_V_SCROLL_BAR_WIDTH;
	frame.bottom -= B_H_SCROLL_BAR_HEIGHT;
	auto* list = new RecordingList(frame, "list", B_MULTIPLE_SELECTION_LIST, B_FOLLOW_ALL_SIDES,
		B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE);
	auto* scroll = new BScrollView("scroll", list, B_FOLLOW_ALL_SIDES, 0, true, true,
		B_NO_BORDER);
	window->AddChild(scroll);
	std::vector<std::unique_ptr<ColumnItem>> rows;
	for (int i = 0; i < 20; i++) {
		rows.push_back(std::make_unique<ColumnItem>(std::to_string(i) + " " + std::string(100, 'W')));
		list->AddItem(rows.back().get());
	}
	window->Show();
	Sync(window);

	window->Lock();
	BScrollBar* across = scroll->ScrollBar(B_HORIZONTAL);
	ASSERT_NE(across, nullptr);
	float max = 0;
	across->GetRange(nullptr, &max);
	EXPECT_GT(max, 100);
	list->updates.clear();
	across->SetValue(across->Value() + 10);
	window->UpdateIfNeeded();
	EXPECT_EQ(list->Bounds().left, 10);
	ASSERT_FALSE(list->updates.empty());
	for (const BRect& update : list->updates)
		EXPECT_LE(update.Width() + 1, 10) << "only the strip that came into view";
	window->Unlock();

	// What the copy left is what a full redraw draws.
	kserver::FrameBuffer scrolled = kestrine_test::WindowPixels(window);
	window->Lock();
	list->Invalidate();
	window->Unlock();
	Sync(window);
	kserver::FrameBuffer redrawn = kestrine_test::WindowPixels(window);
	int32 differing = 0;
	for (int32 y = 0; y < scrolled.Height(); y++) {
		for (int32 x = 0; x < scrolled.Width(); x++)
			differing += scrolled.PixelAt(x, y) != redrawn.PixelAt(x, y);
	}
	EXPECT_EQ(differing, 0);
	window->Lock();
	list->MakeEmpty();
	window->Quit();
}


TEST_F(ListViewTest, RowsChangedInABatchAreLaidOutWhenItCloses)
{
	AddRows(40);
	fWindow->Lock();
	fScroll->ScrollBar(B_VERTICAL)->SetValue(1e9);
	ASSERT_GT(fList->Bounds().top, 0);
	fWindow->Unlock();
	Sync(fWindow);
	fWindow->log.Clear();

	std::vector<std::unique_ptr<BListItem>> added;
	fWindow->Lock();
	{
		BListView::Batch outer(fList);
		BListView::Batch inner(fList);
		for (int i = 0; i < 45; i++)
			fList->RemoveItem(int32(0));
		for (int i = 0; i < 3; i++) {
			added.push_back(std::make_unique<BStringItem>(("new " + std::to_string(i)).c_str()));
			fList->AddItem(added.back().get(), 0);
		}
		fList->Select(1);
		fList->Select(2);
	}
	fWindow->Unlock();
	EXPECT_EQ(SelectionMessages(), 2u) << "one per change, batch or not";

	// Eight rows fit: the bars and the list are back at the top, and what
	// shows is what a full redraw draws.
	fWindow->Lock();
	float max = -1;
	fScroll->ScrollBar(B_VERTICAL)->GetRange(nullptr, &max);
	EXPECT_EQ(max, 0);
	EXPECT_EQ(fList->Bounds().top, 0);
	fWindow->Unlock();
	kserver::FrameBuffer batched = kestrine_test::WindowPixels(fWindow);
	fWindow->Lock();
	fScroll->Invalidate();
	fList->Invalidate();
	fScroll->ScrollBar(B_VERTICAL)->Invalidate();
	fWindow->Unlock();
	Sync(fWindow);
	kserver::FrameBuffer redrawn = kestrine_test::WindowPixels(fWindow);
	ASSERT_EQ(batched.Width(), redrawn.Width());
	ASSERT_EQ(batched.Height(), redrawn.Height());
	int32 differing = 0;
	for (int32 y = 0; y < batched.Height(); y++) {
		for (int32 x = 0; x < batched.Width(); x++)
			differing += batched.PixelAt(x, y) != redrawn.PixelAt(x, y);
	}
	EXPECT_EQ(differing, 0);
	fWindow->Lock();
	fList->MakeEmpty();
	fWindow->Unlock();
}


TEST_F(ListViewTest, ScrollBarInputScrollsTheList)
{
	AddRows(90);
	BScrollBar* bar = fScroll->ScrollBar(B_VERTICAL);
	fWindow->Lock();
	float step = fList->ItemFrame(0).Height() + 1;
	BRect barFrame = fWindow->ConvertFromScreen(bar->ConvertToScreen(bar->Bounds()));
	fWindow->Unlock();
	auto top = [&] {
		Sync(fWindow);
		fWindow->Lock();
		float value = fList->Bounds().top;
		EXPECT_EQ(bar->Value(), value) << "the thumb follows the list";
		fWindow->Unlock();
		return value;
	};
	float x = (barFrame.left + barFrame.right) / 2;
	kserver::WindowId window = fWindow->ServerWindow();

	ClickAt(window, BPoint(x, barFrame.bottom - 3), 0, fClock - 2000000);	// the down arrow
	EXPECT_EQ(top(), step);
	ClickAt(window, BPoint(x, barFrame.top + 3), 0, fClock);	// the up arrow
	EXPECT_EQ(top(), 0);
	ClickAt(window, BPoint(x, barFrame.bottom - 20), 0, fClock + 2000000);	// below the thumb
	float page = top();
	EXPECT_GT(page, 3 * step);
	kestrine_test::Wheel(fWindow, BPoint(50, 50), 0, 1);	// over the list
	EXPECT_EQ(top(), page + 3 * step);

	// Dragging the thumb to the bottom of the track reaches the end.
	fWindow->Lock();
	float max = 0;
	bar->GetRange(nullptr, &max);
	fWindow->Unlock();
	BPoint thumb(x, barFrame.top + barFrame.Width() + 10);
	fWindow->Lock();
	bar->SetValue(0);
	fWindow->Unlock();
	kestrine_test::MouseDown(fWindow, thumb, 1, fClock + 4000000);
	kestrine_test::MouseMove(fWindow, BPoint(x, barFrame.bottom + 50), 1);
	kestrine_test::MouseUp(fWindow, BPoint(x, barFrame.bottom + 50), fClock + 4000000);
	EXPECT_EQ(top(), max);
}


TEST_F(ListViewTest, AWindowClosesAfterItsOwnerDeletedTheRows)
{
	// As the windows do when they close: the rows go first, the list with
	// the window afterwards, without touching them (ASan watches).
	fWindow->Lock();
	fList->Select(1, 3, false);
	const kserver::WindowId id = fWindow->ServerWindow();
	fItems.clear();
	fWindow->Quit();
	fWindow = nullptr;
	EXPECT_TRUE(WaitUntil([id] {
		std::vector<kserver::WindowId> windows = kserver::DisplayServer::Default().Windows();
		return std::find(windows.begin(), windows.end(), id) == windows.end();
	})) << "the window did not close";
}


// Each row takes a line of the font the list has when the row joins it,
// whichever font the rows before it took.
TEST_F(ListViewTest, RowsTakeTheLineOfTheListsFontWhenTheyJoin)
{
	auto lineOf = [](const BFont& font) {
		font_height height;
		font.GetHeight(&height);
		return std::ceil(height.ascent + height.descent + height.leading) + 2;
	};
	fWindow->Lock();
	BFont plain;
	fList->GetFont(&plain);
	BFont large(plain);
	large.SetSize(plain.Size() * 2);
	ASSERT_NE(lineOf(large), lineOf(plain));
	fWindow->Unlock();

	const BFont* fonts[] = {&large, &plain, &large};
	for (const BFont* font : fonts) {
		fWindow->Lock();
		fList->SetFont(font);
		fWindow->Unlock();
		const int32 first = static_cast<int32>(fItems.size());
		AddRows(2);
		fWindow->Lock();
		for (int32 i = first; i < first + 2; i++)
			EXPECT_EQ(fList->ItemAt(i)->Height(), lineOf(*font)) << i;
		fWindow->Unlock();
	}
	fWindow->Lock();
	EXPECT_EQ(fList->ItemAt(0)->Height(), lineOf(plain));
	fWindow->Unlock();
}
