// The window's commands through its menus, shortcuts and rows: the data
// view, type view and byte order commands with their marks, the marks a
// selection shows, the selection commands, and the refresh warning.

#include <unistd.h>

#include <algorithm>
#include <cmath>

#include <Font.h>
#include <ListView.h>
#include <Menu.h>
#include <MenuItem.h>
#include <ScrollBar.h>
#include <ScrollView.h>
#include <TypeConstants.h>

#include <AttributeItem.h>
#include <FileWindow.h>

#include "WindowTestFixture.h"

using namespace window_test;

namespace {

// Sends commands to a file window and compares what its rows hold with what its menus show. A
// command given by menu, shortcut or message is handled by the window, so the tests call Settle
// before they read its effect. StateOf then copies a row's styles and texts, and Marked lists the
// marked positions of a menu. The fixture's node gives four attribute rows of different types, and
// tests that need an empty or a wide list make their own node.
constexpr int32 kEditMenu = 1;
constexpr int32 kViewStyleMenu = 2;
// The item numbers given to ChooseIn are the positions Marked returns, so one number serves to
// choose an item and to check its mark. Adding or moving a menu item means changing the numbers in
// these tests.
constexpr int32 kDataSubmenu = 0;
constexpr int32 kTypeSubmenu = 1;

class FileWindowCommandsTest : public WindowTest {
protected:
	void SetUp() override
	{
		// An override replaces the base fixture's SetUp, so it has to be called by hand, before
		// fDir is used.
		WindowTest::SetUp();
		fPath = fDir.MakeFile("four");
		// Four different bytes, so that a change of byte order changes the value.
		ASSERT_TRUE(SetTyped(fPath, "alpha", B_INT32_TYPE, Int32Bytes(0x01020304)));
		// The explicit length of 5 keeps the closing NUL; without it the string would end after
		// "be\ta".
		ASSERT_TRUE(SetTyped(fPath, "beta", B_STRING_TYPE, std::string("be\ta\0", 5)));
		// A rect is four floats of four bytes each, hence 16.
		ASSERT_TRUE(SetTyped(fPath, "gamma", B_RECT_TYPE, std::string(16, '\x01')));
		ASSERT_TRUE(SetTyped(fPath, "delta", B_BOOL_TYPE, std::string(1, '\x01')));
	}

	// Which items of menu are marked.
	static std::vector<int32> Marked(FileWindow* window, BMenu* menu)
	{
		// Positions are collected in rising order, so expected lists must be written that way: {1,
		// 4}, not {4, 1}.
		std::vector<int32> marked;
		window->Lock();
		for (int32 i = 0; i < menu->CountItems(); i++) {
			if (menu->ItemAt(i)->IsMarked())
				marked.push_back(i);
		}
		window->Unlock();
		return marked;
	}

	struct RowState {
		DataEndian endian;
		DataView data;
		TypeView type;
		std::string dataText;
		std::string typeText;
	};
	static RowState StateOf(OpenWindow& window, int32 index)
	{
		window->Lock();
		auto* row = dynamic_cast<AttributeItem*>(window->listView->ItemAt(index));
		// The values follow the order of RowState's fields, and the texts are copied while the
		// lock is held. The index must be that of an attribute row, not of the line an empty list
		// shows.
		RowState state{row->Endian(), row->DataViewStyle(), row->TypeViewStyle(),
			row->DataText().String(), row->TypeText().String()};
		window->Unlock();
		return state;
	}

	// Returns the row's own record and not a copy, so the reference is good only while that row
	// and its record stay as they are; do not keep it across a refresh or a delete.
	static const Attribute& RecordOf(OpenWindow& window, int32 index)
	{
		window->Lock();
		auto* row = dynamic_cast<AttributeItem*>(window->listView->ItemAt(index));
		const Attribute* record = row->Record();
		window->Unlock();
		return *record;
	}

	std::string fPath;
};

}	// namespace


