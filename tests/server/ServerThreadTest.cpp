// The display server's core on the headless backend, without the kits: the
// request queue and its thread, event delivery to clients, presenting and
// reading back, deadlines for display-wide services.

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <DisplayServer.h>

#include <gtest/gtest.h>

#include "Watchdog.h"
#include "Wait.h"

using namespace kserver;

namespace {

// Events are appended and read under one lock, so they may arrive on another thread while a test
// looks. Events() hands back a copy, which stays fixed while the test checks it.
class RecordingClient : public WindowClient {
public:
	void DisplayEventArrived(const DisplayEvent& event) override
	{
		std::lock_guard<std::mutex> lock(fLock);
		fEvents.push_back(event);
	}

	std::vector<DisplayEvent> Events()
	{
		std::lock_guard<std::mutex> lock(fLock);
		return fEvents;
	}

private:
	std::mutex fLock;
	std::vector<DisplayEvent> fEvents;
};


// A deadline that fires once: after the first check NextDeadline answers B_INFINITE_TIMEOUT, so it
// asks for no further wake-up. The test thread polls checkedAt, hence the atomic; it never reads
// fChecked.
class CountdownSource : public DeadlineSource {
public:
	explicit CountdownSource(bigtime_t at) : fAt(at) {}
	bigtime_t NextDeadline() const override { return fChecked ? B_INFINITE_TIMEOUT : fAt; }
	void CheckDeadlines(bigtime_t now) override
	{
		checkedAt = now;
		fChecked = true;
	}
	std::atomic<bigtime_t> checkedAt{0};

private:
	bigtime_t fAt;
	bool fChecked = false;
};


class ServerThreadTest : public testing::Test {
protected:
	// gtest runs this once before the suite's first test, so the backend is chosen before any test
	// here calls Server().
	static void SetUpTestSuite() { DisplayServer::SelectBackend(BackendChoice::Headless); }
	// One server serves the whole suite, so a window left behind would outlive its test and the
	// client on that test's stack.
	DisplayServer& Server() { return DisplayServer::Default(); }
	kestrine_test::Watchdog fWatchdog{std::chrono::seconds(30)};
};

}	// namespace


TEST_F(ServerThreadTest, ClientsGetInjectedEventsWithClickCountsUntilDestroyed)
{
	ASSERT_EQ(Server().InitCheck(), B_OK);
	EXPECT_TRUE(Server().IsHeadless());
	RecordingClient client;
	WindowParams windowParams;
	windowParams.frame = UnitRect{10, 20, 109, 119};
	WindowId window = Server().CreateWindow(windowParams, &client);

	DisplayEvent down;
	down.type = EventType::MouseDown;
	down.where = UnitPoint{5, 6};
	down.buttons = kPrimaryButton;
	down.when = 1000000;
	ASSERT_EQ(Server().InjectEvent(window, down), B_OK);
	// 100000 microseconds later, at the same place with the same button: near enough to count as a
	// second click.
	down.when += 100000;
	Server().InjectEvent(window, down);
	ASSERT_EQ(Server().Sync(), B_OK);
	std::vector<DisplayEvent> events = client.Events();
	ASSERT_EQ(events.size(), 2u);
	EXPECT_EQ(events[0].clicks, 1);
	EXPECT_EQ(events[1].clicks, 2);
	// The window's left top (10, 20) plus the point (5, 6) in it gives (15, 26) on the screen.
	EXPECT_FLOAT_EQ(events[1].screenWhere.x, 15);
	EXPECT_FLOAT_EQ(events[1].screenWhere.y, 26);
	EXPECT_FLOAT_EQ(Server().Pointer().screenWhere.x, 15);

	Server().DestroyWindow(window);
	EXPECT_EQ(Server().InjectEvent(window, down), B_BAD_VALUE);
	// Gives a wrongly queued event the chance to arrive before the count is checked.
	Server().Sync();
	EXPECT_EQ(client.Events().size(), 2u) << "nothing after DestroyWindow";
}


