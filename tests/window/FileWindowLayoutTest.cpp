// The file window as it is first shown: title, the whole menu table with
// labels, commands, shortcuts, targets and first states, the list in its
// scroll view following the window's size; and what the window hands to
// the application (open panel, about box, windows list, quit, close, drops).

#include <unistd.h>

#include <AppDefs.h>
#include <InterfaceDefs.h>
#include <ListView.h>
#include <Menu.h>
#include <MenuBar.h>
#include <MenuItem.h>
#include <ScrollView.h>
#include <SeparatorItem.h>
#include <TypeConstants.h>

#include <AppMessages.h>
#include <FileWindow.h>

#include "WindowTestFixture.h"

using namespace window_test;

namespace {

class FileWindowLayoutTest : public WindowTest {
protected:
	// A node with two attributes, so the list has real rows to select and not just the
	// placeholder. It lies in the fixture's directory, which two tests find again by cutting the
	// path at its last slash.
	std::string NodeWithAttributes()
	{
		std::string path = fDir.MakeFile("node");
		SetTyped(path, "count", B_INT32_TYPE, Int32Bytes(7));
		SetTyped(path, "label", B_STRING_TYPE, std::string("hi\0", 3));
		return path;
	}
};


// Finds the bar by its view name and gives null if there is no such view or it is no menu bar.
// Both callers hold the window's lock, which FindView needs.
BMenuBar*
BarOf(FileWindow* window)
{
	return dynamic_cast<BMenuBar*>(window->FindView("MenuBar"));
}

}	// namespace


