// The real binary on a virtual X server: windows at the cascade frames,
// "Close all" ending the program, a second start handing its paths (or,
// without paths, the open panel) to the first, the panel's close ending a
// program without windows, and the about box's "Web site" starting the
// text/html handler (a stub xdg-open on PATH that records its arguments).

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "AboutSettings.h"
#include "Pixmap.h"
#include "Subprocess.h"
#include "Wait.h"
#include "Watchdog.h"
#include "XvfbProgramTest.h"
#include "XvfbServer.h"

using namespace kestrine_test;
using namespace std::chrono_literals;

namespace {

std::vector<std::string>
Words(const std::string& text)
{
	std::vector<std::string> words;
	std::stringstream in(text);
	for (std::string word; in >> word;)
		words.push_back(word);
	return words;
}


struct Geometry {
	int x = -1;
	int y = -1;
	int width = -1;
	int height = -1;
	bool operator==(const Geometry& other) const = default;
};


void
PrintTo(const Geometry& g, std::ostream* out)
{
	*out << g.width << "x" << g.height << "+" << g.x << "+" << g.y;
}


class AppEndToEndTest : public XvfbProgramTest {
protected:
	// Under the temporary directory, where the stub handler may run.
	AppEndToEndTest() : XvfbProgramTest("", "") {}

