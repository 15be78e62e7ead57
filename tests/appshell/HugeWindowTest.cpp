// A window resized far past the screen: its frame buffer stays within what
// the screen can show, and a buffer whose memory cannot be had is empty
// (the window undrawn) instead of ending the program.

#include <DisplayServer.h>
#include <FrameBuffer.h>
#include <Window.h>

#include <gtest/gtest.h>

#include "HeadlessDisplay.h"
#include "Watchdog.h"

namespace {

class HugeWindowTest : public testing::Test {
protected:
	static void SetUpTestSuite() { kestrine_test::UseHeadlessDisplay(); }
	kestrine_test::Watchdog fWatchdog{std::chrono::seconds(60)};
};

}	// namespace


TEST_F(HugeWindowTest, AWindowFarPastTheScreenDrawsNoMoreThanTheScreenShows)
{
	kserver::DisplayServer& server = kserver::DisplayServer::Default();
	kserver::UnitRect screen = server.ScreenFrame();
	const int32 screenWidth = server.DeviceLength(screen.right - screen.left + 1);
	const int32 screenHeight = server.DeviceLength(screen.bottom - screen.top + 1);

	auto* window = new BWindow(BRect(0, 0, 199, 99), "Huge", B_TITLED_WINDOW, 0);
	window->Show();
	const struct {
		float width;
		float height;
		int32 frameWidth;
		int32 frameHeight;
	} cases[] = {
		{29999, 29999, screenWidth, screenHeight},
		{299, 29999, 300, screenHeight},
		{29999, 99, screenWidth, 100},
		// Back within the screen: the full size again.
		{399, 299, 400, 300},
	};
	for (const auto& test : cases) {
		SCOPED_TRACE(testing::Message() << test.width << " x " << test.height);
		kestrine_test::ResizeByUser(window, test.width, test.height);
		kestrine_test::Sync(window);
		window->Lock();
		EXPECT_EQ(window->Bounds(), BRect(0, 0, test.width, test.height));
		window->Unlock();
		kserver::FrameBuffer pixels = kestrine_test::WindowPixels(window);
		EXPECT_EQ(pixels.Width(), test.frameWidth);
		EXPECT_EQ(pixels.Height(), test.frameHeight);
	}
	window->Lock();
	window->Quit();
}


TEST(FrameBufferTest, MemoryThatCannotBeHadLeavesTheBufferEmpty)
{
	// More than any address space holds: refused before anything is taken.
	const int32 huge = INT32_MAX;
	kserver::FrameBuffer made(huge, huge, 7);
	EXPECT_TRUE(made.IsEmpty());
	EXPECT_EQ(made.Width(), 0);

	kserver::FrameBuffer buffer(4, 3, 5);
	EXPECT_FALSE(buffer.Resize(huge, huge));
	EXPECT_TRUE(buffer.IsEmpty());
	EXPECT_EQ(buffer.Height(), 0);
	// Usable again at a size that fits.
	EXPECT_TRUE(buffer.Resize(2, 2, 9));
	EXPECT_EQ(buffer.PixelAt(1, 1), 9u);
}
