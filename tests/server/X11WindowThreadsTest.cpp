// The display server's core on a real X server, without the kits: windows
// presenting and scrolling on threads of their own, straight into the X11
// backend, from the moment they are made, in frames of their own or in the
// X server's shared images; and a window's thread sleeping on the
// connection, taking the pointer input that wakes it.


#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <DisplayServer.h>

#include <gtest/gtest.h>

#include "Watchdog.h"
#include "XvfbServer.h"

using namespace kserver;

namespace {

kestrine_test::XvfbServer* sX = nullptr;


class X11WindowThreadsTest : public testing::Test {
protected:
	static void SetUpTestSuite()
	{
		if (!kestrine_test::HaveXTools())
			return;
		sX = new kestrine_test::XvfbServer;
		if (sX->Start() != B_OK) {
			delete sX;
			sX = nullptr;
			return;
		}
		setenv("DISPLAY", sX->Display().c_str(), 1);
		DisplayServer::SelectBackend(BackendChoice::X11);
	}

	static void TearDownTestSuite()
	{
		if (sX == nullptr)
			return;
		// Off the X server before it goes, which it would take for a lost
		// connection.
		DisplayServer::Default().Shutdown();
		delete sX;
		sX = nullptr;
	}

	void SetUp() override
	{
		if (sX == nullptr)
			GTEST_SKIP() << "Xvfb missing";
		if ((Server().Capabilities() & kKeepsLastFrame) == 0)
			GTEST_SKIP() << "no shared memory with the X server";
	}

	static DisplayServer& Server() { return DisplayServer::Default(); }

	kestrine_test::Watchdog fWatchdog{std::chrono::seconds(60)};
};

// What make(thread, index) gives for each window of each thread, the
// threads making theirs all at once.
template<typename Made, typename Make>
std::vector<std::vector<Made>>
MakeOnThreads(int threadCount, int each, Make make)
{
	std::vector<std::vector<Made>> made(threadCount);
	std::vector<std::thread> threads;
	for (int t = 0; t < threadCount; t++) {
		threads.emplace_back([&made, &make, t, each] {
			for (int i = 0; i < each; i++)
				made[t].push_back(make(t, i));
		});
	}
	for (std::thread& thread : threads)
		thread.join();
	return made;
}

// How many pixels differ; -1 when the sizes do.
int64_t
Differences(const FrameBuffer& one, const FrameBuffer& other)
{
	if (one.Width() != other.Width() || one.Height() != other.Height())
		return -1;
	int64_t different = 0;
	for (int32_t y = 0; y < one.Height(); y++) {
		for (int32_t x = 0; x < one.Width(); x++)
			different += one.PixelAt(x, y) != other.PixelAt(x, y);
	}
	return different;
}

}	// namespace


TEST_F(X11WindowThreadsTest, FramesPresentedAndScrolledFromTheFirstMomentOnManyThreadsAreKept)
{
	// Each window's first present comes right after it is made, before the
	// server thread has made its X window: it must wait behind that, not be
	// lost. Then each scrolls and presents the strip that came into view,
	// all threads at once.
	constexpr int kThreads = 4;
	constexpr int kWindowsEach = 16;
	constexpr int32_t kWidth = 64;
	constexpr int32_t kHeight = 48;
	struct Made {
		WindowId id = 0;
		FrameBuffer frame;
	};
	std::vector<std::vector<Made>> made = MakeOnThreads<Made>(kThreads, kWindowsEach,
		[](int t, int i) {
			Made window;
			WindowParams params;
			params.frame = UnitRect{float(i * 8), float(t * 60), float(i * 8 + kWidth - 1),
				float(t * 60 + kHeight - 1)};
			params.title = "present";
			window.id = Server().CreateWindow(params, nullptr);
			window.frame = FrameBuffer(kWidth, kHeight, PackColor(uint8_t(t * 60),
				uint8_t(i * 15), 200));
			for (int32_t y = 0; y < kHeight; y += 6)
				window.frame.Fill(IntRect{0, y, kWidth, y + 2}, PackColor(0, 0, uint8_t(y)));
			ClipRegion all(window.frame.Bounds());
			std::shared_ptr<PresentHandoff> handoff = Server().PresentLater(window.id,
				window.frame, all);
			Server().Show(window.id);
			if (handoff)
				handoff->Wait();
			for (int step = 1; step <= 3; step++) {
				IntRect area = window.frame.Bounds();
				window.frame.ScrollRect(area, 0, -5);
				Server().ScrollRect(window.id, area, 0, -5);
				IntRect strip{0, kHeight - 5, kWidth, kHeight};
				window.frame.Fill(strip, PackColor(uint8_t(step * 80), 0, uint8_t(i)));
				Server().Present(window.id, window.frame, ClipRegion(strip));
			}
			return window;
		});
	ASSERT_EQ(Server().Sync(), B_OK);

	int wrong = 0;
	for (const std::vector<Made>& windows : made) {
		for (const Made& window : windows) {
			FrameBuffer kept;
			ASSERT_EQ(Server().ReadPixels(window.id, &kept), B_OK) << window.id;
			wrong += Differences(kept, window.frame) != 0;
			Server().DestroyWindow(window.id);
		}
	}
	EXPECT_EQ(wrong, 0);
}


