// Menus as the file window builds them: the bar fitting its window, menus
// opening in popups by click and by keyboard, submenus, choosing items,
// radio marks, shortcuts that a disabled item or menu refuses, and state
// changed from another thread showing on the screen.

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <ListView.h>
#include <Menu.h>
#include <MenuBar.h>
#include <MenuItem.h>
#include <Window.h>

#include <gtest/gtest.h>

#include "ControlsTestSupport.h"
#include "HeadlessDisplay.h"
#include "Watchdog.h"

using namespace controls_test;
using kestrine_test::Sync;

namespace {

enum : uint32 {
	kOpen = 'OPOF',
	kClose = 'CLOS',
	kRefresh = 'RFSL',
	kAbout = 'ABOU',
	kCut = 'ECUT',
	kCopy = 'ECPY',
	kPaste = 'EPST',
	kSelectAll = 'SLAL',
	kLittle = 'DX86',
	kDataDefault = 'VDEF',
	kDataHex = 'VHEX',
	kTypeDefault = 'VTDF',
	kTypeHex = 'VTHX',
	kTypeString = 'VTST',
};


class MenuTest : public testing::Test {
protected:
	static void SetUpTestSuite() { kestrine_test::UseHeadlessDisplay(); }

	void SetUp() override
	{
		fApp = new LoggingLooper;
		fApp->Run();
		fWindow = new LoggingWindow(BRect(100, 100, 499, 349));
		fWindow->onMessage = [this](BMessage*) {
			BMenuItem* marked = fType->FindMarked();
			fMarkedWhenHandled.push_back(marked != nullptr ? marked->Label() : "");
		};
		fBar = new BMenuBar(BRect(0, 0, 10, 10), "MenuBar");

		fNode = new BMenu("Node");
		fOpenItem = new BMenuItem("Open...", new BMessage(kOpen), 'O');
		fOpenItem->SetTarget(fApp);
		fNode->AddItem(fOpenItem);
		fNode->AddItem(new BMenuItem("Close ", new BMessage(kClose), 'W'));
		fNode->AddItem(new BMenuItem("Refresh", new BMessage(kRefresh), 'R'));
		fNode->AddSeparatorItem();
		fNode->AddItem(new BMenuItem("About...", new BMessage(kAbout)));
		fBar->AddItem(fNode);

		fEdit = new BMenu("Edit");
		fEdit->AddItem(new BMenuItem("Cut", new BMessage(kCut), 'X'));
		fEdit->AddItem(new BMenuItem("Copy", new BMessage(kCopy), 'C'));
		fPasteItem = new BMenuItem("Paste", new BMessage(kPaste), 'V');
		fEdit->AddItem(fPasteItem);
		fEdit->AddSeparatorItem();
		fEdit->AddItem(new BMenuItem("Select all", new BMessage(kSelectAll)));
		fBar->AddItem(fEdit);

		fViewStyle = new BMenu("View style");
		fData = new BMenu("Data");
		fData->AddItem(new BMenuItem("Intel (little endian)", new BMessage(kLittle)));
		fData->AddSeparatorItem();
		fData->AddItem(new BMenuItem("Default", new BMessage(kDataDefault)));
		fData->AddItem(new BMenuItem("Hex dump", new BMessage(kDataHex)));
		fViewStyle->AddItem(fData);
		fType = new BMenu("Type");
		fType->AddItem(new BMenuItem("Default", new BMessage(kTypeDefault)));
		fType->AddItem(new BMenuItem("Hex dump", new BMessage(kTypeHex)));
		fType->AddItem(new BMenuItem("String", new BMessage(kTypeString)));
		fType->SetRadioMode(true);
		fViewStyle->AddItem(fType);
		fBar->AddItem(fViewStyle);

		fWindow->AddChild(fBar);
		BRect listFrame = fWindow->Bounds();
		listFrame.top = fBar->Frame().bottom + 1;
		fList = new BListView(listFrame, "list");
		fWindow->AddChild(fList);
		fWindow->Show();
		Sync(fWindow);
	}