// Walks one table against the real menus. The rows of each menu must stand in menu order, because
// an item's expected place is worked out by counting the rows of that menu before it.
TEST_F(FileWindowLayoutTest, MenuTableAsFirstShown)
{
	struct Item {
		int32 menu;			// bar index; 20 + n is View style's submenu n
		const char* label;	// nullptr: a separator
		uint32 what;
		char shortcut;
		// True when the item's target is the application itself; false expects an item with no
		// target set.
		bool toApplication;
		// BMenuItem reports itself disabled when a menu above it is, so everything under View
		// style is false here while that menu is disabled as a whole.
		bool enabled;		// as first shown, menus above it included
	};
	const Item table[] = {
		{0, "Open...", MsgOpenPanel, 'O', true, true},
		{0, "Close ", B_QUIT_REQUESTED, 'W', false, true},
		{0, "Refresh", MsgRefreshList, 'R', false, true},
		{0, nullptr, 0, 0, false, false},
		{0, "About...", B_ABOUT_REQUESTED, 0, true, true},
		{1, "Cut", MsgEditCut, 'X', false, false},
		{1, "Copy", MsgEditCopy, 'C', false, false},
		{1, "Paste", MsgEditPaste, 'V', false, false},
		{1, "Delete", MsgEditDelete, 0, false, false},
		{1, nullptr, 0, 0, false, false},
		{1, "Select all", MsgSelectAll, 0, false, true},
		{1, "Select none", MsgSelectNone, 0, false, true},
		{1, "Invert selection", MsgInvertSelection, 0, false, true},
		// Added after the items above, which keep their places.
		{1, nullptr, 0, 0, false, false},
		{1, "New attribute...", MsgNewAttribute, 'N', false, true},
		{1, "Edit attribute...", MsgEditAttribute, 'E', false, false},
		{20, "Intel (little endian)", MsgEndianLittle, 0, false, false},
		{20, "PowerPC (big endian)", MsgEndianBig, 0, false, false},
		{20, nullptr, 0, 0, false, false},
		{20, "Default", MsgDataViewDefault, 0, false, false},
		{20, "Hex dump", MsgDataViewHex, 0, false, false},
		{20, "String", MsgDataViewString, 0, false, false},
		{20, "C String", MsgDataViewCString, 0, false, false},
		{21, "Default", MsgTypeViewDefault, 0, false, false},
		{21, "Hex dump", MsgTypeViewHex, 0, false, false},
		{21, "String", MsgTypeViewString, 0, false, false},
		{3, "Show list", MsgShowWindowsList, 0, true, true},
		{3, nullptr, 0, 0, false, false},
		{3, "Close all", B_QUIT_REQUESTED, 'Q', true, true},
	};

	std::string path = NodeWithAttributes();
	OpenWindow window(path);
	window->Lock();
	BMenuBar* bar = BarOf(window.Get());
	ASSERT_NE(bar, nullptr);
	EXPECT_EQ(window->Title(), "Attributes of " + path);
	EXPECT_EQ(window->nodePath, path.c_str());

	ASSERT_EQ(bar->CountItems(), 4);
	const char* titles[] = {"Node", "Edit", "View style", "Windows"};
	for (int32 i = 0; i < 4; i++) {
		EXPECT_STREQ(bar->ItemAt(i)->Label(), titles[i]);
		EXPECT_EQ(bar->SubmenuAt(i)->Layout(), B_ITEMS_IN_COLUMN);
	}
	// The window's own pointers must lead to the very menus in the bar, since the window enables
	// and marks items through them.
	EXPECT_EQ(bar->SubmenuAt(1), window->editMenu);
	EXPECT_EQ(bar->SubmenuAt(2), window->viewStyleMenu);
	ASSERT_EQ(window->viewStyleMenu->CountItems(), 2);
	EXPECT_EQ(window->viewStyleMenu->SubmenuAt(0), window->dataMenu);
	EXPECT_EQ(window->viewStyleMenu->SubmenuAt(1), window->typeMenu);
	EXPECT_STREQ(window->viewStyleMenu->ItemAt(0)->Label(), "Data");
	EXPECT_STREQ(window->viewStyleMenu->ItemAt(1)->Label(), "Type");
	// Radio mode keeps one mark for a whole menu. That suits the type views, but the data menu
	// holds byte orders and views side by side, and each of those groups is a choice of its own.
	EXPECT_TRUE(window->typeMenu->IsRadioMode());
	EXPECT_FALSE(window->dataMenu->IsRadioMode());
	EXPECT_FALSE(window->viewStyleMenu->IsEnabled());

	// Indexed directly by the table's menu number, so it must reach 21. Entry 2 stays 0, because
	// View style is checked through 20 and 21.
	int32 counts[22] = {};
	for (const Item& expected : table) {
		BMenu* menu = expected.menu >= 20
			? window->viewStyleMenu->SubmenuAt(expected.menu - 20)
			: bar->SubmenuAt(expected.menu);
		// The first row for menu 1 is Cut, which gets index 0 however many rows of other menus
		// come before it, and Copy gets 1.
		int32 index = counts[expected.menu]++;
		BMenuItem* item = menu->ItemAt(index);
		SCOPED_TRACE(testing::Message() << "menu " << expected.menu << " item " << index);
		ASSERT_NE(item, nullptr);
		// A separator takes up a place like any item but has no label or command to compare.
		if (expected.label == nullptr) {
			EXPECT_NE(dynamic_cast<BSeparatorItem*>(item), nullptr);
			continue;
		}
		EXPECT_STREQ(item->Label(), expected.label);
		ASSERT_NE(item->Message(), nullptr);
		EXPECT_EQ(item->Message()->what, expected.what);
		uint32 modifiers = 0;
		EXPECT_EQ(item->Shortcut(&modifiers), expected.shortcut);
		if (expected.shortcut != 0) {
			EXPECT_EQ(modifiers, B_COMMAND_KEY);
		}
		EXPECT_EQ(item->Target(), expected.toApplication ? static_cast<BHandler*>(be_app)
			: nullptr);
		EXPECT_EQ(item->IsEnabled(), expected.enabled);
		EXPECT_FALSE(item->IsMarked());
	}
	// The counters now hold the rows seen per menu: 5 for Node, 11 for Edit, 3 for Windows, 7 for
	// Data and 3 for Type. An item added to a menu but not to the table is caught here, as the
	// loop never looks past its own rows.
	for (int32 menu : {0, 1, 3})
		EXPECT_EQ(bar->SubmenuAt(menu)->CountItems(), counts[menu]);
	EXPECT_EQ(window->dataMenu->CountItems(), counts[20]);
	EXPECT_EQ(window->typeMenu->CountItems(), counts[21]);
	// These four places are fixed: other tests choose Cut, Copy, Paste and Delete by index.
	EXPECT_EQ(window->cutItem, window->editMenu->ItemAt(0));
	EXPECT_EQ(window->copyItem, window->editMenu->ItemAt(1));
	EXPECT_EQ(window->pasteItem, window->editMenu->ItemAt(2));
	EXPECT_EQ(window->deleteItem, window->editMenu->ItemAt(3));
	// Released before the click, which the window's own thread can handle only when it gets the
	// lock.
	window->Unlock();

	// A selection enables View style, its data and type views, and Cut,
	// Copy and Delete; the byte orders stay disabled.
	window.ClickRow(0);
	window->Lock();
	EXPECT_TRUE(window->viewStyleMenu->IsEnabled());
	// Items 3 to 6 are Default, Hex dump, String and C String; 2 is the separator, and 0 and 1 are
	// the byte orders checked below.
	for (int32 i = 3; i <= 6; i++)
		EXPECT_TRUE(window->dataMenu->ItemAt(i)->IsEnabled());
	for (int32 i = 0; i < 3; i++)
		EXPECT_TRUE(window->typeMenu->ItemAt(i)->IsEnabled());
	EXPECT_FALSE(window->dataMenu->ItemAt(0)->IsEnabled());
	EXPECT_FALSE(window->dataMenu->ItemAt(1)->IsEnabled());
	EXPECT_TRUE(window->cutItem->IsEnabled());
	EXPECT_TRUE(window->copyItem->IsEnabled());
	EXPECT_TRUE(window->deleteItem->IsEnabled());
	EXPECT_FALSE(window->pasteItem->IsEnabled()) << "Paste follows the clipboard only";
	window->Unlock();
}


