// Headless pixels of what views draw: fills, strokes, drawing modes, view
// colours, overlapping children and text clipped to its view.

#include <cstring>
#include <functional>
#include <string>

#include <FontEngine.h>
#include <View.h>
#include <Window.h>

#include <gtest/gtest.h>

#include "HeadlessDisplay.h"
#include "Watchdog.h"

using namespace kestrine_test;

namespace {

// Each test builds PaintViews in one small window, shows it, then reads the result back through
// WindowPixels and compares single pixels with the colours below. The views paint in their Draw,
// after the test has handed them over, so a test has to wait with Sync or WindowPixels before it
// looks at anything a paint lambda produced. Pixels are checked in window coordinates while the
// lambdas draw in view coordinates, and the two differ once a view does not start at 0,0. The
// fixture makes a new window for each test and quits it afterwards.
const rgb_color kRed = {255, 0, 0, 255};
const rgb_color kGreen = {0, 255, 0, 255};
const rgb_color kBlue = {0, 0, 255, 255};
const rgb_color kWhite = {255, 255, 255, 255};
const rgb_color kBlack = {0, 0, 0, 255};

// A view whose Draw runs a test's lambda.
class PaintView : public BView {
public:
	// An empty paint is allowed and leaves only the view colour to be seen. Without B_WILL_DRAW in
	// the flags, Draw would not be called.
	PaintView(BRect frame, std::function<void(BView*)> paint, uint32 flags = B_WILL_DRAW)
		: BView(frame, "paint", B_FOLLOW_LEFT | B_FOLLOW_TOP, flags), fPaint(std::move(paint)) {}

	void Draw(BRect) override
	{
		// Counted before the check for a paint function, so a view without one still counts its
		// draws.
		draws++;
		if (fPaint)
			fPaint(this);
	}

	int draws = 0;

private:
	std::function<void(BView*)> fPaint;
};


class DrawingTest : public testing::Test {
protected:
	static void SetUpTestSuite() { UseHeadlessDisplay(); }

	void SetUp() override
	{
		// BRect edges are inclusive: 100 to 199 is 100 pixels wide and 100 to 179 is 80 high.
		fWindow = new BWindow(BRect(100, 100, 199, 79 + 100), "Drawing", B_TITLED_WINDOW, 0);
	}

	void TearDown() override
	{
		// Quit must be called with the window locked. It deletes the window together with its
		// attached views, so tests must not delete them.
		fWindow->Lock();
		fWindow->Quit();
	}

	// Adds a view that paints with paint, shows the window, returns it.
	PaintView* Show(BRect frame, std::function<void(BView*)> paint)
	{
		auto* view = new PaintView(frame, std::move(paint));
		// The window owns the view from here on; the returned pointer is good until TearDown. The
		// view is added before the window is shown, so the first frame already includes it.
		fWindow->AddChild(view);
		fWindow->Show();
		return view;
	}

	Watchdog fWatchdog{std::chrono::seconds(60)};
	BWindow* fWindow = nullptr;
};

}	// namespace