	void TearDown() override
	{
		fWindow->Lock();
		fWindow->Quit();
		WaitForPopups(0);
		fApp->Lock();
		fApp->Quit();
	}

	kserver::WindowId Window() const { return fWindow->ServerWindow(); }

	// The middle of title index of the bar, in window coordinates.
	BPoint TitlePoint(int32 index)
	{
		fWindow->Lock();
		BRect frame = fBar->ConvertToScreen(fBar->ItemAt(index)->Frame());
		fWindow->Unlock();
		frame = fWindow->ConvertFromScreen(frame);
		return BPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
	}

	// The middle of an item of an open menu, in its popup's coordinates.
	static BPoint ItemPoint(BMenu* menu, int32 index)
	{
		BRect frame = menu->ItemAt(index)->Frame();
		return BPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
	}

	void Shortcut(char key, uint32 modifiers = B_COMMAND_KEY)
	{
		char bytes[2] = {key, '\0'};
		PressKey(Window(), bytes, modifiers);
	}

	// Opens a menu from the bar by clicking its title.
	kserver::WindowId OpenTitle(int32 index)
	{
		fClock += 2000000;
		ClickAt(Window(), TitlePoint(index), 0, fClock);
		std::vector<kserver::WindowId> popups = WaitForPopups(1);
		return popups.empty() ? 0 : popups[0];
	}

	// After everything sent so far is handled: a key becomes a shortcut
	// message to the bar, which sends the item's message: three hops.
	size_t Count(uint32 what)
	{
		for (int hop = 0; hop < 3; hop++)
			Sync(fWindow);
		return fWindow->log.Count(what);
	}

	kestrine_test::Watchdog fWatchdog{std::chrono::seconds(60)};
	LoggingLooper* fApp = nullptr;
	LoggingWindow* fWindow = nullptr;
	BMenuBar* fBar = nullptr;
	BMenu* fNode = nullptr;
	BMenu* fEdit = nullptr;
	BMenu* fViewStyle = nullptr;
	BMenu* fData = nullptr;
	BMenu* fType = nullptr;
	BMenuItem* fOpenItem = nullptr;
	BMenuItem* fPasteItem = nullptr;
	BListView* fList = nullptr;
	std::vector<std::string> fMarkedWhenHandled;
	int64 fClock = 1000000000;
};

}	// namespace


TEST_F(MenuTest, TheBarTakesTheWindowsWidthAndOneRowOfHeight)
{
	fWindow->Lock();
	BRect frame = fBar->Frame();
	EXPECT_EQ(frame.LeftTop(), BPoint(0, 0));
	EXPECT_EQ(frame.Width(), fWindow->Bounds().Width());
	EXPECT_GT(frame.Height(), 12);
	EXPECT_LT(frame.Height(), 30);
	// The titles stand side by side, in order.
	EXPECT_LT(fBar->ItemAt(0)->Frame().right, fBar->ItemAt(1)->Frame().left);
	EXPECT_LT(fBar->ItemAt(1)->Frame().right, fBar->ItemAt(2)->Frame().left);
	fWindow->Unlock();

	kestrine_test::ResizeByUser(fWindow, 599, 299);
	Sync(fWindow);
	fWindow->Lock();
	EXPECT_EQ(fBar->Frame().Width(), 599);
	EXPECT_EQ(fBar->Frame().Height(), frame.Height());
	fWindow->Unlock();
}