TEST_F(ServerThreadTest, PresentedPixelsReadBackAndComposeTheScreen)
{
	RecordingClient client;
	WindowParams windowParams;
	// The frame includes its last units: 139 - 100 + 1 = 40 wide and 79 - 50 + 1 = 30 high, the
	// size of the buffers presented below.
	windowParams.frame = UnitRect{100, 50, 139, 79};
	WindowId window = Server().CreateWindow(windowParams, &client);
	FrameBuffer frame(40, 30, 0x00ff00);
	Server().Present(window, frame, ClipRegion(frame.Bounds()));
	// Only the dirty part of a later frame is taken.
	FrameBuffer second(40, 30, 0x0000ff);
	Server().Present(window, second, ClipRegion(IntRect{0, 0, 10, 10}));

	FrameBuffer back;
	ASSERT_EQ(Server().ReadPixels(window, &back), B_OK);
	ASSERT_EQ(back.Width(), 40);
	EXPECT_EQ(back.PixelAt(5, 5), 0x0000ffu);
	EXPECT_EQ(back.PixelAt(20, 20), 0x00ff00u);

	FrameBuffer screen;
	Server().ReadScreen(&screen);
	EXPECT_EQ(screen.PixelAt(120, 70), 0u) << "a hidden window is not on the screen";
	Server().Show(window);
	Server().Sync();
	Server().ReadScreen(&screen);
	// Screen (120, 70) is (20, 20) in the window, outside the 10 by 10 dirty part, so it keeps the
	// first frame's green. Column 99 is just left of the window.
	EXPECT_EQ(screen.PixelAt(120, 70), 0x00ff00u);
	EXPECT_EQ(screen.PixelAt(99, 70), 0u);
	WindowState state;
	Server().GetWindowState(window, &state);
	EXPECT_TRUE(state.active) << "the headless manager activates a shown window";
	Server().DestroyWindow(window);
}


TEST_F(ServerThreadTest, APresentHandoffLetsTheWindowOnOnlyOnceItsPixelsAreTakenOrNeverWillBe)
{
	// Taken on another thread while the window waits.
	{
		PresentHandoff handoff;
		std::atomic<bool> copied{false};
		std::thread server([&] { handoff.Take([&] { copied = true; }); });
		handoff.Wait();
		// Checked before the join, so it is Wait() and not the thread's end that shows the copy
		// was done.
		EXPECT_TRUE(copied.load());
		EXPECT_TRUE(handoff.IsTaken());
		server.join();
		handoff.Take([] { ADD_FAILURE() << "taken twice"; });
	}
	// Never to be taken: the window goes on, and nothing copies later.
	{
		PresentHandoff handoff;
		handoff.Drop();
		handoff.Wait();
		handoff.Take([] { ADD_FAILURE() << "copied after the drop"; });
	}
	// The window gave up waiting: a late request leaves its frame alone.
	{
		PresentHandoff handoff;
		handoff.Wait(std::chrono::milliseconds(1));
		EXPECT_FALSE(handoff.IsTaken());
		handoff.Take([] { ADD_FAILURE() << "copied after the window gave up"; });
		// The late Take settles the handoff although its function is not run.
		EXPECT_TRUE(handoff.IsTaken());
	}
	// Headless keeps its own copy: taken before PresentLater returns.
	RecordingClient client;
	WindowParams windowParams;
	windowParams.frame = UnitRect{0, 0, 9, 9};
	WindowId window = Server().CreateWindow(windowParams, &client);
	FrameBuffer frame(10, 10, 0x123456);
	std::shared_ptr<PresentHandoff> handoff = Server().PresentLater(window, frame,
		ClipRegion(frame.Bounds()));
	EXPECT_TRUE(handoff == nullptr || handoff->IsTaken());
	// Wiping the caller's frame shows whether the server has pixels of its own: only then does
	// 0x123456 read back.
	frame.Fill(frame.Bounds(), 0);
	FrameBuffer back;
	ASSERT_EQ(Server().ReadPixels(window, &back), B_OK);
	EXPECT_EQ(back.PixelAt(3, 3), 0x123456u);
	Server().DestroyWindow(window);
}


TEST_F(ServerThreadTest, ServicesRunOnTheServerThreadAndMeetTheirDeadlines)
{
	std::atomic<bool> onServer{false};
	std::vector<int> order;
	std::mutex orderLock;
	for (int i = 0; i < 3; i++) {
		ASSERT_TRUE(Server().RunOnServerThread([&, i] {
			onServer = Server().IsServerThread();
			std::lock_guard<std::mutex> lock(orderLock);
			order.push_back(i);
		}));
	}
	// The queued functions hold references to this test's locals. Once they have run, order can be
	// read without its lock.
	Server().Sync();
	EXPECT_TRUE(onServer.load());
	EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
	EXPECT_FALSE(Server().IsServerThread());
	kserver::ClipboardAccess clipboard = Server().Clipboard(kserver::ClipboardSelection::Clipboard);
	EXPECT_FALSE(clipboard.onServerThread) << "headless has no connection to drive";
	EXPECT_NE(clipboard.headless, nullptr) << "headless carries the clipboard in process";

	bigtime_t start = system_time();
	// Due 50 ms from now; the check may come later but not earlier, and within two seconds of
	// start.
	CountdownSource source(start + 50000);
	Server().RunOnServerThread([&] { Server().AddDeadlineSource(&source); });
	kestrine_test::WaitUntil([&] { return source.checkedAt != 0; }, std::chrono::seconds(2));
	EXPECT_GE(source.checkedAt.load(), start + 50000);
	EXPECT_LT(source.checkedAt.load(), start + 2000000);
	Server().RunOnServerThread([&] { Server().RemoveDeadlineSource(&source); });
	// The source is on this stack, so its removal must have run before the test returns.
	Server().Sync();
}