// Tries the flag both ways with a new window each time, so a fixed first state in either direction
// fails.
TEST_F(FileWindowLayoutTest, PasteStartsAsTheApplicationsClipboardFlag)
{
	std::string path = NodeWithAttributes();
	for (bool flag : {true, false}) {
		// Set before the window is made, because the window takes its first state from the flag
		// then.
		App()->clipboardHasAttributes = flag;
		OpenWindow window(path);
		window->Lock();
		EXPECT_EQ(window->pasteItem->IsEnabled(), flag);
		window->Unlock();
	}
}


// A link's window lists the link's own attributes, so it is named after the
// link, whatever its target is or whether there is one.
TEST_F(FileWindowLayoutTest, TitleAndPathOfALinkNameTheLinkItself)
{
	// The target has attributes of its own, so a window that followed the link would have
	// something else to show and name.
	std::string target = NodeWithAttributes();
	std::string dir = target.substr(0, target.rfind('/'));
	struct Case {
		const char* label;
		std::string link;
		std::string pointsTo;
	} cases[] = {
		{"to a file", dir + "/to-file", target},
		{"dangling", dir + "/dangling", dir + "/missing"},
		{"loop", dir + "/loop-a", dir + "/loop-b"},
		{"the other end of the loop", dir + "/loop-b", dir + "/loop-a"},
		{"to itself", dir + "/self", dir + "/self"},
	};
	// Every link is made before a window is opened, so that both ends of the loop exist. symlink
	// does not check its target, so "dangling" and "self" can be made like the rest.
	for (const Case& c : cases)
		ASSERT_EQ(symlink(c.pointsTo.c_str(), c.link.c_str()), 0) << c.label;
	for (const Case& c : cases) {
		SCOPED_TRACE(c.label);
		OpenWindow window(c.link);
		EXPECT_EQ(std::string(window->nodePath.String()), c.link);
		EXPECT_EQ(std::string(window->Title()), "Attributes of " + c.link);
		// The ref must also name the link's own entry, or later reads and writes would go to the
		// target while the title names the link.
		EXPECT_EQ(window->nodeRef, RefFor(c.link));
	}
}


// Path bytes that are no UTF-8, or control characters, are shown escaped in
// the title; the path itself is kept as it is.
TEST_F(FileWindowLayoutTest, TitleIsValidUtf8WhateverThePathsBytes)
{
	std::string dir = NodeWithAttributes();
	dir = dir.substr(0, dir.rfind('/'));
	struct Case {
		std::string leaf;
		// Valid printable text is shown as it is, newline and tab as \n and \t, and other bytes as
		// three octal digits, so 0xff becomes \377. The pair c2 85 is valid UTF-8 but encodes a
		// control character, so it is escaped byte by byte, as \302\205.
		std::string shown;
	} cases[] = {
		{"caf\xc3\xa9", "caf\xc3\xa9"},
		{"bad\xff\xfe", "bad\\377\\376"},
		{"two\nlines\t", "two\\nlines\\t"},
		{"cut\xe2\x82", "cut\\342\\202"},
		{"overlong\xc0\xaf", "overlong\\300\\257"},
		{"c1\xc2\x85", "c1\\302\\205"},
	};
	for (const Case& c : cases) {
		std::string path = fDir.MakeFile(c.leaf);
		ASSERT_FALSE(path.empty());
		OpenWindow window(path);
		// The stored path must keep the exact bytes, since an escaped one would name a different
		// file.
		EXPECT_EQ(std::string(window->nodePath.String()), path);
		// Only the last part of the path is swapped for its shown form; the directory in front of
		// it is expected unchanged.
		EXPECT_EQ(std::string(window->Title()), "Attributes of " + path.substr(0,
			path.size() - c.leaf.size()) + c.shown);
	}
}


