// Scrolling moves the pixels already drawn and draws only what comes into
// view: after any scroll the window shows exactly what a full redraw of the
// same state shows, headless, at the server.

#include <cstdio>
#include <string>

#include <View.h>
#include <Window.h>

#include <gtest/gtest.h>

#include "HeadlessDisplay.h"
#include "Watchdog.h"

using namespace kestrine_test;

namespace {

// Text rows with a diagonal and a grid, in content coordinates, so that a
// wrong move of any part shows; counts the pixels its updates asked for.
class ContentView : public BView {
public:
	explicit ContentView(BRect frame)
		: BView(frame, "content", B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW)
	{
		SetViewColor(255, 255, 255);
	}

	void Draw(BRect update) override
	{
		drawnArea += (update.Width() + 1) * (update.Height() + 1);
		SetHighColor(0, 0, 0);
		for (int row = 0; row < 200; row++) {
			float top = row * 16;
			if (top > update.bottom || top + 16 <= update.top)
				continue;
			char text[64];
			std::snprintf(text, sizeof(text), "%s row %d of the content", marked == row
				? "MARKED" : "plain", row);
			DrawString(text, BPoint(4 - row % 3, top + 12));
		}
		SetHighColor(200, 0, 0);
		StrokeLine(BPoint(0, 0), BPoint(3200, 3200));
		for (float x = 0; x < 3200; x += 50)
			StrokeLine(BPoint(x, 0), BPoint(x, 3200));
	}

	int marked = -1;
	float drawnArea = 0;
};


class ScrollTest : public testing::Test {
protected:
	static void SetUpTestSuite() { UseHeadlessDisplay(); }

	void SetUp() override
	{
		fWindow = new BWindow(BRect(100, 100, 339, 279), "Scroll", B_TITLED_WINDOW, 0);
		fContent = new ContentView(BRect(10, 10, 209, 159));
		fWindow->AddChild(fContent);
		fWindow->Show();
		Sync(fWindow);
	}

	void TearDown() override
	{
		fWindow->Lock();
		fWindow->Quit();
	}

	// The window's pixels at the server now, and after everything is drawn
	// again from scratch.
	::testing::AssertionResult ShowsWhatAFreshDrawShows()
	{
		Sync(fWindow);
		kserver::FrameBuffer shown = WindowPixels(fWindow);
		fWindow->Lock();
		for (int32 i = 0; BView* child = fWindow->ChildAt(i); i++)
			child->Invalidate();
		fWindow->Unlock();
		Sync(fWindow);
		kserver::FrameBuffer fresh = WindowPixels(fWindow);
		if (shown.Width() != fresh.Width() || shown.Height() != fresh.Height())
			return ::testing::AssertionFailure() << "the frame changed size";
		for (int32 y = 0; y < fresh.Height(); y++) {
			for (int32 x = 0; x < fresh.Width(); x++) {
				if (shown.PixelAt(x, y) != fresh.PixelAt(x, y)) {
					return ::testing::AssertionFailure() << "pixel " << x << "," << y
						<< " differs from a fresh draw";
				}
			}
		}
		return ::testing::AssertionSuccess();
	}

	Watchdog fWatchdog{std::chrono::seconds(60)};
	BWindow* fWindow = nullptr;
	ContentView* fContent = nullptr;
};

}	// namespace


TEST_F(ScrollTest, EveryScrollShowsWhatAFreshDrawShows)
{
	struct Step {
		float dx;
		float dy;
		// Only the strip that comes into view is drawn (a diagonal move's
		// update is an L, whose bounds are the whole view).
		bool drawsAStrip;
	};
	const Step steps[] = {
		{0, 48, true}, {0, 16, true}, {0, -32, true}, {0, 5, true}, {13, 0, true},
		{-7, 9, false}, {0, 149, true}, {0, 150, false}, {0, -1000, false},
		{0.5f, 0, false}, {-0.5f, 3, false}, {30, 30, false},
	};
	for (const Step& step : steps) {
		SCOPED_TRACE(testing::Message() << "by " << step.dx << "," << step.dy);
		fWindow->Lock();
		BPoint to = fContent->Bounds().LeftTop() + BPoint(step.dx, step.dy);
		fContent->drawnArea = 0;
		fContent->ScrollTo(BPoint(std::max(0.0f, to.x), std::max(0.0f, to.y)));
		fWindow->UpdateIfNeeded();
		float drawn = fContent->drawnArea;
		fWindow->Unlock();
		float whole = 200 * 150;
		if (step.drawsAStrip) {
			EXPECT_LT(drawn, whole) << "drew the whole view again";
		}
		EXPECT_TRUE(ShowsWhatAFreshDrawShows());
	}
}


TEST_F(ScrollTest, WhatWasInvalidOrNotYetShownMovesWithThePixels)
{
	// A row changed and invalidated, then scrolled before any update: its
	// invalid part travels with it.
	fWindow->Lock();
	fContent->marked = 3;
	fContent->Invalidate(BRect(0, 48, 199, 63));
	fContent->ScrollBy(0, 20);
	fWindow->Unlock();
	EXPECT_TRUE(ShowsWhatAFreshDrawShows());

	// Drawn outside an update (not yet given to the server), then scrolled:
	// the server gets it where it moved to.
	const rgb_color blue = {0, 0, 255, 255};
	fWindow->Lock();
	fContent->SetHighColor(blue);
	fContent->FillRect(BRect(20, 60, 80, 90));	// at window y 50..80
	fContent->ScrollBy(0, 17);	// now at 33..63
	fContent->FillRect(BRect(100, 60, 150, 90));	// at 33..63 too, to its right
	fWindow->UpdateIfNeeded();
	fWindow->Unlock();
	Sync(fWindow);
	kserver::FrameBuffer shown = WindowPixels(fWindow);
	EXPECT_EQ(PixelAt(shown, 60, 35), blue);
	EXPECT_EQ(PixelAt(shown, 60, 61), blue);
	EXPECT_NE(PixelAt(shown, 60, 70), blue) << "left behind where it was drawn";
	EXPECT_EQ(PixelAt(shown, 135, 35), blue);
}


TEST_F(ScrollTest, AViewCoveredByALaterSiblingIsDrawnAgain)
{
	fWindow->Lock();
	auto* cover = new BView(BRect(150, 100, 229, 169), "cover", B_FOLLOW_NONE, B_WILL_DRAW);
	cover->SetViewColor(0, 128, 0);
	fWindow->AddChild(cover);
	fWindow->Unlock();
	Sync(fWindow);
	for (float dy : {16.0f, 7.0f, -11.0f}) {
		fWindow->Lock();
		fContent->drawnArea = 0;
		fContent->ScrollBy(3, dy);
		fWindow->UpdateIfNeeded();
		EXPECT_EQ(fContent->drawnArea, 200 * 150) << "the cover's pixels must not move";
		fWindow->Unlock();
		EXPECT_TRUE(ShowsWhatAFreshDrawShows());
	}
}