TEST_F(FileWindowCommandsTest, DataViewsRestyleTheSelectedRowsAndMarkTheirItemAlone)
{
	// Default comes last because the rows start in that view: chosen first, it would pass even if
	// the command did nothing.
	const std::pair<int32, DataView> cases[] = {
		{4, DataViewHex}, {5, DataViewString}, {6, DataViewCString}, {3, DataViewDefault},
	};
	OpenWindow window(fPath);
	window.ClickRow(0);
	// A Command-click adds row 2 without taking in row 1, so the unselected rows checked below lie
	// both between and after the selected ones.
	window.ClickRow(2, B_COMMAND_KEY);
	ASSERT_EQ(window.Selection(), (std::vector<int32>{0, 2}));

	for (auto [item, style] : cases) {
		SCOPED_TRACE(testing::Message() << "Data item " << item);
		window.ChooseIn(kViewStyleMenu, kDataSubmenu, item);
		window.Settle();
		for (int32 row : {0, 2}) {
			RowState state = StateOf(window, row);
			EXPECT_EQ(state.data, style);
			AttributeError status = AttrNoError;
			// The expected text comes from the same formatter, so this checks that the row shows
			// the chosen view of its own record, not that the formatting is right.
			EXPECT_EQ(state.dataText,
				AttributeItem::GetDataString(RecordOf(window, row), style, status).String());
		}
		for (int32 row : {1, 3})
			EXPECT_EQ(StateOf(window, row).data, DataViewDefault) << "row " << row;
		// Position 0 or 1, the byte order, must not be marked along with the view while two rows
		// are selected.
		EXPECT_EQ(Marked(window.Get(), window->dataMenu), std::vector<int32>{item});
		EXPECT_TRUE(Marked(window.Get(), window->typeMenu).empty());
	}
}


TEST_F(FileWindowCommandsTest, TypeViewsRestyleTheSelectedRowsAndTheRadioMenuMarksOne)
{
	const std::pair<int32, TypeView> cases[] = {
		{1, TypeViewHex}, {2, TypeViewString}, {0, TypeViewDefault},
	};
	OpenWindow window(fPath);
	window.ClickRow(1);
	// A Shift-click extends the selection from row 1 to row 3, leaving row 0 as the one that must
	// not change.
	window.ClickRow(3, B_SHIFT_KEY);
	ASSERT_EQ(window.Selection(), (std::vector<int32>{1, 2, 3}));

	for (auto [item, style] : cases) {
		SCOPED_TRACE(testing::Message() << "Type item " << item);
		window.ChooseIn(kViewStyleMenu, kTypeSubmenu, item);
		window.Settle();
		for (int32 row : {1, 2, 3}) {
			RowState state = StateOf(window, row);
			EXPECT_EQ(state.type, style);
			EXPECT_EQ(state.typeText,
				AttributeItem::GetTypeString(RecordOf(window, row).type, style).String());
		}
		EXPECT_EQ(StateOf(window, 0).type, TypeViewDefault);
		EXPECT_EQ(Marked(window.Get(), window->typeMenu), std::vector<int32>{item});
		EXPECT_TRUE(Marked(window.Get(), window->dataMenu).empty());
	}
}


TEST_F(FileWindowCommandsTest, ByteOrderMessagesMarkOnlyTheByteOrderItems)
{
	OpenWindow window(fPath);
	window.ClickRow(0);
	window.ClickRow(1, B_COMMAND_KEY);
	// Hex is chosen first so that there is a view mark the byte order commands could wrongly
	// clear.
	window.ChooseIn(kViewStyleMenu, kDataSubmenu, 4);
	window.Post(MsgEndianBig);
	window.Settle();
	// Position 1 is big endian and 4 is hex: the two kinds of mark stand side by side, and below
	// only the first moves, from 1 to 0.
	EXPECT_EQ(Marked(window.Get(), window->dataMenu), (std::vector<int32>{1, 4}));
	EXPECT_EQ(StateOf(window, 0).endian, BigEndian);
	EXPECT_EQ(StateOf(window, 1).endian, BigEndian);
	EXPECT_EQ(StateOf(window, 2).endian, LittleEndian);

	window.Post(MsgEndianLittle);
	window.Settle();
	EXPECT_EQ(Marked(window.Get(), window->dataMenu), (std::vector<int32>{0, 4}));
	EXPECT_EQ(StateOf(window, 1).endian, LittleEndian);
	window->Lock();
	// These two items carry marks yet are disabled, which is why the test posts their messages
	// instead of choosing them.
	EXPECT_FALSE(window->dataMenu->ItemAt(0)->IsEnabled());
	EXPECT_FALSE(window->dataMenu->ItemAt(1)->IsEnabled());
	window->Unlock();
}