TEST_F(FileWindowLayoutTest, ListAndScrollBarsFillTheWindowBelowTheBarAndFollowIt)
{
	OpenWindow window(NodeWithAttributes());
	// Compares each frame with the window's current bounds and not with fixed numbers, so the same
	// check holds before and after the resize.
	auto check = [&](const char* when) {
		SCOPED_TRACE(when);
		window->Lock();
		BRect bounds = window->Bounds();
		BRect bar = BarOf(window.Get())->Frame();
		EXPECT_EQ(bar.left, 0);
		EXPECT_EQ(bar.top, 0);
		EXPECT_EQ(bar.right, bounds.right);
		BListView* list = window->listView;
		auto* scroll = dynamic_cast<BScrollView*>(window->FindView("ListScroll"));
		ASSERT_NE(scroll, nullptr);
		EXPECT_EQ(list->Parent(), scroll);
		EXPECT_STREQ(list->Name(), "AttributesList");
		EXPECT_EQ(list->ListType(), B_MULTIPLE_SELECTION_LIST);
		EXPECT_EQ(scroll->Border(), B_NO_BORDER);
		EXPECT_NE(scroll->ScrollBar(B_VERTICAL), nullptr);
		EXPECT_NE(scroll->ScrollBar(B_HORIZONTAL), nullptr);
		// A BRect includes its edges, so the next free row is one below the bar: a bar ending at
		// 18 puts the scroll view's top at 19.
		EXPECT_EQ(scroll->Frame(), BRect(0, bar.bottom + 1, bounds.right, bounds.bottom));
		// The list's bounds are in its own coordinates, and its parent is the scroll view. Going
		// through the screen gives its place in the window without adding up the views between.
		BRect listFrame = list->ConvertToScreen(list->Bounds());
		listFrame = window->ConvertFromScreen(listFrame);
		// The list leaves room for the vertical bar at its right and the horizontal one at its
		// bottom.
		EXPECT_EQ(listFrame, BRect(0, bar.bottom + 1, bounds.right - B_V_SCROLL_BAR_WIDTH,
			bounds.bottom - B_H_SCROLL_BAR_HEIGHT));
		window->Unlock();
	};
	check("as built");
	kestrine_test::ResizeByUser(window.Get(), 600, 350);
	// The views follow the new size in the window's own thread, so the check has to wait for that.
	window.Settle();
	check("after a resize");
}


// A new window's keyboard goes to its list: the arrows move the selection
// before anything has been clicked.
TEST_F(FileWindowLayoutTest, ANewWindowsArrowKeysMoveTheListsSelection)
{
	std::string path = NodeWithAttributes();
	// Three rows, so that three presses of the down arrow each have somewhere to go and the up
	// arrow can return to a middle row.
	ASSERT_TRUE(SetTyped(path, "third", B_INT32_TYPE, Int32Bytes(3)));
	OpenWindow window(path);
	ASSERT_EQ(window.RowCount(), 3);
	window->Lock();
	EXPECT_EQ(window->CurrentFocus(), window->listView);
	window->Unlock();
	// With nothing selected at the start, the first press must land on row 0 and not on row 1.
	ASSERT_TRUE(window.Selection().empty());

	const char down[] = {B_DOWN_ARROW, '\0'};
	const char up[] = {B_UP_ARROW, '\0'};
	const std::vector<int32> expected[] = {{0}, {1}, {2}};
	for (const std::vector<int32>& selection : expected) {
		// One key at a time, each settled before the selection is read, so that a step of two rows
		// or a selection that only grows would show.
		kestrine_test::KeyDown(window.Get(), down);
		window.Settle();
		EXPECT_EQ(window.Selection(), selection);
	}
	kestrine_test::KeyDown(window.Get(), up);
	window.Settle();
	EXPECT_EQ(window.Selection(), std::vector<int32>{1});
}


