// Windows: resizing modes, the close box, showing and titles, geometry.

#include <atomic>
#include <cmath>
#include <thread>

#include <Application.h>
#include <DisplayServer.h>
#include <ListItem.h>
#include <Screen.h>
#include <View.h>
#include <Window.h>

#include <gtest/gtest.h>

#include "HeadlessDisplay.h"
#include "Watchdog.h"
#include "Wait.h"

using namespace kestrine_test;

namespace {

// Drives whole windows from the test's thread and compares two views of the result: what the kit's
// objects report and what the display server holds. The usual path is to build a window, show it,
// act as the user would, wait with Sync, and then read the fields under the lock or ask the server
// for its WindowState. Small subclasses count hook calls or control the answer to a close request.
// Tests of geometry, registration and list items never show their window and quit it directly.
class SizedView : public BView {
public:
	SizedView(BRect frame, uint32 mode)
		: BView(frame, "sized", mode, B_WILL_DRAW | B_FRAME_EVENTS) {}
	void FrameResized(float width, float height) override
	{
		resizes++;
		lastWidth = width;
		lastHeight = height;
	}
	int resizes = 0;
	float lastWidth = 0;
	float lastHeight = 0;
};

// Refuses to close until agree is set. It reports through pointers to the test's own variables,
// because the window's members are gone once it has quit.
class ClosingWindow : public BWindow {
public:
	ClosingWindow(std::atomic<int>* asked, std::atomic<bool>* deleted)
		: BWindow(BRect(10, 10, 109, 109), "Closing", B_DOCUMENT_WINDOW, 0),
		fAsked(asked), fDeleted(deleted) {}
	~ClosingWindow() override { *fDeleted = true; }
	bool QuitRequested() override
	{
		(*fAsked)++;
		return agree;
	}
	// Atomic because the test changes the answer while the window's thread may be reading it.
	std::atomic<bool> agree{false};

private:
	std::atomic<int>* fAsked;
	std::atomic<bool>* fDeleted;
};

// The empty DrawItem only makes the class concrete; the test needs just the measuring done by
// Update.
class TestItem : public BListItem {
public:
	void DrawItem(BView*, BRect, bool) override {}
};


class WindowTest : public testing::Test {
protected:
	static void SetUpTestSuite() { UseHeadlessDisplay(); }
	Watchdog fWatchdog{std::chrono::seconds(60)};
};


bool
WaitFor(const std::atomic<bool>& flag)
{
	// Polls for up to five seconds, for events after which there may be no window left to Sync
	// with.
	return kestrine_test::WaitUntil([&] { return flag.load(); }, std::chrono::seconds(5));
}

}	// namespace


TEST_F(WindowTest, ViewsFollowTheirResizingModes)
{
	// The window grows by 40 across and 20 down. A view at 10 to 29 that follows the right edge
	// moves to 50 to 69, one that follows both sides stretches to 10 to 69, and a centred one
	// moves by half, to 30 to 49.
	struct Case {
		const char* name;
		uint32 mode;
		BRect expected;
	} cases[] = {
		{"left top", B_FOLLOW_LEFT | B_FOLLOW_TOP, BRect(10, 10, 29, 29)},
		{"none", B_FOLLOW_NONE, BRect(10, 10, 29, 29)},
		{"right bottom", B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM, BRect(50, 30, 69, 49)},
		{"left right, top", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, BRect(10, 10, 69, 29)},
		{"left, top bottom", B_FOLLOW_LEFT | B_FOLLOW_TOP_BOTTOM, BRect(10, 10, 29, 49)},
		{"all sides", B_FOLLOW_ALL_SIDES, BRect(10, 10, 69, 49)},
		{"centred", B_FOLLOW_H_CENTER | B_FOLLOW_V_CENTER, BRect(30, 20, 49, 39)},
	};
	auto* window = new BWindow(BRect(0, 0, 99, 79), "Modes", B_TITLED_WINDOW, 0);
	std::vector<SizedView*> views;
	for (const Case& c : cases) {
		views.push_back(new SizedView(BRect(10, 10, 29, 29), c.mode));
		window->AddChild(views.back());
	}
	window->Show();
	ResizeByUser(window, 139, 99);
	Sync(window);

	window->Lock();
	EXPECT_EQ(window->Bounds(), BRect(0, 0, 139, 99));
	for (size_t i = 0; i < views.size(); i++) {
		EXPECT_EQ(views[i]->Frame(), cases[i].expected) << cases[i].name;
		// A BRect's width is right minus left, so a view 20 units wide reports 19. Views that
		// merely moved keep 19 by 19.
		bool sizeChanged = cases[i].expected.Width() != 19 || cases[i].expected.Height() != 19;
		// FrameResized is expected once for a changed size and not at all for a move, as with
		// "right bottom".
		EXPECT_EQ(views[i]->resizes, sizeChanged ? 1 : 0) << cases[i].name;
		if (sizeChanged) {
			EXPECT_EQ(views[i]->lastWidth, cases[i].expected.Width());
		}
	}
	window->Unlock();
	kserver::FrameBuffer pixels = WindowPixels(window);
	// The right edge 139 is inclusive, which makes 140 pixels.
	EXPECT_EQ(pixels.Width(), 140);
	EXPECT_EQ(pixels.Height(), 100);
	window->Lock();
	window->Quit();
}


