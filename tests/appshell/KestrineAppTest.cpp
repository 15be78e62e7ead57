// The application object run headless as main runs it: the cascade, an
// open node brought to the front, launching with and without nodes, the
// closing rules, the clipboard probe and the messages it ignores.

#include <string>
#include <vector>

#include <AppDefs.h>
#include <Clipboard.h>
#include <ClipboardService.h>
#include <FilePanel.h>
#include <MenuItem.h>
#include <headless/HeadlessClipboard.h>

#include <gtest/gtest.h>

#include "AppMessages.h"
#include "AppShellTestSupport.h"
#include "FileWindow.h"
#include "FileWindowMessages.h"
#include "HeadlessDisplay.h"
#include "KestrineApp.h"
#include "Watchdog.h"

using namespace appshell_test;

namespace {

class KestrineAppTest : public testing::Test {
protected:
	static void SetUpTestSuite() { kestrine_test::UseHeadlessDisplay(); }

	std::vector<std::string> MakeNodes(int count, const char* prefix = "node")
	{
		std::vector<std::string> paths;
		for (int i = 0; i < count; i++)
			paths.push_back(fNodes.Make(prefix + std::to_string(i)));
		return paths;
	}

	kestrine_test::Watchdog fWatchdog{std::chrono::seconds(100)};
	TempNodes fNodes;
};


// As a node window asks: its address and its messenger.
BMessage
ClosingMessage(FileWindow* window)
{
	BMessage message(MsgWindowClosing);
	message.AddPointer("window", window);
	BMessenger identity(window);
	message.AddData(kWindowIdentityField, B_MESSENGER_TYPE, &identity, sizeof(identity));
	return message;
}


std::vector<std::string>
PathsOf(const std::vector<FileWindow*>& windows)
{
	std::vector<std::string> paths;
	for (FileWindow* window : windows)
		paths.push_back(window->nodePath.String());
	return paths;
}


bool
IsActive(const BWindow* window)
{
	return StateOf(window).active;
}


// Windows map once their thread has drawn them.
bool
AllShown(const std::vector<FileWindow*>& windows)
{
	return WaitUntil([&] {
		for (FileWindow* window : windows) {
			if (!StateOf(window).visible)
				return false;
		}
		return true;
	});
}

}	// namespace


TEST_F(KestrineAppTest, ElevenWindowsCascadeOverTenPositions)
{
	AppRunner app;
	std::vector<std::string> paths = MakeNodes(11);
	for (const std::string& path : paths)
		app.Send(RefsMessage({path}));

	std::vector<FileWindow*> windows = app.OpenWindows();
	ASSERT_EQ(PathsOf(windows), paths);
	EXPECT_TRUE(AllShown(windows));
	for (size_t i = 0; i < windows.size(); i++)
		EXPECT_EQ(FrameOf(windows[i]), CascadeFrame(static_cast<int32>(i % 10))) << i;
	EXPECT_EQ(FrameOf(windows[10]), BRect(30, 30, 430, 230));

	int32 next = -1;
	app.OnApp([&](KestrineApp& shell) { next = shell.cascadeIndex; });
	EXPECT_EQ(next, 1);
}


TEST_F(KestrineAppTest, AnOpenNodeIsBroughtToTheFrontWithoutTakingAPosition)
{
	AppRunner app;
	std::vector<std::string> paths = MakeNodes(3);
	app.Open({paths[0]});
	std::vector<FileWindow*> windows = app.Open({paths[1]});
	ASSERT_EQ(windows.size(), 2u);
	ASSERT_TRUE(AllShown(windows));
	app.Send(RefsMessage({paths[1]}));
	ASSERT_TRUE(WaitUntil([&] { return IsActive(windows[1]); }));

	windows = app.Open({paths[0]});
	ASSERT_EQ(windows.size(), 2u);
	EXPECT_TRUE(WaitUntil([&] { return IsActive(windows[0]); }));

	windows = app.Open({paths[2]});
	ASSERT_EQ(windows.size(), 3u);
	EXPECT_EQ(FrameOf(windows[2]), CascadeFrame(2));
}


