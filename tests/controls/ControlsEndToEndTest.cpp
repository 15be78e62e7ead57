// A real menu and a real alert on a virtual X server, driven by xdotool as
// a user: titles clicked, items chosen by mouse and by keys under the
// popups' grabs, a submenu entered and left, an alert answered by click
// and by Enter, a shortcut, a click outside closing the menu, and the menu
// closing when another program takes the keyboard.

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "BuildPaths.h"
#include "Subprocess.h"
#include "Watchdog.h"
#include "XvfbServer.h"

// Last: Xlib's macros clash with names in the headers above.
#include <X11/Xlib.h>

using namespace kestrine_test;

namespace {

std::string
DemoPath()
{
	return kestrine_test::BuildPath("tests/controls/kestrine_controls_demo");
}


struct Point {
	int x = 0;
	int y = 0;
};


class ControlsEndToEndTest : public testing::Test {
protected:
	void SetUp() override
	{
		if (!HaveXTools())
			GTEST_SKIP() << "Xvfb, xdotool or ImageMagick missing";
		ASSERT_EQ(fX.Start(), B_OK);
		ASSERT_EQ(fDemo.Start({DemoPath()},
			{"DISPLAY=" + fX.Display(), "KESTRINE_DISPLAY_BACKEND=x11"}), B_OK);
		ASSERT_EQ(Line(), "ready");
		for (int i = 0; i < 3; i++) {
			std::istringstream words(Line());
			std::string kind;
			std::string name;
			words >> kind;
			if (kind == "title") {
				Point point;
				words >> name >> point.x >> point.y;
				fTitles[name] = point;
			} else if (kind == "item-height")
				words >> fItemHeight;
		}
		ASSERT_EQ(fTitles.size(), 2u);
		ASSERT_GT(fItemHeight, 0);
	}

	std::string Line()
	{
		std::string line;
		return fDemo.ReadLine(&line, 15000) ? line : "(nothing)";
	}

	void X(const std::string& command)
	{
		ASSERT_EQ(fX.Run(command, nullptr, 15), 0) << command;
	}

	void Click(Point at) { X("xdotool mousemove " + Text(at) + " click 1"); }

	static std::string Text(Point at)
	{
		return std::to_string(at.x) + " " + std::to_string(at.y);
	}

	// The open popup (the newest when several are open), once it shows.
	std::string WaitForPopup()
	{
		std::string ids;
		fX.Run("xdotool search --sync --onlyvisible --name '^menu$'", &ids, 10);
		std::istringstream lines(ids);
		std::string id;
		std::string last;
		while (lines >> id)
			last = id;
		return last;
	}

	Point PopupOrigin(const std::string& popup)
	{
		std::string geometry;
		fX.Run("xdotool getwindowgeometry --shell " + popup, &geometry);
		Point origin;
		std::istringstream lines(geometry);
		std::string line;
		while (std::getline(lines, line)) {
			if (line.rfind("X=", 0) == 0)
				origin.x = std::stoi(line.substr(2));
			else if (line.rfind("Y=", 0) == 0)
				origin.y = std::stoi(line.substr(2));
		}
		return origin;
	}

	bool NoPopupShows()
	{
		return fX.Run("for i in $(seq 50); do xdotool search --onlyvisible --name '^menu$'"
			" >/dev/null || exit 0; sleep 0.1; done; exit 1") == 0;
	}

	Watchdog fWatchdog{std::chrono::seconds(120)};
	XvfbServer fX;
	Subprocess fDemo;
	std::map<std::string, Point> fTitles;
	int fItemHeight = 0;
};

}	// namespace