TEST_F(WindowTest, TheCloseBoxAsksQuitRequested)
{
	std::atomic<int> asked{0};
	std::atomic<bool> deleted{false};
	auto* window = new ClosingWindow(&asked, &deleted);
	window->Show();
	PressCloseBox(window);
	Sync(window);
	EXPECT_EQ(asked.load(), 1);
	// Sync has returned, so the first request was already answered; the window must have survived
	// it.
	EXPECT_FALSE(deleted.load()) << "a window that says no stays";

	window->agree = true;
	PressCloseBox(window);
	// No Sync after this press, since the window may delete itself at any moment. The flag lives
	// in the test and stays readable.
	EXPECT_TRUE(WaitFor(deleted)) << "a window that agrees quits";
	EXPECT_EQ(asked.load(), 2);
}


TEST_F(WindowTest, ShowHideAndTitleReachTheServer)
{
	auto* window = new BWindow(BRect(20, 30, 219, 129), "First", B_DOCUMENT_WINDOW,
		B_ASYNCHRONOUS_CONTROLS | B_NOT_ZOOMABLE);
	kserver::DisplayServer& server = kserver::DisplayServer::Default();
	kserver::WindowState state;
	// The server knows the window from its construction on, although it is not visible yet.
	ASSERT_EQ(server.GetWindowState(window->ServerWindow(), &state), B_OK);
	EXPECT_FALSE(state.visible);
	EXPECT_TRUE(window->IsHidden());

	window->Show();
	// State is read from the server only after the window has caught up, or it could still be the
	// state before Show.
	Sync(window);
	server.GetWindowState(window->ServerWindow(), &state);
	EXPECT_TRUE(state.visible);
	EXPECT_TRUE(state.active) << "a shown window gets the focus";
	EXPECT_EQ(state.frame.left, 20);
	EXPECT_EQ(state.frame.right, 219);
	EXPECT_GT(state.framesPresented, 0);

	window->Lock();
	// The title contains a three-byte en dash, which must reach the server unchanged.
	window->SetTitle("Attributes of /tmp/\xe2\x80\x93 x");
	EXPECT_STREQ(window->Title(), "Attributes of /tmp/\xe2\x80\x93 x");
	window->Unlock();
	window->Hide();
	Sync(window);
	server.GetWindowState(window->ServerWindow(), &state);
	EXPECT_EQ(state.title, "Attributes of /tmp/\xe2\x80\x93 x");
	EXPECT_FALSE(state.visible);
	EXPECT_TRUE(window->IsHidden());
	window->Lock();
	EXPECT_FALSE(window->IsActive());
	window->Quit();
}