// The log adds up over the whole test, so the second argument of WaitFor is a total. Quit is 1
// after its shortcut and 2 after Close all, and the open panel likewise goes from 1 by shortcut to
// 2 by menu.
TEST_F(FileWindowLayoutTest, ApplicationCommandsGoToTheApplication)
{
	OpenWindow window(NodeWithAttributes());

	window.Shortcut('o');
	EXPECT_TRUE(AppLog().WaitFor(MsgOpenPanel, 1));
	window.Shortcut('q');
	EXPECT_TRUE(AppLog().WaitFor(B_QUIT_REQUESTED, 1));
	// The places come from the menu table: About is item 4 of Node, after a separator, and Close
	// all is item 2 of Windows for the same reason.
	window.Choose(0, 4);
	EXPECT_TRUE(AppLog().WaitFor(B_ABOUT_REQUESTED, 1));
	window.Choose(3, 0);
	EXPECT_TRUE(AppLog().WaitFor(MsgShowWindowsList, 1));
	window.Choose(3, 2);
	EXPECT_TRUE(AppLog().WaitFor(B_QUIT_REQUESTED, 2));
	window.Choose(0, 0);
	EXPECT_TRUE(AppLog().WaitFor(MsgOpenPanel, 2));

	// A drop is passed on whole.
	BMessage drop(B_SIMPLE_DATA);
	drop.AddRef("refs", &window->nodeRef);
	// A field the window has no use for. It arrives only if the window passes on the message
	// itself and does not build a new one from the refs.
	drop.AddString("extra", "kept");
	window->PostMessage(&drop);
	ASSERT_TRUE(AppLog().WaitFor(B_SIMPLE_DATA, 1));
	BMessage passed = AppLog().Of(B_SIMPLE_DATA)[0];
	entry_ref ref;
	EXPECT_EQ(passed.FindRef("refs", &ref), B_OK);
	EXPECT_EQ(ref, window->nodeRef);
	EXPECT_STREQ(passed.GetString("extra", ""), "kept");
	window.Settle();
	// None of the commands above, quit included, may make the window ask to be closed.
	EXPECT_EQ(AppLog().Count(MsgWindowClosing), 0u);
}


TEST_F(FileWindowLayoutTest, ClosingAsksTheApplicationOnceEachTimeAndStaysOpen)
{
	OpenWindow window(NodeWithAttributes());
	// The server's number for the window, kept so that the last check can ask the display server
	// and not the window whether it is still shown.
	int32 serverWindow = window->ServerWindow();

	// Three ways to close: the shortcut, the close box and the menu item. Each is waited for
	// before the next, so that a way that sends nothing, or sends twice, shows in the totals.
	window.Shortcut('w');
	ASSERT_TRUE(AppLog().WaitFor(MsgWindowClosing, 1));
	kestrine_test::PressCloseBox(window.Get());
	ASSERT_TRUE(AppLog().WaitFor(MsgWindowClosing, 2));
	window.Choose(0, 1);
	ASSERT_TRUE(AppLog().WaitFor(MsgWindowClosing, 3));
	window.Settle();

	std::vector<BMessage> closing = AppLog().Of(MsgWindowClosing);
	EXPECT_EQ(closing.size(), 3u);
	for (const BMessage& message : closing) {
		// The message carries the window's address, by which the application can tell which of its
		// windows wants to close.
		void* pointer = nullptr;
		EXPECT_EQ(message.FindPointer("window", &pointer), B_OK);
		EXPECT_EQ(pointer, window.Get());
	}
	// Close and Close all share the command B_QUIT_REQUESTED and differ in where it goes. The
	// window must turn its own into MsgWindowClosing, or closing one window would look to the
	// application like a request to quit.
	EXPECT_EQ(AppLog().Count(B_QUIT_REQUESTED), 0u) << "closing one window is not quitting";
	kserver::WindowState state;
	kserver::DisplayServer::Default().GetWindowState(serverWindow, &state);
	EXPECT_TRUE(state.visible) << "only the application closes a node window";
}