TEST_F(MenuTest, AClickedTitleOpensItsMenuBelowItAndAClickedItemIsSent)
{
	kserver::WindowId popup = OpenTitle(0);
	ASSERT_NE(popup, 0);
	fWindow->Lock();
	BRect title = fBar->ConvertToScreen(fBar->ItemAt(0)->Frame());
	BRect bar = fBar->ConvertToScreen(fBar->Bounds());
	EXPECT_TRUE(fBar->IsTracking());
	fWindow->Unlock();
	kserver::WindowState state = StateOf(popup);
	EXPECT_EQ(state.frame.left, title.left);
	EXPECT_EQ(state.frame.top, bar.bottom + 1);

	ClickAt(popup, ItemPoint(fNode, 2));
	ASSERT_TRUE(fWindow->log.WaitFor(kRefresh, 1));
	BMessage sent = fWindow->log.Of(kRefresh)[0];
	EXPECT_EQ(sent.GetInt32("index", -1), 2);
	EXPECT_TRUE(WaitForPopups(0).empty());
	Sync(fWindow);
	fWindow->Lock();
	EXPECT_FALSE(fBar->IsTracking());
	fWindow->Unlock();

	// An item with a target of its own goes there, not to the window.
	popup = OpenTitle(0);
	ClickAt(popup, ItemPoint(fNode, 0));
	EXPECT_TRUE(fApp->log.WaitFor(kOpen, 1));
	EXPECT_EQ(Count(kOpen), 0u);

	// Separators and disabled items choose nothing and leave the menu open.
	fWindow->Lock();
	fNode->ItemAt(4)->SetEnabled(false);
	fWindow->Unlock();
	popup = OpenTitle(0);
	ClickAt(popup, ItemPoint(fNode, 3));
	ClickAt(popup, ItemPoint(fNode, 4));
	EXPECT_EQ(WaitForPopups(1).size(), 1u);
	EXPECT_EQ(Count(kAbout), 0u);
}


TEST_F(MenuTest, ClickingOutsideOrOnTheOpenTitleClosesTheMenus)
{
	kserver::WindowId popup = OpenTitle(1);
	// The popup holds the pointer: a click anywhere else reaches it with
	// coordinates outside it.
	ClickAt(popup, BPoint(-200, 300));
	EXPECT_TRUE(WaitForPopups(0).empty());

	OpenTitle(1);
	fClock += 2000000;
	ClickAt(Window(), TitlePoint(1), 0, fClock);
	EXPECT_TRUE(WaitForPopups(0).empty());
	EXPECT_EQ(fWindow->log.Messages().size(), 0u);
}


TEST_F(MenuTest, LosingTheWindowsActivationOrThePopupsGrabClosesTheMenus)
{
	// The user went to another program, one the grab does not cover: the
	// menu must not keep the next click or Esc.
	struct Case {
		bool fromPopup;	// the popup's grab broken, else the window deactivated
		bool submenu;
	};
	for (Case c : {Case{false, false}, Case{false, true}, Case{true, false}, Case{true, true}}) {
		SCOPED_TRACE(testing::Message() << "popup " << c.fromPopup << " submenu " << c.submenu);
		kserver::WindowId popup = OpenTitle(2);
		ASSERT_NE(popup, 0);
		kserver::WindowId target = popup;
		if (c.submenu) {
			MoveTo(popup, ItemPoint(fViewStyle, 0));
			std::vector<kserver::WindowId> popups = WaitForPopups(2);
			ASSERT_EQ(popups.size(), 2u);
			target = popups[1];
		}
		kserver::DisplayEvent event;
		event.type = kserver::EventType::Deactivated;
		ASSERT_EQ(kserver::DisplayServer::Default().InjectEvent(
			c.fromPopup ? target : Window(), event), B_OK);
		EXPECT_TRUE(WaitForPopups(0).empty());
		if (!c.fromPopup) {
			event.type = kserver::EventType::Activated;
			kserver::DisplayServer::Default().InjectEvent(Window(), event);
			Sync(fWindow);
		}
	}
	EXPECT_EQ(fWindow->log.Messages().size(), 0u);
}


TEST_F(MenuTest, HoverMovesAmongTitlesAndOpensSubmenus)
{
	kserver::WindowId node = OpenTitle(0);
	// Along the bar to another title: its menu replaces the first.
	MoveTo(Window(), TitlePoint(2));
	std::vector<kserver::WindowId> popups = WaitForPopups(1, {node});
	ASSERT_EQ(popups.size(), 1u);
	kserver::WindowId viewStyle = popups[0];

	MoveTo(viewStyle, ItemPoint(fViewStyle, 1));
	popups = WaitForPopups(2);
	ASSERT_EQ(popups.size(), 2u);
	kserver::WindowId type = popups[1];
	kserver::WindowState parent = StateOf(viewStyle);
	EXPECT_EQ(StateOf(type).frame.left, parent.frame.right + 1) << "beside its item";

	// Back onto the other submenu's item: the submenu changes.
	MoveTo(viewStyle, ItemPoint(fViewStyle, 0));
	popups = WaitForPopups(2, {type});
	ASSERT_EQ(popups.size(), 2u);
	EXPECT_EQ(popups[0], viewStyle);

	ClickAt(popups[1], ItemPoint(fData, 3));
	ASSERT_TRUE(fWindow->log.WaitFor(kDataHex, 1));
	EXPECT_TRUE(WaitForPopups(0).empty());
}