// A window whose views were added before it was shown (each queued an
// update) is drawn once for its first frame, not once for the update and
// again for the show; shown again, it is drawn whole again.
TEST_F(WindowTest, AShownWindowIsDrawnOnceForItsFirstFrame)
{
	class CountingView : public BView {
	public:
		explicit CountingView(BRect frame) : BView(frame, "counting", B_FOLLOW_ALL_SIDES, B_WILL_DRAW) {}
		void Draw(BRect) override { draws++; }
		// Draw runs in the window's thread while the test reads the count without a lock.
		std::atomic<int> draws{0};
	};
	auto* window = new BWindow(BRect(20, 30, 219, 129), "Counted", B_DOCUMENT_WINDOW,
		B_ASYNCHRONOUS_CONTROLS | B_NOT_ZOOMABLE);
	auto* view = new CountingView(window->Bounds());
	window->AddChild(view);
	// A second child queues another update request, which must not cause a second drawing either.
	window->AddChild(new BView(BRect(0, 0, 9, 9), "other", B_FOLLOW_NONE, B_WILL_DRAW));
	window->Show();
	Sync(window);
	kserver::WindowState state;
	kserver::DisplayServer::Default().GetWindowState(window->ServerWindow(), &state);
	EXPECT_TRUE(state.visible);
	EXPECT_EQ(view->draws.load(), 1);

	window->Hide();
	// There is no Sync between Hide and Show, yet the pair must add exactly one drawing.
	window->Show();
	Sync(window);
	EXPECT_EQ(view->draws.load(), 2);
	window->Lock();
	window->Quit();
}


TEST_F(WindowTest, ActivationMovesBetweenWindows)
{
	auto* first = new BWindow(BRect(0, 0, 49, 49), "A", B_TITLED_WINDOW, 0);
	auto* second = new BWindow(BRect(60, 0, 109, 49), "B", B_TITLED_WINDOW, 0);
	first->Show();
	second->Show();
	// Activation changes two windows, one gaining it and one losing it, so both have to catch up
	// before either is read.
	Sync(first);
	Sync(second);
	first->Activate();
	Sync(first);
	Sync(second);
	first->Lock();
	EXPECT_TRUE(first->IsActive());
	first->Unlock();
	second->Lock();
	EXPECT_FALSE(second->IsActive());
	second->Quit();
	first->Lock();
	first->Quit();
}


TEST_F(WindowTest, CoordinatesConvertThroughViewsToTheScreen)
{
	auto* window = new BWindow(BRect(100, 200, 299, 399), "Geometry", B_TITLED_WINDOW, 0);
	auto* outer = new BView(BRect(10, 20, 109, 119), "outer", B_FOLLOW_NONE, 0);
	auto* inner = new BView(BRect(5, 5, 54, 54), "inner", B_FOLLOW_NONE, 0);
	outer->AddChild(inner);
	window->AddChild(outer);
	// The origins add up: 100 + 10 + 5 + 1 is 116 across and 200 + 20 + 5 + 2 is 227 down.
	EXPECT_EQ(inner->ConvertToScreen(BPoint(1, 2)), BPoint(116, 227));
	EXPECT_EQ(inner->ConvertFromScreen(BPoint(116, 227)), BPoint(1, 2));
	outer->ScrollTo(BPoint(3, 4));
	EXPECT_EQ(outer->Bounds(), BRect(3, 4, 102, 103));
	// Scrolling the parent by (3, 4) shifts its children the other way, so the same point is now
	// at (113, 223).
	EXPECT_EQ(inner->ConvertToScreen(BPoint(1, 2)), BPoint(113, 223));
	EXPECT_EQ(window->FindView("inner"), inner);
	// In the scrolled outer view this point is (13, 14), which is inside the inner frame; the
	// deepest view wins over its parent.
	EXPECT_EQ(window->FindView(BPoint(20, 30)), inner);
	EXPECT_EQ(window->ChildAt(0), outer);
	EXPECT_EQ(window->CountChildren(), 1);
	window->Quit();
}


