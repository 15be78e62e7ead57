// The display server's core on a real X server, without the kits: windows
// presenting and scrolling on threads of their own, straight into the X11
// backend, from the moment they are made.

#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include <DisplayServer.h>

#include <gtest/gtest.h>

#include "Watchdog.h"
#include "XvfbServer.h"

using namespace kserver;

namespace {

kestrine_test::XvfbServer* sX = nullptr;


class X11PresentTest : public testing::Test {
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

}	// namespace


TEST_F(X11PresentTest, FramesPresentedAndScrolledFromTheFirstMomentOnManyThreadsAreKept)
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
	std::vector<std::vector<Made>> made(kThreads);
	std::vector<std::thread> threads;
	for (int t = 0; t < kThreads; t++) {
		threads.emplace_back([&, t] {
			for (int i = 0; i < kWindowsEach; i++) {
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
				made[t].push_back(std::move(window));
			}
		});
	}
	for (std::thread& thread : threads)
		thread.join();
	ASSERT_EQ(Server().Sync(), B_OK);

	int wrong = 0;
	for (const std::vector<Made>& windows : made) {
		for (const Made& window : windows) {
			FrameBuffer kept;
			ASSERT_EQ(Server().ReadPixels(window.id, &kept), B_OK) << window.id;
			int64_t different = 0;
			for (int32_t y = 0; y < kHeight; y++) {
				for (int32_t x = 0; x < kWidth; x++)
					different += kept.PixelAt(x, y) != window.frame.PixelAt(x, y);
			}
			wrong += different != 0;
			Server().DestroyWindow(window.id);
		}
	}
	EXPECT_EQ(wrong, 0);
}


TEST_F(X11PresentTest, SharedFramesScrolledAndResizedOnManyThreadsKeepTheirPixels)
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
	std::vector<std::vector<Made>> made(kThreads);
	std::vector<std::thread> threads;
	for (int t = 0; t < kThreads; t++) {
		threads.emplace_back([&, t] {
			for (int i = 0; i < kWindowsEach; i++) {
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
				made[t].push_back(std::move(window));
			}
		});
	}
	for (std::thread& thread : threads)
		thread.join();
	ASSERT_EQ(Server().Sync(), B_OK);

	auto differences = [](const FrameBuffer& one, const FrameBuffer& other) {
		if (one.Width() != other.Width() || one.Height() != other.Height())
			return int64_t(-1);
		int64_t different = 0;
		for (int32_t y = 0; y < one.Height(); y++) {
			for (int32_t x = 0; x < one.Width(); x++)
				different += one.PixelAt(x, y) != other.PixelAt(x, y);
		}
		return different;
	};
	int notShared = 0;
	int wrong = 0;
	for (const std::vector<Made>& windows : made) {
		for (const Made& window : windows) {
			notShared += !window.shared || !window.frame.IsShared();
			FrameBuffer kept;
			ASSERT_EQ(Server().ReadPixels(window.id, &kept), B_OK) << window.id;
			wrong += differences(window.frame, window.expected) != 0
				|| differences(kept, window.expected) != 0;
			Server().DestroyWindow(window.id);
		}
	}
	EXPECT_EQ(notShared, 0);
	EXPECT_EQ(wrong, 0);
}