TEST_F(MenuTest, ARadioMenuKeepsOneMarkSetBeforeTheMessageArrives)
{
	auto choose = [&](int32 index) {
		kserver::WindowId viewStyle = OpenTitle(2);
		MoveTo(viewStyle, ItemPoint(fViewStyle, 1));
		std::vector<kserver::WindowId> popups = WaitForPopups(2);
		ASSERT_EQ(popups.size(), 2u);
		ClickAt(popups[1], ItemPoint(fType, index));
		WaitForPopups(0);
	};
	choose(1);
	choose(2);
	ASSERT_TRUE(fWindow->log.WaitFor(kTypeString, 1));
	Sync(fWindow);
	EXPECT_EQ(fType->FindMarked(), fType->ItemAt(2));
	EXPECT_EQ(fType->FindMarkedIndex(), 2);
	EXPECT_FALSE(fType->ItemAt(1)->IsMarked());
	EXPECT_EQ(fMarkedWhenHandled, (std::vector<std::string>{"Hex dump", "String"}));

	// By code too; the other menu is not in radio mode.
	fType->ItemAt(0)->SetMarked(true);
	EXPECT_EQ(fType->FindMarked(), fType->ItemAt(0));
	EXPECT_FALSE(fType->ItemAt(2)->IsMarked());
	fData->ItemAt(0)->SetMarked(true);
	fData->ItemAt(3)->SetMarked(true);
	EXPECT_TRUE(fData->ItemAt(0)->IsMarked());
	fType->ItemAt(0)->SetMarked(false);
	EXPECT_EQ(fType->FindMarked(), nullptr);
	EXPECT_EQ(fType->FindMarkedIndex(), -1);
}


TEST_F(MenuTest, ShortcutsReachTheirTargetsUnlessDisabled)
{
	Shortcut('r');
	Shortcut('o');
	ASSERT_TRUE(fApp->log.WaitFor(kOpen, 1));
	EXPECT_EQ(Count(kRefresh), 1u);
	EXPECT_EQ(fWindow->log.Of(kRefresh)[0].GetInt32("index", -1), 2);

	// A disabled item, then its disabled menu, refuse their shortcuts.
	fWindow->Lock();
	fPasteItem->SetEnabled(false);
	fWindow->Unlock();
	Shortcut('v');
	Shortcut('c');
	EXPECT_EQ(Count(kPaste), 0u);
	EXPECT_EQ(Count(kCopy), 1u);
	fWindow->Lock();
	fEdit->SetEnabled(false);
	EXPECT_FALSE(fEdit->ItemAt(1)->IsEnabled());
	EXPECT_FALSE(fBar->ItemAt(1)->IsEnabled()) << "the title shows the menu's state";
	fWindow->Unlock();
	Shortcut('c');
	Shortcut('x');
	EXPECT_EQ(Count(kCopy), 1u);
	EXPECT_EQ(Count(kCut), 0u);
	fWindow->Lock();
	fEdit->SetEnabled(true);
	fWindow->Unlock();
	Shortcut('x');
	EXPECT_EQ(Count(kCut), 1u);
	EXPECT_EQ(Count(kPaste), 0u) << "the item itself is still disabled";

	// A disabled menu disables the submenus below it and their items; a
	// disabled title does not open.
	fWindow->Lock();
	fViewStyle->SetEnabled(false);
	EXPECT_FALSE(fData->IsEnabled());
	EXPECT_FALSE(fType->ItemAt(0)->IsEnabled());
	EXPECT_FALSE(fViewStyle->ItemAt(1)->IsEnabled());
	fViewStyle->SetEnabled(true);
	EXPECT_TRUE(fType->ItemAt(0)->IsEnabled());
	fViewStyle->SetEnabled(false);
	fWindow->Unlock();
	fClock += 2000000;
	ClickAt(Window(), TitlePoint(2), 0, fClock);
	Sync(fWindow);
	EXPECT_TRUE(WaitForPopups(0).empty());
	fWindow->Lock();
	EXPECT_FALSE(fBar->IsTracking());
	fWindow->Unlock();
	// Nor does it take over from an open one the pointer passes.
	kserver::WindowId edit = OpenTitle(1);
	MoveTo(Window(), TitlePoint(2));
	Sync(fWindow);
	EXPECT_EQ(WaitForPopups(1), std::vector<kserver::WindowId>{edit});
}


