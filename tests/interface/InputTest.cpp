// Input reaching the right view: mouse routing by position and capture,
// clicks counted, keys to the focus view, shortcuts, Tab navigation.

#include <atomic>
#include <string>
#include <vector>

#include <AppDefs.h>
#include <Message.h>
#include <View.h>
#include <Window.h>

#include <gtest/gtest.h>

#include "HeadlessDisplay.h"
#include "Watchdog.h"

using namespace kestrine_test;

namespace {

// Sends synthetic mouse, key and wheel events to a real window and checks which view heard them,
// in what order and in whose coordinates. Each view appends a Record to one log owned by the
// fixture, from the window's thread. A test sends its events, then takes the log through Log(),
// which waits for the window, copies under its lock and empties the log for the next round.
// Shortcut messages go past the log to a counter in the window.
struct Record {
	Record(const char* view, const char* what, BPoint where)
		: view(view), what(what), where(where) {}

	std::string view;
	std::string what;
	BPoint where;
	int32 clicks = 0;
	uint32 transit = 0;
	std::string bytes;
};

class RecordingView : public BView {
public:
	RecordingView(BRect frame, const char* name, std::vector<Record>* log,
		uint32 flags = B_WILL_DRAW)
		: BView(frame, name, B_FOLLOW_LEFT | B_FOLLOW_TOP, flags), fLog(log) {}

	void MouseDown(BPoint where) override
	{
		Record record{Name(), "down", where};
		// The click count is not an argument of the hook, so it is read from the message being
		// dispatched; 0 would mean the field was absent.
		record.clicks = Window()->CurrentMessage()->GetInt32("clicks", 0);
		fLog->push_back(record);
	}
	void MouseUp(BPoint where) override { fLog->emplace_back(Name(), "up", where); }
	void MouseMoved(BPoint where, uint32 transit, const BMessage*) override
	{
		Record record{Name(), "moved", where};
		record.transit = transit;
		fLog->push_back(record);
	}
	void KeyDown(const char* bytes, int32 numBytes) override
	{
		Record record{Name(), "key", BPoint()};
		// The length is passed on so that a multi-byte character is stored whole, without relying
		// on a terminator.
		record.bytes.assign(bytes, numBytes);
		fLog->push_back(record);
		// The key is logged before the base class sees it, so a Tab is recorded under the view
		// that had the focus when it arrived.
		BView::KeyDown(bytes, numBytes);
	}
	void MessageReceived(BMessage* message) override
	{
		// The wheel message ends here; everything else must still reach BView for its default
		// handling.
		if (message->what == B_MOUSE_WHEEL_CHANGED)
			fLog->emplace_back(Name(), "wheel", BPoint());
		else
			BView::MessageReceived(message);
	}

private:
	// Not owned: it points to the fixture's vector, which has to outlive the view.
	std::vector<Record>* fLog;
};

class CommandWindow : public BWindow {
public:
	CommandWindow() : BWindow(BRect(50, 50, 149, 129), "Input", B_TITLED_WINDOW, 0) {}
	void MessageReceived(BMessage* message) override
	{
		if (message->what == 'TEST')
			commands++;
		else
			BWindow::MessageReceived(message);
	}
	// Atomic because the window's thread counts while the test's thread reads without taking the
	// window's lock.
	std::atomic<int> commands{0};
};


class InputTest : public testing::Test {
protected:
	static void SetUpTestSuite() { UseHeadlessDisplay(); }

	void SetUp() override
	{
		fWindow = new CommandWindow;
		// Only "bottom" and "top" are navigable, so Tab has two stops and skips "inner".
		fBottom = new RecordingView(BRect(0, 0, 59, 59), "bottom", &fLog, B_WILL_DRAW | B_NAVIGABLE);
		fInner = new RecordingView(BRect(10, 10, 19, 19), "inner", &fLog);
		fTop = new RecordingView(BRect(40, 40, 99, 79), "top", &fLog, B_WILL_DRAW | B_NAVIGABLE);
		fBottom->AddChild(fInner);
		fWindow->AddChild(fBottom);
		// Added after "bottom", so "top" lies above it where they overlap, from (40, 40) to (59,
		// 59).
		fWindow->AddChild(fTop);
		fWindow->Show();
	}

