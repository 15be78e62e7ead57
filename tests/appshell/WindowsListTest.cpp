// The windows list with the real application object: rows and title
// through opening and closing, hiding by its close box, showing again
// refreshed, and invoking rows.

#include <string>
#include <vector>

#include <AppDefs.h>
#include <ListView.h>

#include <gtest/gtest.h>

#include "AppShellTestSupport.h"
#include "FileWindow.h"
#include "FileWindowMessages.h"
#include "HeadlessDisplay.h"
#include "KestrineApp.h"
#include "Watchdog.h"
#include "WindowsList.h"

using namespace appshell_test;

namespace {

// Runs the application object headless and compares its list window with the node windows that are
// open. A test drives the application through AppRunner's messages and simulated close boxes, then
// reads back the list's title, rows and window state. Windows and application react after the call
// that set them off, so most checks first wait for a state with WaitUntil. The fixture makes three
// nodes per test, and fPaths keeps their creation order, which the row checks rely on.
class WindowsListTest : public testing::Test {
protected:
	static void SetUpTestSuite() { kestrine_test::UseHeadlessDisplay(); }

	void SetUp() override
	{
		for (int i = 0; i < 3; i++)
			fPaths.push_back(fNodes.Make("listed" + std::to_string(i)));
	}

	// The local is filled through a reference capture, so this counts on OnApp() having run the
	// function before it returns.
	WindowsList* ListWindow(AppRunner& app)
	{
		WindowsList* list = nullptr;
		app.OnApp([&](KestrineApp& shell) { list = shell.listWindow; });
		return list;
	}

	// Declared first and so destroyed last: the time limit still covers the removal of the other
	// members.
	kestrine_test::Watchdog fWatchdog{std::chrono::seconds(90)};
	TempNodes fNodes;
	std::vector<std::string> fPaths;
};

}	// namespace


TEST_F(WindowsListTest, RowsAndTitleFollowOpeningAndClosing)
{
	AppRunner app;
	WindowsList* list = ListWindow(app);
	ASSERT_NE(list, nullptr);
	// The title before the first refresh; once a count has been shown, an empty list reads "0
	// windows" instead, as at the end of this test.
	EXPECT_EQ(app.ListTitle(), "Windows list");
	EXPECT_EQ(StateOf(list).frame.left, 490);
	EXPECT_EQ(StateOf(list).frame.bottom, 479);
	EXPECT_EQ(list->Look(), B_FLOATING_WINDOW_LOOK);
	EXPECT_EQ(list->Feel(), B_NORMAL_WINDOW_FEEL);

	app.Open({fPaths[0]});
	EXPECT_EQ(app.ListTitle(), "1 window");
	EXPECT_EQ(app.ListRows(), std::vector<std::string>{fPaths[0]});

	// Open() gives back the windows of earlier calls too, so two new nodes make three, at the same
	// indexes as their paths.
	std::vector<FileWindow*> windows = app.Open({fPaths[1], fPaths[2]});
	ASSERT_EQ(windows.size(), 3u);
	EXPECT_EQ(app.ListTitle(), "3 windows");
	EXPECT_EQ(app.ListRows(), fPaths);

	// The middle row goes, so the remaining two must close up and keep their order.
	kestrine_test::PressCloseBox(windows[1]);
	ASSERT_TRUE(WaitUntil([&] { return app.OpenWindows().size() == 2; }));
	EXPECT_EQ(app.ListTitle(), "2 windows");
	EXPECT_EQ(app.ListRows(), (std::vector<std::string>{fPaths[0], fPaths[2]}));

	// The panel shows (no nodes at launch), so the application stays.
	kestrine_test::PressCloseBox(windows[0]);
	kestrine_test::PressCloseBox(windows[2]);
	ASSERT_TRUE(WaitUntil([&] { return app.OpenWindows().empty(); }));
	EXPECT_EQ(app.ListTitle(), "0 windows");
	EXPECT_TRUE(app.ListRows().empty());
	EXPECT_FALSE(app.HasEnded());
}