TEST_F(KestrineAppTest, ThreeReferencesWithTheMiddleOneOpenMakeTwoWindowsInOrder)
{
	AppRunner app;
	std::vector<std::string> paths = MakeNodes(3);
	app.Open({paths[1]});

	std::vector<FileWindow*> windows = app.Open({paths[0], paths[1], paths[2]});
	ASSERT_EQ(PathsOf(windows),
		(std::vector<std::string>{paths[1], paths[0], paths[2]}));
	EXPECT_EQ(FrameOf(windows[1]), CascadeFrame(1));
	EXPECT_EQ(FrameOf(windows[2]), CascadeFrame(2));
	EXPECT_EQ(app.ListRows(), PathsOf(windows));
}


TEST_F(KestrineAppTest, TheOpenPanelShowsOnlyWhenTheLaunchBroughtNoNodes)
{
	std::vector<std::string> paths = MakeNodes(2);
	struct Case {
		std::vector<std::string> launch;
		bool panelShowing;
		size_t windows;
	} cases[] = {
		{{}, true, 0},
		{{paths[0], paths[1]}, false, 2},
		// A path in a directory that does not exist is left out at launch.
		{{(fNodes.Directory() / "gone" / "x").string()}, true, 0},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.launch.size());
		AppRunner app(c.launch);
		ASSERT_TRUE(app.Drain());
		EXPECT_EQ(app.PanelShowing(), c.panelShowing);
		std::vector<FileWindow*> windows = app.OpenWindows();
		EXPECT_EQ(windows.size(), c.windows);
		bool launchedWithRefs = false;
		app.OnApp([&](KestrineApp& shell) { launchedWithRefs = shell.launchedWithRefs; });
		EXPECT_EQ(launchedWithRefs, c.windows > 0);
		EXPECT_TRUE(AllShown(windows));
	}
}


TEST_F(KestrineAppTest, ClosingTheLastWindowEndsTheApplicationOnlyWhileThePanelIsHidden)
{
	std::vector<std::string> paths = MakeNodes(2);
	{
		// Launched with nodes: the panel is hidden.
		AppRunner app({paths[0], paths[1]});
		std::vector<FileWindow*> windows = app.OpenWindows();
		ASSERT_EQ(windows.size(), 2u);
		kestrine_test::PressCloseBox(windows[0]);
		ASSERT_TRUE(WaitUntil([&] { return app.OpenWindows().size() == 1; }));
		EXPECT_FALSE(app.HasEnded());

		kestrine_test::PressCloseBox(windows[1]);
		EXPECT_TRUE(app.WaitForEnd());
		EXPECT_EQ(app.WindowsLeftAtEnd(), 0);
	}
	{
		// Launched without: the panel shows, and the application outlives
		// its last node window until the panel is closed.
		AppRunner app;
		std::vector<FileWindow*> windows = app.Open({paths[0]});
		ASSERT_EQ(windows.size(), 1u);
		ASSERT_TRUE(app.PanelShowing());
		kestrine_test::PressCloseBox(windows[0]);
		ASSERT_TRUE(WaitUntil([&] { return app.OpenWindows().empty(); }));
		// Anything the closing posted is handled before this.
		ASSERT_TRUE(app.Drain());
		EXPECT_TRUE(app.Drain());
		EXPECT_FALSE(app.HasEnded());

		kestrine_test::PressCloseBox(app.PanelWindow());
		EXPECT_TRUE(app.WaitForEnd());
		EXPECT_EQ(app.WindowsLeftAtEnd(), 0);
	}
}


TEST_F(KestrineAppTest, ClosingThePanelEndsTheApplicationOnlyWithoutWindows)
{
	std::vector<std::string> paths = MakeNodes(1);
	AppRunner app;
	app.Open({paths[0]});
	// Mapped before the panel comes and goes: a window that maps later
	// takes the activation the checks below look for.
	ASSERT_TRUE(AllShown(app.OpenWindows()));
	BWindow* panel = app.PanelWindow();
	ASSERT_NE(panel, nullptr);
	ASSERT_TRUE(app.PanelShowing());

	kestrine_test::PressCloseBox(panel);
	ASSERT_TRUE(WaitUntil([&] { return !app.PanelShowing(); }));
	ASSERT_TRUE(app.Drain());
	EXPECT_TRUE(app.Drain());
	EXPECT_EQ(app.OpenWindows().size(), 1u);

	// The panel comes back on the Node menu's "Open..." and on a second
	// start without paths; closing it with no window left ends it all.
	for (uint32 what : {uint32(MsgOpenPanel), uint32(B_SILENT_RELAUNCH)}) {
		app.Send(what);
		EXPECT_TRUE(WaitUntil([&] { return app.PanelShowing(); })) << what;
		EXPECT_TRUE(WaitUntil([&] { return IsActive(panel); })) << what;
		kestrine_test::PressCloseBox(panel);
		ASSERT_TRUE(WaitUntil([&] { return !app.PanelShowing(); }));
	}
	app.Send(MsgOpenPanel);
	ASSERT_TRUE(WaitUntil([&] { return app.PanelShowing(); }));
	app.Send(ClosingMessage(app.OpenWindows()[0]));
	ASSERT_TRUE(app.Drain());
	EXPECT_FALSE(app.HasEnded());

	kestrine_test::PressCloseBox(panel);
	EXPECT_TRUE(app.WaitForEnd());
}