namespace {

// What a window is told, and on which thread.
class Recorder : public WindowClient {
public:
	struct Seen {
		EventType type;
		std::thread::id thread;
	};

	void DisplayEventArrived(const DisplayEvent& event) override
	{
		if (event.type == EventType::MouseMoved || event.type == EventType::MouseExited)
			return;
		std::lock_guard<std::mutex> lock(fLock);
		fSeen.push_back(Seen{event.type, std::this_thread::get_id()});
		fChanged.notify_all();
	}

	// The events seen so far, once count have come (bounded).
	std::vector<Seen> WaitFor(size_t count)
	{
		std::unique_lock<std::mutex> lock(fLock);
		fChanged.wait_for(lock, std::chrono::seconds(10), [&] { return fSeen.size() >= count; });
		return fSeen;
	}

	void Clear()
	{
		std::lock_guard<std::mutex> lock(fLock);
		fSeen.clear();
	}

private:
	std::mutex fLock;
	std::condition_variable fChanged;
	std::vector<Seen> fSeen;
};

}	// namespace


TEST_F(X11WindowThreadsTest, SharedFramesScrolledAndResizedOnManyThreadsKeepTheirPixels)
{
	// Frames that are the X server's images themselves: a scroll moves them
	// in the server (before their first present, when they are not the
	// kept frame yet, where they are), a resize into a new one keeps the
	// top-left pixels, and what is kept is what each thread drew, pixel for
	// pixel as the same steps give in a frame of its own memory.
	constexpr int kThreads = 4;
	constexpr int kWindowsEach = 8;
	constexpr int32_t kWidth = 64;
	constexpr int32_t kHeight = 48;
	constexpr uint32_t kWhite = 0xffffff;
	struct Made {
		WindowId id = 0;
		FrameBuffer frame;
		FrameBuffer expected;
		bool shared = false;
	};
	std::vector<std::vector<Made>> made = MakeOnThreads<Made>(kThreads, kWindowsEach,
		[](int t, int i) {
			Made window;
			WindowParams params;
			params.frame = UnitRect{float(i * 10), float(t * 70), float(i * 10 + kWidth + 15),
				float(t * 70 + kHeight + 7)};
			params.title = "shared";
			window.id = Server().CreateWindow(params, nullptr);
			window.frame = Server().SharedFrame(kWidth, kHeight);
			window.shared = window.frame.IsShared();
			window.expected = FrameBuffer(kWidth, kHeight);
			auto both = [&window](auto&& step) {
				step(window.frame);
				step(window.expected);
			};
			auto scroll = [&](const IntRect& area, int32_t dy) {
				Server().AwaitFrameRead(window.id, window.frame);
				if (std::shared_ptr<PresentHandoff> handoff = Server().ScrollFrame(window.id,
						window.frame, area, 0, dy))
					handoff->Wait();
				window.expected.ScrollRect(area, 0, dy);
			};
			both([&](FrameBuffer& frame) {
				frame.Fill(frame.Bounds(), PackColor(uint8_t(t * 60), uint8_t(i * 30), 200));
				for (int32_t y = 0; y < kHeight; y += 6)
					frame.Fill(IntRect{0, y, kWidth, y + 2}, PackColor(0, uint8_t(y), 0));
			});
			scroll(window.frame.Bounds(), -3);
			std::shared_ptr<PresentHandoff> handoff = Server().PresentLater(window.id,
				window.frame, ClipRegion(window.frame.Bounds()));
			Server().Show(window.id);
			if (handoff)
				handoff->Wait();
			for (int step = 1; step <= 4; step++) {
				if (step == 3) {
					// Larger: the old frame is still the kept one until
					// the new one is first presented.
					window.frame.ResizeInto(Server().SharedFrame(kWidth + 16, kHeight + 8),
						kWhite);
					window.expected.Resize(kWidth + 16, kHeight + 8, kWhite);
					scroll(IntRect{0, 0, kWidth + 16, kHeight + 8}, -5);
					Server().Present(window.id, window.frame,
						ClipRegion(window.frame.Bounds()));
				}
				IntRect area = window.frame.Bounds();
				scroll(area, -5);
				IntRect strip{0, area.bottom - 5, area.right, area.bottom};
				Server().AwaitFrameRead(window.id, window.frame);
				both([&](FrameBuffer& frame) {
					frame.Fill(strip, PackColor(uint8_t(step * 60), 0, uint8_t(i)));
				});
				Server().Present(window.id, window.frame, ClipRegion(strip));
			}
			return window;
		});
	ASSERT_EQ(Server().Sync(), B_OK);

	int notShared = 0;
	int wrong = 0;
	for (const std::vector<Made>& windows : made) {
		for (const Made& window : windows) {
			notShared += !window.shared || !window.frame.IsShared();
			FrameBuffer kept;
			ASSERT_EQ(Server().ReadPixels(window.id, &kept), B_OK) << window.id;
			wrong += Differences(window.frame, window.expected) != 0
				|| Differences(kept, window.expected) != 0;
			Server().DestroyWindow(window.id);
		}
	}
	EXPECT_EQ(notShared, 0);
	EXPECT_EQ(wrong, 0);
}