TEST_F(ControlsEndToEndTest, AMenuAndAnAlertAnswerTheMouseAndTheKeyboard)
{
	// A click on the title, a click on the first item.
	Click(fTitles["Test"]);
	std::string popup = WaitForPopup();
	ASSERT_FALSE(popup.empty());
	Point origin = PopupOrigin(popup);
	Click(Point{origin.x + 30, origin.y + 1 + fItemHeight / 2});
	EXPECT_EQ(Line(), "hello");
	EXPECT_TRUE(NoPopupShows());

	// F10 in the window: its first menu, first item chosen; Down to
	// "Ask...", Enter; the alert, answered by a click on its first button.
	X("xdotool mousemove 300 200");
	X("xdotool key F10");
	ASSERT_FALSE(WaitForPopup().empty());
	X("xdotool key Down Return");
	std::istringstream button(Line());
	std::string kind;
	int index = -1;
	Point first;
	button >> kind >> index >> first.x >> first.y;
	ASSERT_EQ(kind, "alert-button");
	ASSERT_EQ(index, 0);
	EXPECT_EQ(Line().rfind("alert-button 1 ", 0), 0u);
	X("xdotool search --sync --onlyvisible --name '^Question$'");
	Click(first);
	EXPECT_EQ(Line(), "alert 0");

	// Into the submenu and back out: the menu keeps the keyboard. Up then
	// passes the separator to "Ask..."; Enter on the alert takes the
	// default button, the rightmost.
	Click(fTitles["Test"]);
	ASSERT_FALSE(WaitForPopup().empty());
	X("xdotool key Down Down Down Right");
	X("xdotool search --sync --onlyvisible --name '^menu$' | sed -n 2p | grep -q .");
	X("xdotool key Left Up Return");
	EXPECT_EQ(Line().rfind("alert-button 0 ", 0), 0u);
	std::istringstream second(Line());
	Point right;
	second >> kind >> index >> right.x >> right.y;
	X("xdotool search --sync --onlyvisible --name '^Question$'");
	X("xdotool mousemove " + Text(right) + " key Return");
	EXPECT_EQ(Line(), "alert 1");

	// The submenu's item, by keys; a shortcut; a click outside closing the
	// other menu.
	Click(fTitles["Test"]);
	ASSERT_FALSE(WaitForPopup().empty());
	X("xdotool key Down Down Down Right Return");
	EXPECT_EQ(Line(), "deep");
	X("xdotool mousemove 300 200 key ctrl+h");
	EXPECT_EQ(Line(), "hello");
	Click(fTitles["Other"]);
	ASSERT_FALSE(WaitForPopup().empty());
	X("xdotool mousemove 900 700 click 1");
	EXPECT_TRUE(NoPopupShows());

	// Pressed on the title, released over an item: that item.
	Point title = fTitles["Test"];
	X("xdotool mousemove " + Text(title) + " mousedown 1");
	popup = WaitForPopup();
	ASSERT_FALSE(popup.empty());
	origin = PopupOrigin(popup);
	X("xdotool mousemove " + std::to_string(origin.x + 30) + " "
		+ std::to_string(origin.y + 1 + fItemHeight / 2) + " sleep 0.2 mouseup 1");
	EXPECT_EQ(Line(), "hello");

	X("xdotool mousemove 300 200 key F10");
	ASSERT_FALSE(WaitForPopup().empty());
	X("xdotool key Up Return");
	EXPECT_EQ(Line(), "quit");
	EXPECT_EQ(fDemo.Wait(10000), 0);
}


TEST_F(ControlsEndToEndTest, AMenuClosesWhenAnotherProgramTakesTheFocus)
{
	// As a window the grab does not cover (a Wayland one under XWayland)
	// takes the keyboard: another client sets the focus to its window.
	Display* other = XOpenDisplay(fX.Display().c_str());
	ASSERT_NE(other, nullptr);
	Window window = XCreateSimpleWindow(other, DefaultRootWindow(other), 600, 500, 100, 100,
		0, 0, 0);
	XSelectInput(other, window, StructureNotifyMask);
	XMapWindow(other, window);
	XEvent event;
	XWindowEvent(other, window, StructureNotifyMask, &event);
	while (event.type != MapNotify)
		XWindowEvent(other, window, StructureNotifyMask, &event);

	for (const char* title : {"Test", "Other"}) {
		SCOPED_TRACE(title);
		// The focus follows the pointer (into the program's window), then
		// its menu takes the grab.
		XSetInputFocus(other, PointerRoot, RevertToPointerRoot, CurrentTime);
		XSync(other, False);
		Click(fTitles[title]);
		ASSERT_FALSE(WaitForPopup().empty());
		XSetInputFocus(other, window, RevertToParent, CurrentTime);
		XSync(other, False);
		EXPECT_TRUE(NoPopupShows());
	}
	XCloseDisplay(other);

	// The program still answers its menu afterwards.
	Click(fTitles["Test"]);
	std::string popup = WaitForPopup();
	ASSERT_FALSE(popup.empty());
	Point origin = PopupOrigin(popup);
	Click(Point{origin.x + 30, origin.y + 1 + fItemHeight / 2});
	EXPECT_EQ(Line(), "hello");
}


TEST_F(ControlsEndToEndTest, AnAlertWaitingWhenTheDisplayGoesLetsTheProgramEnd)
{
	X("xdotool mousemove 300 200 key F10 Down Return");
	EXPECT_EQ(Line().rfind("alert-button 0 ", 0), 0u);
	EXPECT_EQ(Line().rfind("alert-button 1 ", 0), 0u);
	X("xdotool search --sync --onlyvisible --name '^Question$'");
	fX.Stop();
	EXPECT_EQ(Line(), "alert -1");
	EXPECT_EQ(fDemo.Wait(10000), 0);
}