	void TearDown() override
	{
		// Quit requires the window's lock. It deletes the window together with its views, so none
		// of the view pointers may be used afterwards.
		fWindow->Lock();
		fWindow->Quit();
	}

	// The log, read under the window's lock after the window caught up.
	std::vector<Record> Log()
	{
		// The wait comes before the lock, because the window's thread needs that lock to dispatch
		// what is still queued.
		Sync(fWindow);
		fWindow->Lock();
		std::vector<Record> copy = fLog;
		fLog.clear();
		fWindow->Unlock();
		return copy;
	}

	Watchdog fWatchdog{std::chrono::seconds(60)};
	CommandWindow* fWindow = nullptr;
	RecordingView* fBottom = nullptr;
	RecordingView* fInner = nullptr;
	RecordingView* fTop = nullptr;
	std::vector<Record> fLog;
};

}	// namespace


TEST_F(InputTest, MouseDownGoesToTheTopmostDeepestViewInItsCoordinates)
{
	struct Case {
		BPoint where;
		const char* view;
		BPoint local;
	} cases[] = {
		{BPoint(45, 45), "top", BPoint(5, 5)},		// overlap: the later sibling
		{BPoint(15, 15), "inner", BPoint(5, 5)},	// child of bottom
		{BPoint(5, 30), "bottom", BPoint(5, 30)},
	};
	for (const Case& c : cases) {
		MouseDown(fWindow, c.where);
		// Each press is released before the next case, since a view holding the mouse would also
		// receive the next events.
		MouseUp(fWindow, c.where);
		std::vector<Record> log = Log();
		ASSERT_EQ(log.size(), 2u) << c.view;
		EXPECT_EQ(log[0].view, c.view);
		EXPECT_EQ(log[0].what, "down");
		// Local points are the window's point less the view's origin: (45, 45) in "top", which
		// starts at (40, 40), becomes (5, 5).
		EXPECT_EQ(log[0].where, c.local) << c.view;
		EXPECT_EQ(log[1].view, c.view) << "the up goes where the down went";
	}
	// This point is right of "bottom", which ends at x 59, and above "top", which starts at y 40.
	MouseDown(fWindow, BPoint(80, 10));
	EXPECT_TRUE(Log().empty()) << "nothing but the window's background there";
}


TEST_F(InputTest, TheViewThatGotTheDownGetsTheUpEvenElsewhere)
{
	MouseDown(fWindow, BPoint(5, 30));
	MouseUp(fWindow, BPoint(90, 70));
	std::vector<Record> log = Log();
	ASSERT_EQ(log.size(), 2u);
	EXPECT_EQ(log[1].view, "bottom");
	// The release lies over "top" but is reported in the coordinates of "bottom". That view starts
	// at (0, 0), so the numbers stay the same although they are outside its bounds.
	EXPECT_EQ(log[1].where, BPoint(90, 70));
}


TEST_F(InputTest, ClicksCountWithinTheDoubleClickInterval)
{
	// Event times are given explicitly, so the counts do not depend on how fast the test runs.
	int64 start = 1000000;
	MouseDown(fWindow, BPoint(5, 30), 1, start);
	MouseUp(fWindow, BPoint(5, 30), start);
	MouseDown(fWindow, BPoint(6, 31), 1, start + 200000);
	MouseUp(fWindow, BPoint(6, 31), start + 200000);
	// Too late, then too far: single clicks again.
	MouseDown(fWindow, BPoint(6, 31), 1, start + 2000000);
	MouseUp(fWindow, BPoint(6, 31), start + 2000000);
	// Only 100000 after the previous press, but 24 units to its right, so distance alone resets
	// the count.
	MouseDown(fWindow, BPoint(30, 31), 1, start + 2100000);
	std::vector<int32> clicks;
	for (const Record& record : Log()) {
		if (record.what == "down")
			clicks.push_back(record.clicks);
	}
	EXPECT_EQ(clicks, (std::vector<int32>{1, 2, 1, 1}));
}


