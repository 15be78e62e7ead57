// The X11 backend on a virtual X server that the test starts: a real
// window with its title, drawing what the headless backend draws, taking a
// click from xdotool, closing by its close box under a window manager, and
// ending cleanly when the connection goes.

#include <cstdlib>
#include <string>
#include <vector>
#include <unistd.h>

#include <gtest/gtest.h>

#include "BuildPaths.h"
#include "Pixmap.h"
#include "Subprocess.h"
#include "Watchdog.h"
#include "XvfbServer.h"

using namespace kestrine_test;

namespace {

std::string
DemoPath()
{
	return kestrine_test::BuildPath("tests/interface/kestrine_display_demo");
}


std::string
TempPath(const char* name)
{
	return "/tmp/kestrine-e2e-" + std::to_string(getpid()) + "-" + name;
}


std::string
Trim(std::string text)
{
	while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
		text.pop_back();
	return text;
}


class X11EndToEndTest : public testing::Test {
protected:
	void SetUp() override
	{
		if (!HaveXTools())
			GTEST_SKIP() << "Xvfb, xdotool or ImageMagick missing";
		ASSERT_EQ(fX.Start(), B_OK);
	}

	// Starts the demo on the virtual server and waits for its window.
	std::string StartDemo(Subprocess& demo, const char* option = "--report-first-frame")
	{
		std::vector<std::string> argv = {DemoPath(), "--report-first-frame"};
		if (std::string(option) != argv[1])
			argv.push_back(option);
		EXPECT_EQ(demo.Start(argv,
			{"DISPLAY=" + fX.Display(), "KESTRINE_DISPLAY_BACKEND=x11"}), B_OK);
		std::string line;
		EXPECT_TRUE(demo.ReadLine(&line));
		EXPECT_EQ(line, "first-frame");
		std::string window;
		EXPECT_EQ(fX.Run("xdotool search --sync --classname kestrine | head -n 1", &window, 10), 0);
		return Trim(window);
	}

	Watchdog fWatchdog{std::chrono::seconds(90)};
	XvfbServer fX;
};

}	// namespace


TEST_F(X11EndToEndTest, ARealWindowShowsItsTitleAndTheHeadlessPixels)
{
	std::string headless = TempPath("headless.ppm");
	{
		Subprocess render;
		ASSERT_EQ(render.Start({DemoPath(), "--save", headless},
			{"KESTRINE_DISPLAY_BACKEND=headless"}), B_OK);
		ASSERT_EQ(render.Wait(20000), 0);
	}

	Subprocess demo;
	std::string window = StartDemo(demo);
	ASSERT_FALSE(window.empty());
	std::string title;
	ASSERT_EQ(fX.Run("xdotool getwindowname " + window, &title), 0);
	EXPECT_EQ(Trim(title), "Kestrine display demo \xe2\x80\x93 \xc3\xa9\xe4\xb8\xad");
	std::string geometry;
	fX.Run("xdotool getwindowgeometry " + window, &geometry);
	EXPECT_NE(geometry.find("Position: 40,50"), std::string::npos) << geometry;
	EXPECT_NE(geometry.find("Geometry: 400x300"), std::string::npos) << geometry;

	std::string shot = TempPath("x11.ppm");
	ASSERT_EQ(fX.Run("import -depth 8 -window " + window + " ppm:" + shot), 0);
	kserver::FrameBuffer onScreen;
	kserver::FrameBuffer rendered;
	ASSERT_EQ(ReadPpm(shot, &onScreen), B_OK);
	ASSERT_EQ(ReadPpm(headless, &rendered), B_OK);
	EXPECT_EQ(onScreen.Width(), 400);
	EXPECT_EQ(CountDifferentPixels(onScreen, rendered), 0);
	unlink(shot.c_str());
	unlink(headless.c_str());
}


TEST_F(X11EndToEndTest, AScrolledWindowShowsWhatAFreshDrawShows)
{
	// The X server moves what stays (XCopyArea) and the shared image moves
	// with it; the screen must end as a fresh draw at the final offset.
	std::string fresh = TempPath("fresh.ppm");
	{
		Subprocess render;
		ASSERT_EQ(render.Start({DemoPath(), "--rows", "60", "--origin", "127", "--save", fresh},
			{"KESTRINE_DISPLAY_BACKEND=headless"}), B_OK);
		ASSERT_EQ(render.Wait(20000), 0);
	}
	Subprocess demo;
	std::vector<std::string> argv = {DemoPath(), "--rows", "60", "--scroll",
		"--report-first-frame"};
	ASSERT_EQ(demo.Start(argv, {"DISPLAY=" + fX.Display(), "KESTRINE_DISPLAY_BACKEND=x11"}),
		B_OK);
	std::string line;
	ASSERT_TRUE(demo.ReadLine(&line));
	EXPECT_EQ(line, "first-frame");
	ASSERT_TRUE(demo.ReadLine(&line));
	EXPECT_EQ(line, "scrolled");
	std::string window;
	ASSERT_EQ(fX.Run("xdotool search --sync --classname kestrine | head -n 1", &window, 10), 0);
	std::string shot = TempPath("scrolled.ppm");
	ASSERT_EQ(fX.Run("import -depth 8 -window " + Trim(window) + " ppm:" + shot), 0);
	kserver::FrameBuffer onScreen;
	kserver::FrameBuffer expected;
	ASSERT_EQ(ReadPpm(shot, &onScreen), B_OK);
	ASSERT_EQ(ReadPpm(fresh, &expected), B_OK);
	EXPECT_EQ(CountDifferentPixels(onScreen, expected), 0);
	unlink(shot.c_str());
	unlink(fresh.c_str());
}