TEST_F(KestrineAppTest, OpenPanelRequestWhileShowingBringsItToTheFront)
{
	std::vector<std::string> paths = MakeNodes(1);
	AppRunner app;
	std::vector<FileWindow*> windows = app.Open({paths[0]});
	ASSERT_TRUE(AllShown(windows));
	ASSERT_TRUE(WaitUntil([&] { return StateOf(app.PanelWindow()).visible; }));
	app.Open({paths[0]});
	ASSERT_TRUE(WaitUntil([&] { return IsActive(windows[0]); }));

	app.Send(MsgOpenPanel);
	EXPECT_TRUE(WaitUntil([&] { return IsActive(app.PanelWindow()); }));
	EXPECT_TRUE(app.PanelShowing());
}


TEST_F(KestrineAppTest, WindowClosingIsIgnoredUnlessItNamesARegisteredWindow)
{
	std::vector<std::string> paths = MakeNodes(2);
	AppRunner app({paths[0], paths[1]});
	std::vector<FileWindow*> windows = app.OpenWindows();
	ASSERT_EQ(windows.size(), 2u);

	// Made while both windows exist: a messenger is made of a live window.
	const BMessage closeFirst = ClosingMessage(windows[0]);
	const BMessage closeSecond = ClosingMessage(windows[1]);
	const void* firstIdentity = nullptr;
	ssize_t size = 0;
	ASSERT_EQ(closeFirst.FindData(kWindowIdentityField, B_MESSENGER_TYPE, &firstIdentity, &size),
		B_OK);
	auto addressed = [](const void* window, const void* identity, ssize_t size) {
		BMessage message(MsgWindowClosing);
		message.AddPointer("window", window);
		if (identity != nullptr)
			message.AddData(kWindowIdentityField, B_MESSENGER_TYPE, identity, size);
		return message;
	};

	app.Send(closeFirst);
	// The same window again (by then gone), no window at all, a pointer
	// that was never a window; and the second window's address with the
	// first one's identity, as a late request finds a newer window that
	// took over its address, or with no identity at all.
	int unrelated = 0;
	for (const BMessage& ignored : {closeFirst, BMessage(MsgWindowClosing),
			addressed(&unrelated, firstIdentity, size),
			addressed(windows[1], firstIdentity, size), addressed(windows[1], nullptr, 0)})
		app.Send(ignored);
	ASSERT_TRUE(app.Drain());
	EXPECT_EQ(app.OpenWindows(), std::vector<FileWindow*>{windows[1]});
	EXPECT_EQ(app.ListTitle(), "1 window");
	EXPECT_FALSE(app.HasEnded());

	app.Send(closeSecond);
	EXPECT_TRUE(app.WaitForEnd());
}


TEST_F(KestrineAppTest, ActivateWindowTakesTheFirstIndexAndIgnoresOthersOutOfRange)
{
	std::vector<std::string> paths = MakeNodes(3);
	AppRunner app({paths[0], paths[1], paths[2]});
	std::vector<FileWindow*> windows = app.OpenWindows();
	ASSERT_EQ(windows.size(), 3u);
	ASSERT_TRUE(AllShown(windows));

	auto activate = [&](std::vector<int32> indexes) {
		BMessage message(MsgActivateWindow);
		for (int32 index : indexes)
			message.AddInt32("index", index);
		app.Send(message);
		app.Drain();
	};
	activate({1, 2});
	ASSERT_TRUE(WaitUntil([&] { return IsActive(windows[1]); }));

	// Out of range, with and without a valid value after it, or missing.
	for (std::vector<int32> indexes : {std::vector<int32>{3}, {-1}, {-1, 0}, {}}) {
		activate(indexes);
		kserver::DisplayServer::Default().Sync();
		for (size_t i = 0; i < windows.size(); i++)
			EXPECT_EQ(IsActive(windows[i]), i == 1) << "window " << i;
	}
	EXPECT_EQ(app.OpenWindows().size(), 3u);
}