TEST_F(InputTest, MovesTellEnteringAndLeaving)
{
	// Moves queued together collapse into the newest, so a slow pointer.
	MouseMove(fWindow, BPoint(5, 30));
	Sync(fWindow);
	MouseMove(fWindow, BPoint(6, 30));
	Sync(fWindow);
	MouseMove(fWindow, BPoint(45, 45));
	std::vector<Record> log = Log();
	// Three moves make four records, because crossing from "bottom" to "top" is told to both, the
	// exit first.
	ASSERT_EQ(log.size(), 4u);
	EXPECT_EQ(log[0].view, "bottom");
	EXPECT_EQ(log[0].transit, uint32(B_ENTERED_VIEW));
	EXPECT_EQ(log[1].transit, uint32(B_INSIDE_VIEW));
	EXPECT_EQ(log[2].view, "bottom");
	EXPECT_EQ(log[2].transit, uint32(B_EXITED_VIEW));
	EXPECT_EQ(log[3].view, "top");
	EXPECT_EQ(log[3].transit, uint32(B_ENTERED_VIEW));
}


TEST_F(InputTest, KeysGoToTheFocusViewAndTabMovesTheFocus)
{
	fWindow->Lock();
	fTop->MakeFocus();
	fWindow->Unlock();
	KeyDown(fWindow, "a");
	// One key press whose character takes two UTF-8 bytes; it must arrive as a single KeyDown.
	KeyDown(fWindow, "\xc3\xa9");
	KeyDown(fWindow, "\t");
	KeyDown(fWindow, "b");
	std::vector<Record> log = Log();
	// The Tab is a record too, at index 2, before "b" shows where the focus went.
	ASSERT_EQ(log.size(), 4u);
	EXPECT_EQ(log[0].view, "top");
	EXPECT_EQ(log[0].bytes, "a");
	EXPECT_EQ(log[1].bytes, "\xc3\xa9");
	EXPECT_EQ(log[3].view, "bottom") << "Tab wraps to the first navigable view";
	fWindow->Lock();
	EXPECT_EQ(fWindow->CurrentFocus(), fBottom);
	fWindow->Unlock();
}


TEST_F(InputTest, CommandKeysRunShortcutsBeforeTheFocusView)
{
	fWindow->Lock();
	fTop->MakeFocus();
	// Registered as capital T with Shift; Command is implied by AddShortcut. The key below arrives
	// as a lower-case "t" with both modifiers and has to match. The window's MessageReceived
	// counts the message.
	fWindow->AddShortcut('T', B_SHIFT_KEY, new BMessage('TEST'));
	fWindow->Unlock();
	KeyDown(fWindow, "t", B_COMMAND_KEY | B_SHIFT_KEY);
	KeyDown(fWindow, "t", B_COMMAND_KEY);
	std::vector<Record> log = Log();
	// The shortcut's message is posted while the key is handled, so it may
	// queue behind the barrier of the first sync: a second one passes it.
	Sync(fWindow);
	EXPECT_EQ(fWindow->commands.load(), 1);
	// The shortcut took its key; the other combination is the view's.
	ASSERT_EQ(log.size(), 1u);
	EXPECT_EQ(log[0].view, "top");
}


TEST_F(InputTest, TheWheelGoesToTheViewUnderThePointer)
{
	Wheel(fWindow, BPoint(15, 15), 0, 1);
	std::vector<Record> log = Log();
	ASSERT_EQ(log.size(), 1u);
	EXPECT_EQ(log[0].view, "inner");
}


TEST_F(InputTest, AViewWithPointerEventsHearsMovesOutsideIt)
{
	fWindow->Lock();
	fInner->SetEventMask(B_POINTER_EVENTS);
	fWindow->Unlock();
	MouseMove(fWindow, BPoint(45, 45));
	std::vector<Record> log = Log();
	ASSERT_EQ(log.size(), 2u);
	EXPECT_EQ(log[0].view, "top");
	EXPECT_EQ(log[1].view, "inner");
	EXPECT_EQ(log[1].transit, uint32(B_OUTSIDE_VIEW));
	EXPECT_EQ(log[1].where, BPoint(35, 35)) << "in its own coordinates";

	// A click where no view is goes to it too (a popup's grab sends them).
	MouseDown(fWindow, BPoint(-20, 90));
	MouseUp(fWindow, BPoint(-20, 90));
	log = Log();
	// The point is left of the window and below its last row, 79, so no view contains it and
	// "inner" is the only listener. Its origin (10, 10) turns (-20, 90) into (-30, 80).
	ASSERT_EQ(log.size(), 2u);
	EXPECT_EQ(log[0].view, "inner");
	EXPECT_EQ(log[0].where, BPoint(-30, 80));
	EXPECT_EQ(log[1].view, "inner");
}