TEST_F(WindowTest, WindowsAreRegisteredWithTheApplication)
{
	int32 before = be_app != nullptr ? be_app->CountWindows() : 0;
	BApplication app("application/x-vnd.kestrine-interface-test");
	ASSERT_EQ(app.InitCheck(), B_OK);
	// Counted after the application exists, so the checks hold whatever it starts with. The new
	// window must be appended, at index start.
	int32 start = app.CountWindows();
	auto* window = new BWindow(BRect(0, 0, 9, 9), "Registered", B_TITLED_WINDOW, 0);
	EXPECT_EQ(app.CountWindows(), start + 1);
	EXPECT_EQ(app.WindowAt(start), window);
	window->Quit();
	EXPECT_EQ(app.CountWindows(), start);
	(void)before;
}


TEST_F(WindowTest, ListItemsTakeTheirHeightFromTheFont)
{
	auto* window = new BWindow(BRect(0, 0, 199, 99), "Items", B_TITLED_WINDOW, 0);
	auto* view = new BView(BRect(0, 0, 149, 99), "list", B_FOLLOW_NONE, 0);
	window->AddChild(view);
	TestItem item;
	item.Update(view, be_plain_font);
	font_height height;
	be_plain_font->GetHeight(&height);
	EXPECT_GE(item.Height(), height.ascent + height.descent + height.leading);
	// Up to 4 units above the font's own height are allowed for padding and rounding.
	EXPECT_LE(item.Height(), height.ascent + height.descent + height.leading + 4);
	EXPECT_EQ(item.Height(), std::ceil(item.Height())) << "rows stack on whole units";
	// The width comes from the view passed to Update, whose bounds run from 0 to 149, and not from
	// any text.
	EXPECT_EQ(item.Width(), 149);

	BFont big(be_plain_font);
	big.SetSize(24);
	TestItem bigItem;
	bigItem.Update(view, &big);
	// The font doubles, but 1.7 is enough, as padding and rounding need not double with it.
	EXPECT_GT(bigItem.Height(), item.Height() * 1.7f);
	window->Quit();
}


TEST_F(WindowTest, TheScreenIsTheHeadlessServersFixedOne)
{
	// Inclusive edges again: this is a screen of 1024 by 768.
	EXPECT_EQ(BScreen().Frame(), BRect(0, 0, 1023, 767));
	EXPECT_TRUE(BScreen().IsValid());
	EXPECT_FALSE(BScreen(screen_id{3}).IsValid());
}


TEST_F(WindowTest, LooksAndFeelsChooseWhatKindOfWindowTheDisplayShows)
{
	// Look and feel are varied separately because neither decides alone: a normal feel gives
	// Normal with the document look but Utility with the floating one.
	struct Case {
		const char* name;
		window_look look;
		window_feel feel;
		kserver::WindowKind kind;
	} cases[] = {
		{"document", B_DOCUMENT_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, kserver::WindowKind::Normal},
		// The windows list: floating look, normal feel, above the
		// application's windows all the same.
		{"floating look", B_FLOATING_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL,
			kserver::WindowKind::Utility},
		{"floating feel", B_FLOATING_WINDOW_LOOK, B_FLOATING_APP_WINDOW_FEEL,
			kserver::WindowKind::Utility},
		{"alert", B_MODAL_WINDOW_LOOK, B_MODAL_APP_WINDOW_FEEL, kserver::WindowKind::Dialog},
		{"menu", B_NO_BORDER_WINDOW_LOOK, B_FLOATING_ALL_WINDOW_FEEL,
			kserver::WindowKind::Popup},
	};
	for (const Case& c : cases) {
		auto* window = new BWindow(BRect(0, 0, 9, 9), c.name, c.look, c.feel,
			B_NOT_MINIMIZABLE | B_NOT_ZOOMABLE);
		kserver::WindowState state;
		ASSERT_EQ(kserver::DisplayServer::Default().GetWindowState(window->ServerWindow(),
			&state), B_OK);
		EXPECT_EQ(state.kind, c.kind) << c.name;
		// The mask leaves other traits out of the comparison, and both bits must be set whatever
		// the kind.
		EXPECT_EQ(state.traits & (kserver::kNotMinimizable | kserver::kNotZoomable),
			uint32(kserver::kNotMinimizable | kserver::kNotZoomable)) << c.name;
		window->Quit();
	}
}