TEST_F(X11EndToEndTest, AnXdotoolClickReachesTheView)
{
	Subprocess demo;
	std::string window = StartDemo(demo);
	ASSERT_FALSE(window.empty());
	ASSERT_EQ(fX.Run("xdotool mousemove --window " + window + " 60 25 click 1"), 0);
	std::string line;
	ASSERT_TRUE(demo.ReadLine(&line));
	EXPECT_EQ(line, "click 60 25");
}


TEST_F(X11EndToEndTest, TheCloseBoxOfAWindowManagerQuits)
{
	if (std::system("command -v openbox >/dev/null && command -v wmctrl >/dev/null") != 0)
		GTEST_SKIP() << "openbox or wmctrl missing";
	Subprocess manager;
	ASSERT_EQ(manager.Start({"openbox", "--sm-disable"}, {"DISPLAY=" + fX.Display()}), B_OK);
	ASSERT_EQ(fX.Run("for i in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK"
		" | grep -q window && exit 0; sleep 0.1; done; exit 1"), 0);
	Subprocess demo;
	std::string window = StartDemo(demo);
	ASSERT_FALSE(window.empty());
	// The manager closes only windows it manages. A window mapped while it
	// was still starting may have slipped past it: map such a one again.
	std::string hex = "$(printf 0x%08x " + window + ")";
	ASSERT_EQ(fX.Run("for i in $(seq 30); do wmctrl -l | grep -q " + hex + " && exit 0;"
		" sleep 0.2; wmctrl -l | grep -q " + hex + " && exit 0;"
		" xdotool windowunmap --sync " + window + "; xdotool windowmap --sync " + window + ";"
		" done; exit 1"), 0);
	ASSERT_EQ(fX.Run("wmctrl -i -c " + window), 0);
	EXPECT_EQ(demo.Wait(10000), 0);
}


TEST_F(X11EndToEndTest, LosingTheConnectionEndsTheProgramCleanly)
{
	Subprocess demo;
	std::string window = StartDemo(demo);
	ASSERT_FALSE(window.empty());
	fX.Stop();
	EXPECT_EQ(demo.Wait(10000), 0);
}


TEST_F(X11EndToEndTest, XftDpiScalesTheFrameBuffer)
{
	ASSERT_EQ(fX.Run("echo Xft.dpi: 192 | xrdb -merge"), 0);
	std::string shot = TempPath("scaled.ppm");
	Subprocess demo;
	ASSERT_EQ(demo.Start({DemoPath(), "--save", shot},
		{"DISPLAY=" + fX.Display(), "KESTRINE_DISPLAY_BACKEND=x11"}), B_OK);
	ASSERT_EQ(demo.Wait(20000), 0);
	kserver::FrameBuffer pixels;
	ASSERT_EQ(ReadPpm(shot, &pixels), B_OK);
	// A 400 x 300 unit window at scale 2.
	EXPECT_EQ(pixels.Width(), 800);
	EXPECT_EQ(pixels.Height(), 600);
	unlink(shot.c_str());
}


TEST_F(X11EndToEndTest, APopupHasNoFrameAndTakesThePointer)
{
	Subprocess demo;
	StartDemo(demo, "--popup");
	std::string popup;
	ASSERT_EQ(fX.Run("xdotool search --name \"^popup$\" | head -n 1", &popup), 0);
	popup = Trim(popup);
	ASSERT_FALSE(popup.empty());
	std::string info;
	ASSERT_EQ(fX.Run("xwininfo -id " + popup, &info), 0);
	EXPECT_NE(info.find("Override Redirect State: yes"), std::string::npos) << info;
	// Far outside the popup: the grab brings the click there anyway, in
	// the popup's coordinates.
	ASSERT_EQ(fX.Run("xdotool mousemove 20 30 click 1"), 0);
	std::string line;
	ASSERT_TRUE(demo.ReadLine(&line));
	EXPECT_EQ(line, "popup click -480 -70");
}