TEST_F(WindowsListTest, ShowListShowsItRefreshedAndItsCloseBoxOnlyHidesIt)
{
	AppRunner app({fPaths[0]});
	WindowsList* list = ListWindow(app);
	ASSERT_FALSE(StateOf(list).visible);

	app.Send(MsgShowWindowsList);
	ASSERT_TRUE(WaitUntil([&] { return StateOf(list).visible; }));
	EXPECT_EQ(StateOf(list).title, "1 window");

	kestrine_test::PressCloseBox(list);
	ASSERT_TRUE(WaitUntil([&] { return !StateOf(list).visible; }));
	EXPECT_FALSE(app.HasEnded());

	// Changed while hidden, refreshed all the same.
	std::vector<FileWindow*> windows = app.Open({fPaths[1]});
	app.Send(MsgShowWindowsList);
	// The new node window must be mapped as well: one that maps later would take the activation
	// awaited below.
	ASSERT_TRUE(WaitUntil([&] { return StateOf(list).visible && StateOf(windows[1]).visible; }));
	EXPECT_EQ(StateOf(list).title, "2 windows");
	EXPECT_EQ(app.ListRows(), (std::vector<std::string>{fPaths[0], fPaths[1]}));

	// Already showing: only brought to the front, so that one close box
	// still hides it.
	app.Send(RefsMessage({fPaths[0]}));
	// With a node window active first, the list can only become active through the message that
	// follows.
	ASSERT_TRUE(WaitUntil([&] { return StateOf(windows[0]).active; }));
	app.Send(MsgShowWindowsList);
	EXPECT_TRUE(WaitUntil([&] { return StateOf(list).active; }));
	kestrine_test::PressCloseBox(list);
	EXPECT_TRUE(WaitUntil([&] { return !StateOf(list).visible; }));
}


TEST_F(WindowsListTest, InvokingSelectedRowsBringsTheUpperRowsWindowToTheFront)
{
	AppRunner app({fPaths[0], fPaths[1], fPaths[2]});
	std::vector<FileWindow*> windows = app.OpenWindows();
	ASSERT_EQ(windows.size(), 3u);
	// Wait for the node windows before showing the list, or a late one could take the activation
	// from it.
	ASSERT_TRUE(WaitUntil([&] { return StateOf(windows[2]).framesPresented > 0
		&& StateOf(windows[0]).visible && StateOf(windows[1]).visible; }));
	WindowsList* list = ListWindow(app);
	app.Send(MsgShowWindowsList);
	ASSERT_TRUE(WaitUntil([&] { return StateOf(list).active; }));

	ASSERT_TRUE(list->Lock());
	auto* rows = dynamic_cast<BListView*>(list->FindView("WindowsList"));
	ASSERT_NE(rows, nullptr);
	rows->Select(1, 2);
	// Keys go to the focus view, so without this Return would not reach the rows.
	rows->MakeFocus(true);
	// The window's own thread needs this lock to handle the key.
	list->Unlock();
	kestrine_test::KeyDown(list, "\n");

	EXPECT_TRUE(WaitUntil([&] { return StateOf(windows[1]).active; }));
	// Lets a wrongly sent second activation take effect before the lower row's window is checked.
	app.Drain();
	EXPECT_FALSE(StateOf(windows[2]).active);
}


TEST_F(WindowsListTest, EveryRefreshLosesTheSelection)
{
	AppRunner app({fPaths[0], fPaths[1]});
	WindowsList* list = ListWindow(app);
	app.Send(MsgShowWindowsList);
	ASSERT_TRUE(WaitUntil([&] { return StateOf(list).visible; }));

	auto selected = [&] {
		// Neither a row nor -1, which BListView gives for no selection, so a failed lock cannot
		// pass for either.
		int32 first = -2;
		if (list->Lock()) {
			first = dynamic_cast<BListView*>(list->FindView("WindowsList"))->CurrentSelection();
			list->Unlock();
		}
		return first;
	};
	ASSERT_TRUE(list->Lock());
	dynamic_cast<BListView*>(list->FindView("WindowsList"))->Select(1);
	list->Unlock();
	ASSERT_EQ(selected(), 1);

	// A references message for an open node opens nothing but refreshes.
	app.Send(RefsMessage({fPaths[0]}));
	ASSERT_TRUE(app.Drain());
	EXPECT_EQ(selected(), -1);
	EXPECT_EQ(app.ListRows().size(), 2u);
}