TEST_F(DrawingTest, FillsAndStrokesCoverInclusiveEdges)
{
	// The view starts at the window's origin, so the same coordinates serve for drawing and for
	// checking.
	Show(BRect(0, 0, 99, 79), [](BView* view) {
		view->SetHighColor(kRed);
		view->FillRect(BRect(10, 10, 19, 19));
		view->SetHighColor(kBlue);
		view->StrokeRect(BRect(30, 10, 39, 19));
		view->SetHighColor(kGreen);
		view->StrokeLine(BPoint(50, 10), BPoint(59, 19));
		view->SetLowColor(kBlue);
		view->FillRect(BRect(70, 10, 74, 14), B_SOLID_LOW);
	});
	kserver::FrameBuffer pixels = WindowPixels(fWindow);
	// Fatal, because every coordinate below assumes this size.
	ASSERT_EQ(pixels.Width(), 100);
	ASSERT_EQ(pixels.Height(), 80);

	// Filled rect: 10..19 inclusive, nothing at 9 or 20.
	EXPECT_EQ(PixelAt(pixels, 10, 10), kRed);
	EXPECT_EQ(PixelAt(pixels, 19, 19), kRed);
	EXPECT_EQ(PixelAt(pixels, 9, 10), kWhite);
	EXPECT_EQ(PixelAt(pixels, 20, 19), kWhite);
	EXPECT_EQ(PixelAt(pixels, 19, 20), kWhite);
	// Stroked rect: its edge pixels, not its inside.
	EXPECT_EQ(PixelAt(pixels, 30, 10), kBlue);
	EXPECT_EQ(PixelAt(pixels, 39, 19), kBlue);
	EXPECT_EQ(PixelAt(pixels, 30, 15), kBlue);
	EXPECT_EQ(PixelAt(pixels, 35, 15), kWhite);
	// Diagonal line: both end points and the middle, not beside it.
	EXPECT_EQ(PixelAt(pixels, 50, 10), kGreen);
	EXPECT_EQ(PixelAt(pixels, 55, 15), kGreen);
	EXPECT_EQ(PixelAt(pixels, 59, 19), kGreen);
	// Inside the line's bounding box but off the diagonal, which passes through 55,15.
	EXPECT_EQ(PixelAt(pixels, 55, 10), kWhite);
	// B_SOLID_LOW fills in the low colour.
	EXPECT_EQ(PixelAt(pixels, 72, 12), kBlue);
}


TEST_F(DrawingTest, DrawingModesDecideWhatLowPatternPixelsDo)
{
	Show(BRect(0, 0, 99, 79), [](BView* view) {
		view->SetHighColor(kRed);
		view->SetLowColor(kGreen);
		view->SetDrawingMode(B_OP_COPY);
		view->FillRect(BRect(0, 0, 9, 9), B_SOLID_LOW);
		view->SetDrawingMode(B_OP_OVER);
		view->FillRect(BRect(10, 0, 19, 9), B_SOLID_LOW);
		view->FillRect(BRect(20, 0, 29, 9), B_MIXED_COLORS);
		view->SetDrawingMode(B_OP_INVERT);
		// The high colour is still red here, yet the result must be black: inverting uses what is
		// on the screen, not the colour.
		view->FillRect(BRect(30, 0, 39, 9));
		view->SetDrawingMode(B_OP_ALPHA);
		view->SetHighColor(0, 0, 0, 128);
		view->FillRect(BRect(40, 0, 49, 9));
	});
	kserver::FrameBuffer pixels = WindowPixels(fWindow);
	EXPECT_EQ(PixelAt(pixels, 5, 5), kGreen) << "copy draws the low colour";
	EXPECT_EQ(PixelAt(pixels, 15, 5), kWhite) << "over leaves low pixels alone";
	// Mixed colours: high on the set bits, background on the others.
	EXPECT_EQ(PixelAt(pixels, 20, 0), kRed);
	// The pattern is a checkerboard: in this corner, pixels whose x + y is even are set.
	EXPECT_EQ(PixelAt(pixels, 21, 0), kWhite);
	EXPECT_EQ(PixelAt(pixels, 20, 1), kWhite);
	EXPECT_EQ(PixelAt(pixels, 21, 1), kRed);
	EXPECT_EQ(PixelAt(pixels, 35, 5), kBlack) << "invert of white";
	rgb_color half = PixelAt(pixels, 45, 5);
	// Black at alpha 128 over white leaves 255 * (255 - 128) / 255 = 127; the tolerance of 1
	// allows for rounding.
	EXPECT_NEAR(half.red, 127, 1);
	EXPECT_EQ(half.red, half.green);
}


TEST_F(DrawingTest, ViewColourFillsBeforeDrawAndTransparentDoesNot)
{
	// It paints nothing itself, so blue can only come from its view colour.
	auto* coloured = new PaintView(BRect(0, 0, 49, 79), nullptr);
	coloured->SetViewColor(kBlue);
	auto* transparent = new PaintView(BRect(50, 0, 99, 79), [](BView* view) {
		view->SetHighColor(kRed);
		view->FillRect(BRect(0, 0, 4, 4));
	});
	transparent->SetViewColor(B_TRANSPARENT_COLOR);
	fWindow->AddChild(coloured);
	fWindow->AddChild(transparent);
	fWindow->Show();
	kserver::FrameBuffer pixels = WindowPixels(fWindow);
	EXPECT_EQ(PixelAt(pixels, 25, 40), kBlue);
	// This is 2,2 in the view, inside its 0 to 4 square.
	EXPECT_EQ(PixelAt(pixels, 52, 2), kRed) << "view coordinates start at the view";
	EXPECT_EQ(PixelAt(pixels, 75, 40), kWhite) << "the window's background shows through";
}


