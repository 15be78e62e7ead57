// A scale of 2 (KESTRINE_SCALE), applied in the server: frame buffers in
// device pixels, views and events in units.

#include <cstdlib>

#include <DisplayServer.h>
#include <View.h>
#include <Window.h>

#include <gtest/gtest.h>

#include "HeadlessDisplay.h"
#include "Watchdog.h"

using namespace kestrine_test;

namespace {

// Draws a rectangle and a string in a window on a display scaled by two, then reads the pixels
// back and clicks, to see on which side of the server each number is doubled. The view keeps the
// pen position and the last click in plain fields. Its hooks write them in the window's thread, so
// the test reads them with the window locked.
class TargetView : public BView {
public:
	TargetView(BRect frame) : BView(frame, "target", B_FOLLOW_NONE, B_WILL_DRAW) {}
	void Draw(BRect) override
	{
		SetHighColor(255, 0, 0);
		FillRect(BRect(10, 10, 19, 19));
		MovePenTo(0, 40);
		DrawString("Scaled");
		penAfterText = PenLocation();
	}
	void MouseDown(BPoint where) override { down = where; }
	BPoint down;
	BPoint penAfterText;
};

}	// namespace


TEST(ScaleTest, FramesArePixelsTimesTheScaleWhileViewsKeepUnits)
{
	Watchdog watchdog{std::chrono::seconds(30)};
	// Set before the display is brought up; the assertion below stops the test if the scale did
	// not take effect.
	setenv("KESTRINE_SCALE", "2", 1);
	UseHeadlessDisplay();
	ASSERT_EQ(kserver::DisplayServer::Default().Scale(), 2);

	auto* window = new BWindow(BRect(10, 10, 109, 89), "Scaled", B_TITLED_WINDOW, 0);
	auto* view = new TargetView(window->Bounds());
	window->AddChild(view);
	window->Show();
	kserver::FrameBuffer pixels = WindowPixels(window);
	EXPECT_EQ(pixels.Width(), 200);
	EXPECT_EQ(pixels.Height(), 160);
	rgb_color red = {255, 0, 0, 255};
	EXPECT_EQ(PixelAt(pixels, 20, 20), red);
	// Units 10 to 19 inclusive become pixels 20 to 39, so pixel 40 is the first one outside.
	EXPECT_EQ(PixelAt(pixels, 39, 39), red);
	EXPECT_NE(PixelAt(pixels, 40, 39), red);

	Click(window, BPoint(30, 25));
	Sync(window);
	window->Lock();
	EXPECT_EQ(view->down, BPoint(30, 25));
	// Text is measured at the device size and reported in units.
	EXPECT_NEAR(view->penAfterText.x, view->StringWidth("Scaled"), 0.01);
	EXPECT_GT(view->penAfterText.x, 30);
	// A width left in device pixels would be at least 60 and fail here.
	EXPECT_LT(view->penAfterText.x, 50);
	window->Quit();
}