TEST_F(FileWindowCommandsTest, StyleCommandsDoNothingWithoutAttributeRows)
{
	OpenWindow window(fDir.MakeFile("empty"));
	// Row 0 here is the line that says there are no attributes; clicking it must not count as
	// selecting one.
	window.ClickRow(0);
	// The view menu is disabled for this node, so the messages are posted straight to the window.
	for (uint32 what : {MsgEndianBig, MsgDataViewHex, MsgTypeViewString, MsgSelectAll,
			MsgInvertSelection})
		window.Post(what);
	window.Settle();
	EXPECT_TRUE(Marked(window.Get(), window->dataMenu).empty());
	EXPECT_TRUE(Marked(window.Get(), window->typeMenu).empty());
	EXPECT_EQ(window.Rows(), std::vector<std::string>{"[File has no attributes.]"});
	window->Lock();
	EXPECT_FALSE(window->viewStyleMenu->IsEnabled());
	window->Unlock();
}


TEST_F(FileWindowCommandsTest, ASingleSelectedRowShowsItsStylesAndMoreRowsShowNone)
{
	OpenWindow window(fPath);
	// Row 1: big endian, C string, type as hex.
	window.ClickRow(1);
	window.Post(MsgEndianBig);
	window.ChooseIn(kViewStyleMenu, kDataSubmenu, 6);
	window.ChooseIn(kViewStyleMenu, kTypeSubmenu, 1);
	window.Settle();

	window.ClickRow(0);
	// Row 0 still has the starting styles, little endian and default view, so the marks must leave
	// those just set for row 1.
	EXPECT_EQ(Marked(window.Get(), window->dataMenu), (std::vector<int32>{0, 3}));
	EXPECT_EQ(Marked(window.Get(), window->typeMenu), std::vector<int32>{0});

	window.ClickRow(1);
	EXPECT_EQ(Marked(window.Get(), window->dataMenu), (std::vector<int32>{1, 6}));
	EXPECT_EQ(Marked(window.Get(), window->typeMenu), std::vector<int32>{1});

	// Rows 1 and 2 differ in their styles; no mark is shown, but commands that work on several
	// rows stay enabled.
	window.ClickRow(2, B_SHIFT_KEY);
	EXPECT_TRUE(Marked(window.Get(), window->dataMenu).empty());
	EXPECT_TRUE(Marked(window.Get(), window->typeMenu).empty());
	window->Lock();
	EXPECT_TRUE(window->viewStyleMenu->IsEnabled());
	EXPECT_TRUE(window->deleteItem->IsEnabled());
	window->Unlock();

	// Two rows, then a data view: that item alone is marked.
	window.ChooseIn(kViewStyleMenu, kDataSubmenu, 5);
	window.Settle();
	EXPECT_EQ(Marked(window.Get(), window->dataMenu), std::vector<int32>{5});

	// Nothing selected: the menus go dark and keep their marks.
	window.Choose(kEditMenu, 6);
	window.Settle();
	EXPECT_TRUE(window.Selection().empty());
	window->Lock();
	EXPECT_FALSE(window->viewStyleMenu->IsEnabled());
	EXPECT_FALSE(window->cutItem->IsEnabled());
	EXPECT_FALSE(window->copyItem->IsEnabled());
	EXPECT_FALSE(window->deleteItem->IsEnabled());
	window->Unlock();
	EXPECT_EQ(Marked(window.Get(), window->dataMenu), std::vector<int32>{5});
}