TEST_F(DrawingTest, ChildrenDrawOverParentsAndLaterSiblingsOnTop)
{
	auto* parent = new PaintView(BRect(10, 10, 69, 69), [](BView* view) {
		view->SetHighColor(kRed);
		view->FillRect(view->Bounds());
	});
	// Sticks out of its parent on the right: clipped there.
	auto* first = new PaintView(BRect(10, 10, 79, 29), [](BView* view) {
		view->SetHighColor(kGreen);
		view->FillRect(view->Bounds());
	});
	// In the window, first spans 20 to 89 by 20 to 39 and second 30 to 49 by 30 to 49, so 35,35
	// lies in both.
	auto* second = new PaintView(BRect(20, 20, 39, 39), [](BView* view) {
		view->SetHighColor(kBlue);
		view->FillRect(view->Bounds());
	});
	parent->AddChild(first);
	parent->AddChild(second);
	fWindow->AddChild(parent);
	fWindow->Show();
	kserver::FrameBuffer pixels = WindowPixels(fWindow);
	EXPECT_EQ(PixelAt(pixels, 12, 12), kRed);
	EXPECT_EQ(PixelAt(pixels, 21, 21), kGreen);
	EXPECT_EQ(PixelAt(pixels, 35, 35), kBlue) << "the later sibling covers the earlier";
	EXPECT_EQ(PixelAt(pixels, 69, 25), kGreen);
	// Column 70 is inside first's own frame but one past the parent's last column, 69.
	EXPECT_EQ(PixelAt(pixels, 70, 25), kWhite) << "a child is clipped to its parent";
}


// A parent's background is left out only where a child fills its own:
// under a hidden or transparent child it must still be painted, also once
// a child that covered it is hidden.
TEST_F(DrawingTest, ParentBackgroundShowsWhereNoShownChildFillsItsOwn)
{
	auto* parent = new PaintView(BRect(0, 0, 99, 79), nullptr);
	parent->SetViewColor(kGreen);
	auto child = [parent](BRect frame, rgb_color colour) {
		auto* view = new PaintView(frame, nullptr);
		view->SetViewColor(colour);
		parent->AddChild(view);
		return view;
	};
	child(BRect(0, 0, 29, 29), kBlue);
	// Hidden before the window is ever shown, unlike hiddenLater, which is drawn once first.
	child(BRect(40, 0, 69, 29), kRed)->Hide();
	child(BRect(0, 40, 29, 69), B_TRANSPARENT_COLOR);
	PaintView* hiddenLater = child(BRect(40, 40, 69, 69), kBlue);
	fWindow->AddChild(parent);
	fWindow->Show();
	kserver::FrameBuffer pixels = WindowPixels(fWindow);
	EXPECT_EQ(PixelAt(pixels, 15, 15), kBlue);
	EXPECT_EQ(PixelAt(pixels, 55, 15), kGreen) << "under a hidden child";
	EXPECT_EQ(PixelAt(pixels, 15, 55), kGreen) << "under a transparent child";
	EXPECT_EQ(PixelAt(pixels, 55, 55), kBlue);
	EXPECT_EQ(PixelAt(pixels, 85, 75), kGreen);

	ASSERT_TRUE(fWindow->Lock());
	hiddenLater->Hide();
	fWindow->Unlock();
	// The earlier buffer is a snapshot, so the pixels must be read again after the change.
	pixels = WindowPixels(fWindow);
	EXPECT_EQ(PixelAt(pixels, 55, 55), kGreen) << "where a child was hidden";
	EXPECT_EQ(PixelAt(pixels, 15, 15), kBlue);
}