TEST_F(MenuTest, KeyboardOpensMovesAmongAndChoosesItems)
{
	fWindow->Lock();
	fViewStyle->SetEnabled(false);
	fList->MakeFocus();
	fWindow->Unlock();
	PressKey(Window(), kF10Bytes, 0, kF10Key);
	std::vector<kserver::WindowId> popups = WaitForPopups(1);
	ASSERT_EQ(popups.size(), 1u);
	kserver::WindowId node = popups[0];

	// Right: the next title; Right again skips the disabled one and wraps.
	PressKey(node, "\x1d");
	popups = WaitForPopups(1, {node});
	ASSERT_EQ(popups.size(), 1u);
	kserver::WindowId edit = popups[0];
	PressKey(edit, "\x1d");
	popups = WaitForPopups(1, {edit});
	ASSERT_EQ(popups.size(), 1u);
	node = popups[0];
	fWindow->Lock();
	EXPECT_EQ(StateOf(node).frame.left, fBar->ConvertToScreen(fBar->ItemAt(0)->Frame()).left)
		<< "back at Node";
	fWindow->Unlock();
	// First item chosen on opening; Up wraps to the last, past nothing
	// that cannot be chosen; Up again passes over the separator.
	PressKey(node, "\x1e");
	PressKey(node, "\x1e");
	PressKey(node, "\n");
	ASSERT_TRUE(fWindow->log.WaitFor(kRefresh, 1));
	EXPECT_TRUE(WaitForPopups(0).empty());
	// The menu's end reaches the bar as a message: once it is handled,
	// StartMenuBar opens a new session instead of closing the old one.
	Sync(fWindow);

	// Into a submenu with Right, back out with Left, closed with Esc.
	fWindow->Lock();
	fViewStyle->SetEnabled(true);
	fBar->StartMenuBar(2, true, true);
	fWindow->Unlock();
	popups = WaitForPopups(1);
	ASSERT_EQ(popups.size(), 1u);
	PressKey(popups[0], "\x1d");
	popups = WaitForPopups(2);
	ASSERT_EQ(popups.size(), 2u);
	kserver::WindowId data = popups[1];
	PressKey(data, "\x1c");
	popups = WaitForPopups(1, {data});
	ASSERT_EQ(popups.size(), 1u);
	PressKey(popups[0], "\x1f");
	PressKey(popups[0], "\x1d");
	popups = WaitForPopups(2, {data});
	ASSERT_EQ(popups.size(), 2u);
	PressKey(popups[1], "\x1f");
	PressKey(popups[1], "\n");
	ASSERT_TRUE(fWindow->log.WaitFor(kTypeHex, 1));
	EXPECT_TRUE(WaitForPopups(0).empty());

	// F10 is the window's, whatever has the focus, or nothing.
	fWindow->Lock();
	fList->MakeFocus(false);
	fWindow->Unlock();
	PressKey(Window(), kF10Bytes, 0, kF10Key);
	popups = WaitForPopups(1);
	ASSERT_EQ(popups.size(), 1u);
	PressKey(popups[0], "\x1b");
	EXPECT_TRUE(WaitForPopups(0).empty());
	Sync(fWindow);
	fWindow->Lock();
	EXPECT_FALSE(fBar->IsTracking());
	fWindow->Unlock();

	// Keys typed so fast after F10 that they reach the window before the
	// menu's grab does are the menu's, not the focus view's.
	fWindow->Lock();
	fViewStyle->SetEnabled(false);
	fList->MakeFocus();
	fWindow->Unlock();
	PressKey(Window(), kF10Bytes, 0, kF10Key);
	PressKey(Window(), "\x1e");
	PressKey(Window(), "\x1e");
	PressKey(Window(), "\n");
	ASSERT_TRUE(fWindow->log.WaitFor(kRefresh, 2));
	EXPECT_TRUE(WaitForPopups(0).empty());
}