TEST_F(KestrineAppTest, PasteFollowsTheClipboardInEveryWindowAndInLaterOnes)
{
	std::vector<std::string> paths = MakeNodes(3);
	AppRunner app({paths[0], paths[1]});
	ASSERT_TRUE(app.Drain());

	auto pasteStates = [&] {
		std::vector<bool> states;
		app.OnApp([&](KestrineApp& shell) {
			for (FileWindow* window : shell.openWindows)
				states.push_back(window->pasteItem->IsEnabled());
		});
		return states;
	};
	auto publish = [](const BMessage& data) {
		ASSERT_TRUE(be_clipboard->Lock());
		be_clipboard->Clear();
		*be_clipboard->Data() = data;
		be_clipboard->Data()->what = B_SIMPLE_DATA;
		EXPECT_EQ(be_clipboard->Commit(), B_OK);
		be_clipboard->Unlock();
	};
	auto allEnabled = [&](bool enabled, size_t count) {
		return WaitUntil([&] { return pasteStates() == std::vector<bool>(count, enabled); });
	};

	BMessage attribute;
	attribute.AddString("name", "note");
	BMessage withAttribute;
	withAttribute.AddMessage(AttributeClipboardType, &attribute);
	publish(withAttribute);
	EXPECT_TRUE(allEnabled(true, 2));

	app.Open({paths[2]});
	EXPECT_TRUE(allEnabled(true, 3));

	// Not attribute data: text, and a field of that name that is no message.
	BMessage text;
	text.AddData("text/plain", B_MIME_TYPE, "hi", 2);
	publish(text);
	EXPECT_TRUE(allEnabled(false, 3));
	publish(withAttribute);
	ASSERT_TRUE(allEnabled(true, 3));
	BMessage impostor;
	impostor.AddString(AttributeClipboardType, "not a message");
	publish(impostor);
	EXPECT_TRUE(allEnabled(false, 3));

	// Another program takes the clipboard with attribute data, then leaves.
	kserver::HeadlessClipboard* other = kserver::ClipboardService::Default().Headless();
	ASSERT_NE(other, nullptr);
	BMessage flattenable(withAttribute);
	std::string bytes(static_cast<size_t>(flattenable.FlattenedSize()), '\0');
	ASSERT_EQ(flattenable.Flatten(bytes.data(), static_cast<ssize_t>(bytes.size())), B_OK);
	other->SetForeign(AttributeClipboardType, bytes);
	EXPECT_TRUE(allEnabled(true, 3));
	other->ClearForeign();
	EXPECT_TRUE(allEnabled(false, 3));
}


TEST_F(KestrineAppTest, CloseAllQuitsEveryWindowWithoutAskingAndEnds)
{
	std::vector<std::string> paths = MakeNodes(3);
	AppRunner app({paths[0], paths[1], paths[2]});
	std::vector<FileWindow*> windows = app.OpenWindows();
	ASSERT_EQ(windows.size(), 3u);
	app.Send(MsgShowWindowsList);
	ASSERT_TRUE(app.Drain());

	// The Windows menu's "Close all" (Command-Q) in one node window.
	kestrine_test::KeyDown(windows[1], "q", B_COMMAND_KEY);
	EXPECT_TRUE(app.WaitForEnd());
	EXPECT_EQ(app.WindowsLeftAtEnd(), 0);
}


TEST_F(KestrineAppTest, DroppedNodesOpenAsReferencesDo)
{
	std::vector<std::string> paths = MakeNodes(3);
	AppRunner app({paths[0]});
	std::vector<FileWindow*> windows = app.OpenWindows();
	ASSERT_EQ(windows.size(), 1u);

	// As a node window passes a drop on to the application.
	app.Send(RefsMessage({paths[1], paths[0], paths[2]}, B_SIMPLE_DATA));
	windows = app.OpenWindows();
	EXPECT_EQ(PathsOf(windows), (std::vector<std::string>{paths[0], paths[1], paths[2]}));
	EXPECT_EQ(app.ListTitle(), "3 windows");

	BMessage noRefs(B_SIMPLE_DATA);
	noRefs.AddString("text/plain", "words");
	app.Send(noRefs);
	EXPECT_EQ(app.OpenWindows().size(), 3u);
}