TEST_F(FileWindowCommandsTest, SelectAllNoneAndInvert)
{
	OpenWindow window(fPath);
	window.ClickRow(0);
	window.ClickRow(2, B_COMMAND_KEY);
	// Inverting rows 0 and 2 of four must give 1 and 3. Item 5 selects all, 6 none and 7 inverts.
	window.Choose(kEditMenu, 7);
	window.Settle();
	EXPECT_EQ(window.Selection(), (std::vector<int32>{1, 3}));
	window.Choose(kEditMenu, 5);
	window.Settle();
	EXPECT_EQ(window.Selection(), (std::vector<int32>{0, 1, 2, 3}));
	window.Choose(kEditMenu, 7);
	window.Settle();
	EXPECT_TRUE(window.Selection().empty());
	window->Lock();
	EXPECT_FALSE(window->copyItem->IsEnabled()) << "the list's selection message arrived";
	window->Unlock();
	// Sent back to back without a Settle, the two commands must be handled in order; the other way
	// round would leave all rows selected.
	window.Choose(kEditMenu, 5);
	window.Choose(kEditMenu, 6);
	window.Settle();
	EXPECT_TRUE(window.Selection().empty());

	OpenWindow empty(fDir.MakeFile("empty"));
	// The line shown for an empty node must not become selected either.
	empty.Choose(kEditMenu, 5);
	empty.Settle();
	EXPECT_TRUE(empty.Selection().empty());
}


TEST_F(FileWindowCommandsTest, RefreshAsksFirstAndOnlyYesRereadsTheNode)
{
	OpenWindow window(fPath);
	std::vector<std::string> before = window.Rows();
	window.ClickRow(0);
	// Written behind the window's back, so the list can show it only if the node is read again.
	ASSERT_TRUE(SetTyped(fPath, "added", B_INT32_TYPE, Int32Bytes(5)));

	window.Shortcut('r');
	AlertSeen seen;
	ASSERT_TRUE(Answer("Refresh list", 1, &seen));
	EXPECT_EQ(seen.text, "Warning!\n\n" + fPath + "\n\nIf you refresh the attributes list, "
		"you won't be able to restore the original attributes. Are you sure you want to "
		"do this?");
	EXPECT_EQ(seen.buttons, (std::vector<std::string>{"Yes", "No"}));
	EXPECT_EQ(seen.type, B_WARNING_ALERT);
	window.Settle();
	// Answering No has to keep both the old rows and the selection, although the node has changed.
	EXPECT_EQ(window.Rows(), before);
	EXPECT_EQ(window.Selection(), std::vector<int32>{0});

	window.Choose(0, 2);
	ASSERT_TRUE(Answer("Refresh list", 0));
	window.Settle();
	// The four rows from SetUp and "added".
	EXPECT_EQ(window.Rows().size(), 5u);
	EXPECT_EQ(window.RowCount(), 5);
	EXPECT_TRUE(window.Selection().empty());
	window->Lock();
	EXPECT_FALSE(window->viewStyleMenu->IsEnabled());
	EXPECT_FALSE(window->copyItem->IsEnabled());
	window->Unlock();
}