TEST_F(MenuTest, ShortcutsShowInTheirItems)
{
	kserver::WindowId popup = OpenTitle(0);
	kserver::FrameBuffer pixels;
	kserver::DisplayServer::Default().Sync();
	WaitUntil([&] {
		kserver::DisplayServer::Default().ReadPixels(popup, &pixels);
		return pixels.Width() > 0;
	});
	// Ink in the right part of a row: the shortcut's text.
	auto ink = [&](int32 index) {
		BRect frame = fNode->ItemAt(index)->Frame();
		int count = 0;
		for (int32 y = int32(frame.top); y <= int32(frame.bottom); y++) {
			for (int32 x = int32(frame.right) - 40; x < int32(frame.right) - 4; x++) {
				rgb_color color = kestrine_test::PixelAt(pixels, x, y);
				count += color.red < 100 ? 1 : 0;
			}
		}
		return count;
	};
	EXPECT_GT(ink(0), 10) << "Ctrl+O";
	EXPECT_EQ(ink(4), 0) << "About... has none";
}


TEST_F(MenuTest, StateChangedFromAnotherThreadIsDrawn)
{
	// The Edit title as drawn, enabled and disabled.
	auto titlePixels = [&] {
		Sync(fWindow);
		kserver::FrameBuffer pixels = kestrine_test::WindowPixels(fWindow);
		std::vector<rgb_color> row;
		BPoint middle = TitlePoint(1);
		for (int32 x = int32(middle.x) - 12; x < int32(middle.x) + 12; x++) {
			for (int32 y = int32(middle.y) - 5; y < int32(middle.y) + 5; y++)
				row.push_back(kestrine_test::PixelAt(pixels, x, y));
		}
		return row;
	};
	std::vector<rgb_color> enabled = titlePixels();

	// Another thread, without the window's lock, while the window works.
	std::thread other([this] {
		for (int i = 0; i < 200; i++) {
			fEdit->SetEnabled(i % 2 == 1);
			fPasteItem->SetEnabled(i % 3 == 0);
		}
		fEdit->SetEnabled(false);
	});
	for (int i = 0; i < 20; i++)
		Shortcut('c');
	other.join();
	std::vector<rgb_color> disabled = titlePixels();
	EXPECT_NE(disabled, enabled);
	fEdit->SetEnabled(true);
	EXPECT_EQ(titlePixels(), enabled);

	// An open menu shows an item disabled meanwhile.
	fPasteItem->SetEnabled(true);
	kserver::WindowId popup = OpenTitle(1);
	auto pasteRow = [&] {
		kserver::DisplayServer::Default().Sync();
		kserver::FrameBuffer pixels;
		kserver::DisplayServer::Default().ReadPixels(popup, &pixels);
		BRect frame = fPasteItem->Frame();
		if (pixels.Width() == 0)
			return std::vector<rgb_color>(60);
		std::vector<rgb_color> row;
		for (int32 x = int32(frame.left); x < int32(frame.left) + 60; x++)
			row.push_back(kestrine_test::PixelAt(pixels, x, int32(frame.top + frame.bottom) / 2));
		return row;
	};
	std::vector<rgb_color> before;
	rgb_color background = ui_color(B_MENU_BACKGROUND_COLOR);
	ASSERT_TRUE(WaitUntil([&] { before = pasteRow(); return before[2] == background; }));
	std::thread([this] { fPasteItem->SetEnabled(false); }).join();
	EXPECT_TRUE(WaitUntil([&] { return pasteRow() != before; }));
}
