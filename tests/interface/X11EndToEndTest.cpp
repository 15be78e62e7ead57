// The X11 backend on a virtual X server that the test starts: a real
// window with its title, drawing what the headless backend draws, taking a
// click from xdotool, closing by its close box under a window manager, and
// ending cleanly when the connection goes.

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

#include <gtest/gtest.h>

#include "BuildPaths.h"
#include "Pixmap.h"
#include "Subprocess.h"
#include "Watchdog.h"
#include "XvfbServer.h"

// Last: Xlib's macros clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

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


// The demo's 60 rows drawn headless at the offset the scroll tests end on:
// what the screen must show after them.
void
RenderScrolledFresh(const std::string& path)
{
	Subprocess render;
	ASSERT_EQ(render.Start({DemoPath(), "--rows", "60", "--origin", "127", "--save", path},
		{"KESTRINE_DISPLAY_BACKEND=headless"}), B_OK);
	ASSERT_EQ(render.Wait(20000), 0);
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
	ASSERT_NO_FATAL_FAILURE(RenderScrolledFresh(fresh));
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



namespace {

// A magenta window over the screen that no window manager moves: what it
// covers is lost on the display until it goes.
Window
MakeCover(Display* display, int x, int y, unsigned width, unsigned height)
{
	XSetWindowAttributes attributes = {};
	attributes.override_redirect = True;
	attributes.background_pixel = 0xff00ff;
	return XCreateWindow(display, DefaultRootWindow(display), x, y, width, height, 0,
		CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel,
		&attributes);
}

}	// namespace

TEST_F(X11EndToEndTest, AScrolledWindowPartlyCoveredShowsWhatAFreshDrawShows)
{
	// Rows scrolled up out from under another window: the X server cannot
	// copy what it does not show, so the program must draw it itself.
	std::string fresh = TempPath("fresh-covered.ppm");
	ASSERT_NO_FATAL_FAILURE(RenderScrolledFresh(fresh));
	Subprocess demo;
	ASSERT_EQ(demo.Start({DemoPath(), "--rows", "60", "--scroll", "--scroll-on-line",
		"--report-first-frame"}, {"DISPLAY=" + fX.Display(), "KESTRINE_DISPLAY_BACKEND=x11"},
		true), B_OK);
	std::string line;
	ASSERT_TRUE(demo.ReadLine(&line));
	EXPECT_EQ(line, "first-frame");
	std::string window;
	ASSERT_EQ(fX.Run("xdotool search --sync --classname kestrine | head -n 1", &window, 10), 0);
	window = Trim(window);

	// The lower half of the content (the window's content is at 40,50).
	Display* display = XOpenDisplay(fX.Display().c_str());
	ASSERT_NE(display, nullptr);
	Window cover = MakeCover(display, 40, 200, 400, 150);
	XMapRaised(display, cover);
	XSync(display, False);
	ASSERT_TRUE(demo.WriteLine("go"));
	ASSERT_TRUE(demo.ReadLine(&line));
	EXPECT_EQ(line, "scrolled");
	XDestroyWindow(display, cover);
	XSync(display, False);

	kserver::FrameBuffer expected;
	ASSERT_EQ(ReadPpm(fresh, &expected), B_OK);
	std::string shot = TempPath("scrolled-covered.ppm");
	// The uncovered part is drawn when the program has had its Expose.
	int64 different = -1;
	for (int round = 0; round < 50 && different != 0; round++) {
		kserver::FrameBuffer onScreen;
		if (fX.Run("import -depth 8 -window " + window + " ppm:" + shot) == 0
			&& ReadPpm(shot, &onScreen) == B_OK)
			different = CountDifferentPixels(onScreen, expected);
	}
	EXPECT_EQ(different, 0);
	XCloseDisplay(display);
	unlink(shot.c_str());
	unlink(fresh.c_str());
}


namespace {

// The part of image at left, top as large as part.
void
CopyOut(const kserver::FrameBuffer& image, int32 left, int32 top, kserver::FrameBuffer* part)
{
	for (int32 y = 0; y < part->Height(); y++) {
		for (int32 x = 0; x < part->Width(); x++) {
			bool inside = left + x < image.Width() && top + y < image.Height();
			part->Row(y)[x] = inside ? image.Row(top + y)[left + x] : 0;
		}
	}
}

}	// namespace


TEST_F(X11EndToEndTest, WindowsScrollingOnTheirThreadsWhileExposedShowWhatAFreshDrawShows)
{
	// Four windows present and scroll on their own threads at once, straight
	// to the X server, while the server thread answers the exposes of a
	// window mapped and unmapped over all of them from the same images.
	std::string fresh = TempPath("fresh-many.ppm");
	ASSERT_NO_FATAL_FAILURE(RenderScrolledFresh(fresh));
	Subprocess demo;
	ASSERT_EQ(demo.Start({DemoPath(), "--rows", "60", "--scroll", "--scroll-on-line",
		"--windows", "4", "--report-first-frame"},
		{"DISPLAY=" + fX.Display(), "KESTRINE_DISPLAY_BACKEND=x11"}, true), B_OK);
	std::string line;
	ASSERT_TRUE(demo.ReadLine(&line));
	EXPECT_EQ(line, "first-frame");

	Display* display = XOpenDisplay(fX.Display().c_str());
	ASSERT_NE(display, nullptr);
	Window cover = MakeCover(display, 240, 200, 400, 350);
	std::atomic<bool> scrolled{false};
	std::thread flicker([&] {
		// Each round trip lets the program's exposes of the last one in.
		for (int round = 0; round < 4000 && !scrolled.load(); round++) {
			if (round % 2 == 0)
				XMapRaised(display, cover);
			else
				XUnmapWindow(display, cover);
			XSync(display, False);
		}
		XDestroyWindow(display, cover);
		XSync(display, False);
	});
	bool told = demo.WriteLine("go");
	bool read = told && demo.ReadLine(&line, 60000);
	scrolled = true;
	flicker.join();
	XCloseDisplay(display);
	ASSERT_TRUE(read);
	EXPECT_EQ(line, "scrolled");

	kserver::FrameBuffer expected;
	ASSERT_EQ(ReadPpm(fresh, &expected), B_OK);
	std::string shot = TempPath("scrolled-many.ppm");
	// The last exposes are answered after the cover has gone.
	int64 different = -1;
	for (int round = 0; round < 50 && different != 0; round++) {
		kserver::FrameBuffer screen;
		if (fX.Run("import -depth 8 -window root ppm:" + shot) != 0
			|| ReadPpm(shot, &screen) != B_OK)
			continue;
		different = 0;
		for (int window = 0; window < 4; window++) {
			kserver::FrameBuffer content(expected.Width(), expected.Height());
			CopyOut(screen, 40 + (window % 2) * 420, 50 + (window / 2) * 350, &content);
			different += CountDifferentPixels(content, expected);
		}
	}
	EXPECT_EQ(different, 0);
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


namespace {

// A settings manager of the screen, as a desktop runs: it owns
// _XSETTINGS_S0 and says the window scaling factor and Xft/DPI.
class FakeSettingsManager {
public:
	explicit FakeSettingsManager(Display* display) : fDisplay(display)
	{
		fWindow = XCreateSimpleWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0,
			0, 0);
		// Little endian, serial 1, two integers.
		std::vector<unsigned char> bytes = {'l', 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0};
		auto integer = [&bytes](const std::string& name, uint32_t value) {
			bytes.insert(bytes.end(), {0, 0, uint8_t(name.size()), 0});
			bytes.insert(bytes.end(), name.begin(), name.end());
			while (bytes.size() % 4 != 0)
				bytes.push_back(0);
			bytes.insert(bytes.end(), {0, 0, 0, 0});
			for (int i = 0; i < 4; i++)
				bytes.push_back(uint8_t(value >> (8 * i)));
		};
		integer("Gdk/WindowScalingFactor", 2);
		integer("Xft/DPI", 2 * 96 * 1024);
		Atom settings = XInternAtom(display, "_XSETTINGS_SETTINGS", False);
		XChangeProperty(display, fWindow, settings, settings, 8, PropModeReplace, bytes.data(),
			int(bytes.size()));
		Atom selection = XInternAtom(display, "_XSETTINGS_S0", False);
		XSetSelectionOwner(display, selection, fWindow, CurrentTime);
		XEvent event = {};
		event.xclient.type = ClientMessage;
		event.xclient.window = DefaultRootWindow(display);
		event.xclient.message_type = XInternAtom(display, "MANAGER", False);
		event.xclient.format = 32;
		event.xclient.data.l[0] = CurrentTime;
		event.xclient.data.l[1] = long(selection);
		event.xclient.data.l[2] = long(fWindow);
		XSendEvent(display, DefaultRootWindow(display), False, StructureNotifyMask, &event);
		XSync(display, False);
	}

	// The manager quits.
	~FakeSettingsManager()
	{
		XDestroyWindow(fDisplay, fWindow);
		XSync(fDisplay, False);
	}

private:
	Display* fDisplay;
	Window fWindow;
};


// Waits, bounded, until window's size is width x height.
bool
WaitForSize(Display* display, Window window, int width, int height)
{
	for (int round = 0; round < 200; round++) {
		Window root;
		int x, y;
		unsigned int w, h, border, depth;
		if (XGetGeometry(display, window, &root, &x, &y, &w, &h, &border, &depth) != 0
			&& int(w) == width && int(h) == height)
			return true;
		// Until the next change of the window, or a tenth of a second.
		pollfd fd = {ConnectionNumber(display), POLLIN, 0};
		if (XPending(display) == 0)
			poll(&fd, 1, 100);
		while (XPending(display) > 0) {
			XEvent event;
			XNextEvent(display, &event);
		}
	}
	return false;
}

}	// namespace


TEST_F(X11EndToEndTest, TheScaleFollowsTheDesktopWhileRunning)
{
	std::string scaled = TempPath("scaled2.ppm");
	{
		Subprocess render;
		ASSERT_EQ(render.Start({DemoPath(), "--save", scaled},
			{"KESTRINE_DISPLAY_BACKEND=headless", "KESTRINE_SCALE=2"}), B_OK);
		ASSERT_EQ(render.Wait(20000), 0);
	}
	Subprocess demo;
	std::string id = StartDemo(demo);
	ASSERT_FALSE(id.empty());
	Display* display = XOpenDisplay(fX.Display().c_str());
	ASSERT_NE(display, nullptr);
	Window window = std::stoul(id);
	XSelectInput(display, window, StructureNotifyMask);
	ASSERT_TRUE(WaitForSize(display, window, 400, 300));

	{
		// A manager saying 2x both ways: twice the size, not four times.
		FakeSettingsManager manager(display);
		EXPECT_TRUE(WaitForSize(display, window, 800, 600));
		// Drawn anew at twice the detail, as a start at scale 2 draws.
		std::string shot = TempPath("rescaled.ppm");
		kserver::FrameBuffer rendered;
		ASSERT_EQ(ReadPpm(scaled, &rendered), B_OK);
		bool same = false;
		for (int round = 0; round < 50 && !same; round++) {
			kserver::FrameBuffer onScreen;
			same = fX.Run("import -depth 8 -window " + id + " ppm:" + shot) == 0
				&& ReadPpm(shot, &onScreen) == B_OK && onScreen.Width() == rendered.Width()
				&& CountDifferentPixels(onScreen, rendered) == 0;
		}
		EXPECT_TRUE(same);
		unlink(shot.c_str());
	}
	// The manager gone: back to the resources, which xrdb then changes.
	EXPECT_TRUE(WaitForSize(display, window, 400, 300));
	ASSERT_EQ(fX.Run("echo Xft.dpi: 144 | xrdb -merge"), 0);
	EXPECT_TRUE(WaitForSize(display, window, 600, 450));
	XCloseDisplay(display);
	unlink(scaled.c_str());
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