TEST_F(DrawingTest, InvalidationsCoalesceIntoOneDraw)
{
	PaintView* view = Show(BRect(0, 0, 99, 79), nullptr);
	// Lets the first draw finish, so that it is not counted among the draws after before is read.
	Sync(fWindow);
	// Holding the lock across the loop keeps the window from drawing between two invalidations;
	// otherwise the count could be higher than one.
	ASSERT_TRUE(fWindow->Lock());
	int before = view->draws;
	for (int i = 0; i < 20; i++)
		view->Invalidate(BRect(i, i, i + 5, i + 5));
	fWindow->Unlock();
	Sync(fWindow);
	ASSERT_TRUE(fWindow->Lock());
	EXPECT_EQ(view->draws, before + 1);
	fWindow->Unlock();
}


TEST_F(DrawingTest, DrawingOutsideDrawReachesTheScreen)
{
	PaintView* view = Show(BRect(0, 0, 99, 79), nullptr);
	// A first draw still pending would paint the background over the red below.
	Sync(fWindow);
	ASSERT_TRUE(fWindow->Lock());
	view->SetHighColor(kRed);
	view->FillRect(BRect(0, 0, 99, 79));
	fWindow->Flush();
	fWindow->Unlock();
	EXPECT_EQ(WindowPixel(fWindow, 50, 50), kRed);
}


TEST_F(DrawingTest, TextIsBlendedInTheHighColourAndClippedToItsView)
{
	// A narrow view with a long string: ink inside, none past its edge.
	auto* view = new PaintView(BRect(10, 10, 49, 39), [](BView* view) {
		view->SetHighColor(kBlack);
		view->SetDrawingMode(B_OP_OVER);
		view->DrawString("WWWWWWWWWWWWWWWWWWWWWWWW", BPoint(0, 20));
	});
	fWindow->AddChild(view);
	fWindow->Show();
	kserver::FrameBuffer pixels = WindowPixels(fWindow);
	int inked = 0;
	for (int32 y = 10; y < 40; y++) {
		for (int32 x = 10; x < 50; x++) {
			// Glyph edges are blended to greys, so only pixels darker than the middle count as
			// ink.
			if (PixelAt(pixels, x, y).red < 128)
				inked++;
		}
	}
	EXPECT_GT(inked, 40);
	for (int32 y = 0; y < pixels.Height(); y++) {
		// Column 50 is the first past the view's right edge, 49. Even a faint grey fails here, and
		// the assert stops at the first stray pixel.
		for (int32 x = 50; x < pixels.Width(); x++)
			ASSERT_EQ(PixelAt(pixels, x, y), kWhite) << "ink at " << x << "," << y;
	}
}


TEST_F(DrawingTest, LongStringsCostOnlyWhatIsVisibleAndThePenStillAdvances)
{
	std::string longText(200000, 'x');
	BPoint penAfter;
	float width = 0;
	uint64 laidOut = 0;
	// The lambda writes to the test's locals by reference, so they may be read only after the Sync
	// below.
	Show(BRect(0, 0, 99, 79), [&](BView* view) {
		uint64 before = kserver::FontEngine::Default().LaidOutCount();
		view->DrawString(longText.c_str(), BPoint(0, 20));
		// A line far below the view lays out nothing at all.
		view->DrawString(longText.c_str(), BPoint(0, 5000));
		// Taken before the third DrawString and StringWidth, so the count covers just the two
		// calls above.
		laidOut = kserver::FontEngine::Default().LaidOutCount() - before;
		view->DrawString(longText.c_str(), BPoint(0, 20));
		penAfter = view->PenLocation();
		width = view->StringWidth(longText.c_str());
	});
	Sync(fWindow);
	// Shows that the counter moves at all; without this, the upper limit would also hold for a
	// count stuck at zero.
	EXPECT_GT(laidOut, 0u);
	EXPECT_LT(laidOut, 200u) << "glyphs past the right edge were laid out";
	EXPECT_GT(width, 100000);
	// The string started at x 0, so the pen must end at the full width, although nearly all of the
	// text was clipped.
	EXPECT_FLOAT_EQ(penAfter.x, width);
	EXPECT_FLOAT_EQ(penAfter.y, 20);
}