TEST_F(FileWindowCommandsTest, TheSideBarReachesTheEndOfTheWidestRowInItsViews)
{
	std::string bytes;
	// The cast wraps at 256, so the 600 bytes run through all values twice and then from 0 to 87,
	// printable or not.
	for (int i = 0; i < 600; i++)
		bytes += static_cast<char>(i);
	const std::string longName(150, 'n');
	std::string path = fDir.MakeFile("wide");
	ASSERT_TRUE(SetTyped(path, "a", B_INT32_TYPE, Int32Bytes(1)));
	OpenWindow window(path);

	auto* scroll = dynamic_cast<BScrollView*>(window->FindView("ListScroll"));
	ASSERT_NE(scroll, nullptr);
	BScrollBar* across = scroll->ScrollBar(B_HORIZONTAL);

	// The range, and the range that reaches where the widest row's text
	// ends as drawn: a column's start plus its text's width.
	auto range = [&] {
		window.Settle();
		window->Lock();
		float max = -1;
		across->GetRange(nullptr, &max);
		window->Unlock();
		return max;
	};
	auto widestEnd = [&] {
		window->Lock();
		BFont font;
		window->listView->GetFont(&font);
		float end = 0;
		for (int32 i = 0; i < window->listView->CountItems(); i++) {
			auto* row = dynamic_cast<AttributeItem*>(window->listView->ItemAt(i));
			const BString& name = row->Record()->name;
			// Keeps the furthest right end so far, of either a name or a data text, since each of
			// the two can be the widest.
			end = std::max({end, AttributeItem::kNameLeft + font.StringWidth(name.String()),
				AttributeItem::kDataLeft + font.StringWidth(row->DataText().String())});
		}
		// A rectangle's Width is right minus left, one less than the pixels it covers.
		float visible = window->listView->Bounds().Width() + 1;
		window->Unlock();
		// Only what lies beyond the visible part needs scrolling: an end at 1000.5 with 400
		// visible gives 601, and rows that fit give 0.
		return std::max(0.0f, std::ceil(end - visible));
	};
	// Widths are summed without kerning: the end shows, with a little room
	// at most.
	auto reaches = [](float range, float end) {
		// The slack grows with the width: for an end of 2000, a range from 2000 to 2012 passes. A
		// shorter range would cut the text off.
		return range >= end && range <= end + 2 + end / 200;
	};
	EXPECT_EQ(range(), 0) << "short rows fit";

	ASSERT_TRUE(SetTyped(path, "long", B_RAW_TYPE, bytes));
	ASSERT_TRUE(SetTyped(path, longName, B_INT32_TYPE, Int32Bytes(2)));
	window.Choose(0, 2);	// Refresh
	ASSERT_TRUE(Answer("Refresh list", 0));
	window.Settle();
	ASSERT_EQ(window.Rows().size(), 3u);
	int32 longRow = -1;
	// The row is found by name, as the order in which the node lists its attributes is not
	// assumed.
	for (int32 i = 0; i < 3; i++) {
		if (window.Rows()[static_cast<size_t>(i)] == "long")
			longRow = i;
	}
	ASSERT_GE(longRow, 0);
	const float hex = range();
	// A floor of its own, because reaches would also accept a range and an end that were both 0.
	EXPECT_GT(hex, 2000) << "600 bytes in hex";
	EXPECT_TRUE(reaches(hex, widestEnd())) << hex << " for " << widestEnd();

	// The views change the row's width, and the bar with it.
	window.ClickRow(longRow);
	window.ChooseIn(kViewStyleMenu, kDataSubmenu, 5);	// filtered string
	const float filtered = range();
	EXPECT_LT(filtered, hex / 2);
	EXPECT_TRUE(reaches(filtered, widestEnd())) << filtered << " for " << widestEnd();
	window.ChooseIn(kViewStyleMenu, kDataSubmenu, 6);	// C string: escapes
	EXPECT_GT(range(), filtered);
	EXPECT_TRUE(reaches(range(), widestEnd())) << range() << " for " << widestEnd();

	// Scrolled to the end, the end of the widest text shows.
	window->Lock();
	// The bar limits a value to its range, so a huge one goes to the end, whatever that is.
	across->SetValue(1e9);
	EXPECT_EQ(window->listView->Bounds().left, range());
	window->Unlock();

	// Without the long value the long name is the widest.
	window.Post(MsgEditDelete);
	window.Settle();
	ASSERT_EQ(window.Rows().size(), 2u);
	EXPECT_TRUE(reaches(range(), widestEnd())) << range() << " for " << widestEnd();
	window->Lock();
	BFont font;
	window->listView->GetFont(&font);
	// Makes sure the long name really overflows the list; otherwise the check above would pass
	// with nothing to scroll.
	EXPECT_GT(AttributeItem::kNameLeft + font.StringWidth(longName.c_str()),
		window->listView->Bounds().Width() + 1) << "the name is wider than the list";
	window->Unlock();
	EXPECT_GT(range(), 0);
}