	void SetUp() override
	{
		XvfbProgramTest::SetUp();
		if (IsSkipped() || HasFatalFailure())
			return;
		fHandlerLog = fRoot / "xdg-open.log";
		std::ofstream(BinDirectory() / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" >> '"
			<< fHandlerLog.string() << "'\n";
		chmod((BinDirectory() / "xdg-open").c_str(), 0755);
	}

	Geometry GeometryOf(const std::string& window)
	{
		std::string out;
		fX.Run("xdotool getwindowgeometry --shell " + window, &out);
		Geometry g;
		for (const std::string& line : Words(out)) {
			size_t equals = line.find('=');
			if (equals == std::string::npos)
				continue;
			std::string key = line.substr(0, equals);
			int value = std::atoi(line.c_str() + equals + 1);
			if (key == "X")
				g.x = value;
			else if (key == "Y")
				g.y = value;
			else if (key == "WIDTH")
				g.width = value;
			else if (key == "HEIGHT")
				g.height = value;
		}
		return g;
	}

	// Clicks the leftmost button along an alert's bottom edge: found in a
	// screenshot as the first dark frame pixel in a row a little above the
	// lowest dark row (the buttons' bottom frames).
	int ClickLeftmostButton(const std::string& window)
	{
		std::string shot = (fRoot / "alert.ppm").string();
		kserver::FrameBuffer image;
		if (fX.Run("import -depth 8 -window " + window + " ppm:" + shot) != 0
			|| ReadPpm(shot, &image) != B_OK)
			return -1;
		auto dark = [&](int32 x, int32 y) {
			uint32 pixel = image.PixelAt(x, y);
			return ((pixel >> 16) & 255) + ((pixel >> 8) & 255) + (pixel & 255) < 3 * 110;
		};
		int32 bottom = image.Height() - 1;
		auto rowIsDark = [&](int32 y) {
			for (int32 x = 0; x < image.Width(); x++) {
				if (dark(x, y))
					return true;
			}
			return false;
		};
		while (bottom > 0 && !rowIsDark(bottom))
			bottom--;
		int32 row = bottom - 8;
		if (row < 0)
			return -1;
		for (int32 x = 0; x < image.Width(); x++) {
			if (dark(x, row)) {
				return fX.Run("xdotool mousemove --window " + window + " " + std::to_string(x + 6)
					+ " " + std::to_string(row) + " click 1");
			}
		}
		return -1;
	}

	std::vector<std::string> HandlerRuns() const
	{
		std::ifstream in(fHandlerLog);
		std::vector<std::string> lines;
		for (std::string line; std::getline(in, line);)
			lines.push_back(line);
		return lines;
	}

	std::filesystem::path fHandlerLog;
};


}	// namespace


TEST_F(AppEndToEndTest, WindowsStandAtTheCascadeFramesAndCloseAllEndsTheProgram)
{
	std::vector<std::string> paths;
	for (int i = 0; i < 11; i++)
		paths.push_back(Node("cascade" + std::to_string(i)));
	Subprocess program;
	ASSERT_EQ(Start(program, paths), B_OK);

	std::vector<std::string> windows;
	for (const std::string& path : paths) {
		windows.push_back(WaitForWindow("Attributes of " + path));
		ASSERT_FALSE(windows.back().empty()) << path;
	}
	for (int i = 0; i < 11; i++) {
		int offset = 20 * (i % 10);
		// A frame of (30, 30, 430, 230) covers 401 x 201 pixels.
		EXPECT_EQ(GeometryOf(windows[i]), (Geometry{30 + offset, 30 + offset, 401, 201}))
			<< "window " << i;
	}
	// Launched with nodes: no open panel.
	EXPECT_TRUE(Windows("Open node").empty());

	ASSERT_EQ(Type(windows[4], "ctrl+q"), 0);
	EXPECT_EQ(program.Wait(15000), 0);
}


TEST_F(AppEndToEndTest, ASecondStartHandsItsPathsOrThePanelToTheFirst)
{
	std::string first = Node("first");
	std::string second = Node("second");
	Subprocess program;
	ASSERT_EQ(Start(program, {first}), B_OK);
	ASSERT_FALSE(WaitForWindow("Attributes of " + first).empty());

	{
		Subprocess again;
		ASSERT_EQ(Start(again, {second}), B_OK);
		EXPECT_EQ(again.Wait(10000), 0);
	}
	std::string secondWindow = WaitForWindow("Attributes of " + second);
	ASSERT_FALSE(secondWindow.empty());
	EXPECT_EQ(GeometryOf(secondWindow), (Geometry{50, 50, 401, 201}));

	// An open node gets no second window.
	{
		Subprocess again;
		ASSERT_EQ(Start(again, {first}), B_OK);
		EXPECT_EQ(again.Wait(10000), 0);
	}
	// Requests are handled in order: once a later one's window is up, the
	// one for the open node is done with.
	std::string barrier = Node("barrier");
	{
		Subprocess again;
		ASSERT_EQ(Start(again, {barrier}), B_OK);
		EXPECT_EQ(again.Wait(10000), 0);
	}
	ASSERT_FALSE(WaitForWindow("Attributes of " + barrier).empty());
	EXPECT_EQ(Windows("Attributes of " + first).size(), 1u);

	// Without paths: the running program's open panel comes up.
	ASSERT_TRUE(Windows("Open node").empty());
	{
		Subprocess again;
		ASSERT_EQ(Start(again, {}), B_OK);
		EXPECT_EQ(again.Wait(10000), 0);
	}
	EXPECT_FALSE(WaitForWindow("Open node").empty());

	// Every start but the first ended: one program holds all the windows.
	Type(secondWindow, "ctrl+q");
	EXPECT_EQ(program.Wait(15000), 0);
}


TEST_F(AppEndToEndTest, WithoutPathsThePanelShowsAndClosingItEndsTheProgram)
{
	Subprocess program;
	ASSERT_EQ(Start(program, {}), B_OK);
	std::string panel = WaitForWindow("Open node");
	ASSERT_FALSE(panel.empty());

	ASSERT_EQ(Type(panel, "Escape"), 0);
	EXPECT_EQ(program.Wait(15000), 0);
}


TEST_F(AppEndToEndTest, TheAboutBoxWebSiteButtonStartsTheHandlerWithTheAddress)
{
	std::string node = Node("about");
	Subprocess program;
	ASSERT_EQ(Start(program, {node}), B_OK);
	std::string window = WaitForWindow("Attributes of " + node);
	ASSERT_FALSE(window.empty());

	// F10 opens the Node menu; "About..." is its last item.
	ASSERT_EQ(Type(window, "F10 Down Down Down Return"), 0);
	std::string about = WaitForWindow("Brackwen");
	ASSERT_FALSE(about.empty());
	EXPECT_TRUE(HandlerRuns().empty());

	// "Web site" is the left one of the two buttons.
	ASSERT_EQ(ClickLeftmostButton(about), 0);
	EXPECT_TRUE(WaitUntil([&] { return HandlerRuns().size() >= 2; }));
	EXPECT_EQ(HandlerRuns(), (std::vector<std::string>{"1", kWebSiteUrl}));
	EXPECT_TRUE(WaitUntil([&] { return Windows("Brackwen").empty(); }));

	Type(window, "ctrl+q");
	EXPECT_EQ(program.Wait(15000), 0);
}