TEST_F(X11WindowThreadsTest, InputReachesAWindowInOrderWhetherItsThreadSleepsOnTheDisplayOrIsBusy)
{
	Recorder recorder;
	WindowParams params;
	params.frame = UnitRect{200, 200, 359, 299};
	params.title = "input";
	WindowId window = Server().CreateWindow(params, &recorder);
	Server().Present(window, FrameBuffer(160, 100, PackColor(90, 90, 90)),
		ClipRegion(IntRect{0, 0, 160, 100}));
	Server().Show(window);
	auto click = [] {
		return sX->Run("xdotool mousemove 260 250 click 1") == 0;
	};
	// Nothing sleeps on the display but the server thread: it hands the
	// input out. Clicked until the window, once mapped, has one.
	bool clicked = false;
	for (int i = 0; i < 100 && !clicked; i++) {
		ASSERT_TRUE(click());
		ASSERT_EQ(Server().Sync(), B_OK);
		std::vector<Recorder::Seen> seen = recorder.WaitFor(0);
		clicked = std::any_of(seen.begin(), seen.end(),
			[](const Recorder::Seen& one) { return one.type == EventType::MouseDown; });
	}
	ASSERT_TRUE(clicked);
	ASSERT_EQ(recorder.WaitFor(2).size(), 2u);

	// A window's thread sleeps on the display: the pointer input that
	// wakes it is handed out on it; what else comes before and between
	// (keys, the window moved) is left to the server thread, and nothing
	// overtakes it.
	std::unique_ptr<InputWaiter> waiter = Server().MakeInputWaiter();
	ASSERT_NE(waiter, nullptr);
	std::atomic<bool> stop{false};
	std::thread sleeper([&] {
		while (!stop)
			waiter->Wait();
	});
	std::thread::id sleeperId = sleeper.get_id();
	bool onSleeper = false;
	for (int i = 0; i < 50 && !onSleeper; i++) {
		recorder.Clear();
		ASSERT_TRUE(click());
		std::vector<Recorder::Seen> seen = recorder.WaitFor(2);
		ASSERT_EQ(seen.size(), 2u);
		onSleeper = seen[0].thread == sleeperId;
	}
	EXPECT_TRUE(onSleeper);
	recorder.Clear();
	ASSERT_EQ(sX->Run("xdotool key a mousedown 1 search --name '^input$' windowmove %1 210 210 "
		"mouseup 1"), 0);
	std::vector<Recorder::Seen> seen = recorder.WaitFor(5);
	ASSERT_EQ(seen.size(), 5u);
	std::vector<EventType> order;
	for (const Recorder::Seen& one : seen)
		order.push_back(one.type);
	EXPECT_EQ(order, (std::vector<EventType>{EventType::KeyDown, EventType::KeyUp,
		EventType::MouseDown, EventType::Moved, EventType::MouseUp}));
	EXPECT_NE(seen[0].thread, sleeperId);
	EXPECT_NE(seen[3].thread, sleeperId);

	// The window's thread is busy (not sleeping) from now on: the server
	// thread watches the display again and hands the input out.
	stop = true;
	waiter->Notify();
	sleeper.join();
	recorder.Clear();
	ASSERT_TRUE(click());
	seen = recorder.WaitFor(2);
	ASSERT_EQ(seen.size(), 2u);
	EXPECT_EQ(seen[0].type, EventType::MouseDown);
	EXPECT_NE(seen[0].thread, sleeperId);
	waiter.reset();
	Server().DestroyWindow(window);
}
