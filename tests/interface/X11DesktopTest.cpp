// The program's windows under a real window manager (openbox on a virtual
// X server): what the manager makes of their types, flags and transients,
// where an alert goes, the startup notification and activation.

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

// After gtest, which has a type named as Xlib's None macro.
#include <X11/Xlib.h>

#include "StartupListener.h"
#include "Subprocess.h"
#include "Wait.h"
#include "Watchdog.h"
#include "XvfbServer.h"

using namespace kestrine_test;

namespace {

std::string
DemoPath()
{
	const char* build = std::getenv("KESTRINE_BUILD_DIR");
	return std::string(build != nullptr ? build : ".") + "/tests/interface/kestrine_desktop_demo";
}


std::string
Trim(std::string text)
{
	while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
		text.pop_back();
	return text;
}


bool
Has(const std::string& text, const std::string& part)
{
	return text.find(part) != std::string::npos;
}




class X11DesktopTest : public testing::Test {
protected:
	void SetUp() override
	{
		if (!HaveXTools()
			|| std::system("command -v openbox >/dev/null && command -v xprop >/dev/null") != 0)
			GTEST_SKIP() << "Xvfb, xdotool, openbox or xprop missing";
		ASSERT_EQ(fX.Start(), B_OK);
		ASSERT_EQ(fManager.Start({"openbox", "--sm-disable"}, {"DISPLAY=" + fX.Display()}), B_OK);
		ASSERT_EQ(fX.Run("for i in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK"
			" | grep -q window && exit 0; sleep 0.1; done; exit 1"), 0);
	}

	void StartDemo(const std::vector<std::string>& options,
		const std::string& startupId = "")
	{
		std::vector<std::string> argv = {DemoPath()};
		argv.insert(argv.end(), options.begin(), options.end());
		std::vector<std::string> environment = {"DISPLAY=" + fX.Display(),
			"KESTRINE_DISPLAY_BACKEND=x11"};
		if (!startupId.empty())
			environment.push_back("DESKTOP_STARTUP_ID=" + startupId);
		fDemo = std::make_unique<Subprocess>();
		ASSERT_EQ(fDemo->Start(argv, environment), B_OK);
		std::string line;
		ASSERT_TRUE(fDemo->ReadLine(&line));
		ASSERT_EQ(line, "ready");
	}

	// The window of that title once the manager manages it (it has set
	// the allowed actions), as a decimal id.
	std::string ManagedWindow(const std::string& title)
	{
		// xdotool's name search also reports windows without a name. (The
		// command runs in single quotes.)
		std::string window;
		EXPECT_EQ(fX.Run("for i in $(seq 100); do for w in $(xdotool search --name \"^" + title
			+ "$\"); do xprop -id $w WM_NAME | grep -qF \"= \\\"" + title + "\\\"\" && echo $w"
			" && exit 0; done; sleep 0.1; done; exit 1", &window, 20), 0) << title;
		window = Trim(window);
		if (window.empty())
			return window;
		// A window mapped while the manager was still starting may have
		// slipped past it: map it again.
		EXPECT_EQ(fX.Run("for i in $(seq 10); do for j in $(seq 20); do"
			" xprop -id " + window + " _NET_WM_ALLOWED_ACTIONS | grep -q = && exit 0;"
			" sleep 0.1; done; xdotool windowunmap --sync " + window + ";"
			" xdotool windowmap --sync " + window + "; done; exit 1"), 0) << title;
		return window;
	}

	// The functions the window asks for in its Motif hints.
	long MotifFunctions(const std::string& window)
	{
		std::string value = Property(window, "_MOTIF_WM_HINTS");
		size_t comma = value.find(", ");
		return comma == std::string::npos ? -1 : std::strtol(value.c_str() + comma + 2, nullptr, 0);
	}

	std::string Property(const std::string& window, const char* name)
	{
		std::string value;
		fX.Run("xprop -id " + window + " " + name, &value);
		return Trim(value);
	}

	unsigned long TransientFor(const std::string& window)
	{
		std::string value = Property(window, "WM_TRANSIENT_FOR");
		size_t hash = value.find("# ");
		return hash == std::string::npos ? 0 : std::strtoul(value.c_str() + hash + 2, nullptr, 0);
	}

	// x, y, width, height of the window's content on the root.
	std::vector<int> Geometry(const std::string& window)
	{
		std::string info;
		fX.Run("xwininfo -id " + window, &info);
		std::vector<int> values;
		for (const char* label : {"Absolute upper-left X:", "Absolute upper-left Y:", "Width:",
				"Height:"}) {
			size_t at = info.find(label);
			values.push_back(at == std::string::npos ? -1
				: std::atoi(info.c_str() + at + std::string(label).size()));
		}
		return values;
	}

	Watchdog fWatchdog{std::chrono::seconds(150)};
	XvfbServer fX;
	Subprocess fManager;
	std::unique_ptr<Subprocess> fDemo;
};

}	// namespace


TEST_F(X11DesktopTest, FlagsAndLooksReachTheWindowManager)
{
	StartDemo({});
	std::string plain = ManagedWindow("Desk plain");
	std::string main = ManagedWindow("Desk main");
	std::string floating = ManagedWindow("Desk floating");
	ASSERT_FALSE(plain.empty() || main.empty() || floating.empty());

	// Motif functions: resize 2, move 4, minimize 8, maximize 16, close 32.
	// Openbox leaves its buttons as they are whatever the Motif hints say
	// (other managers follow them), so its allowed actions show the type
	// and the size limits only.
	struct Case {
		std::string window;
		const char* type;
		long functions;
	} cases[] = {
		{plain, "_NET_WM_WINDOW_TYPE_NORMAL", 2 | 4 | 8 | 16 | 32},
		{main, "_NET_WM_WINDOW_TYPE_NORMAL", 2 | 4 | 8 | 32},
		{floating, "_NET_WM_WINDOW_TYPE_UTILITY", 2 | 4 | 32},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.window);
		EXPECT_TRUE(Has(Property(c.window, "_NET_WM_WINDOW_TYPE"), c.type));
		EXPECT_EQ(MotifFunctions(c.window), c.functions);
		std::string actions = Property(c.window, "_NET_WM_ALLOWED_ACTIONS");
		EXPECT_TRUE(Has(actions, "_NET_WM_ACTION_RESIZE")) << actions;
		EXPECT_TRUE(Has(actions, "_NET_WM_ACTION_CLOSE")) << actions;

		EXPECT_EQ(Property(c.window, "_NET_WM_PID"),
			"_NET_WM_PID(CARDINAL) = " + std::to_string(fDemo->Pid()));
		EXPECT_TRUE(Has(Property(c.window, "WM_CLIENT_MACHINE"), "WM_CLIENT_MACHINE(STRING) = \""));
		// Three sizes, the first 16 by 16.
		EXPECT_TRUE(Has(Property(c.window, "_NET_WM_ICON"), "Icon (16 x 16)"));
	}
	// The floating look stays above the program's windows: transient for
	// its group, the root standing for it.
	std::string root;
	ASSERT_EQ(fX.Run("xwininfo -root | sed -n \"s/.*Window id: \\(0x[0-9a-f]*\\).*/\\1/p\"", &root),
		0);
	EXPECT_EQ(TransientFor(floating), std::strtoul(Trim(root).c_str(), nullptr, 0));
	EXPECT_EQ(TransientFor(plain), 0u);
	EXPECT_EQ(TransientFor(main), 0u);
}


TEST_F(X11DesktopTest, AnAlertIsADialogOverItsWindowWithACloseBoxOnlyWhenItAnswersOne)
{
	struct Case {
		std::vector<std::string> options;
		bool closes;
	} cases[] = {
		{{"--alert"}, false},
		{{"--alert", "--escape"}, true},
		{{"--alert", "--alert-buttons", "1"}, true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.options.back());
		StartDemo(c.options);
		// Asked once the manager has placed the main window: asked at the
		// start, while the manager might still be taking the window in (or
		// the test mapping it again), the alert was at times centred over a
		// place the window then left.
		std::string main = ManagedWindow("Desk main");
		ASSERT_FALSE(main.empty());
		ASSERT_EQ(fX.Run("xdotool windowactivate --sync " + main + " && xdotool key question"), 0);
		std::string alert = ManagedWindow("Desk alert");
		ASSERT_FALSE(alert.empty());

		EXPECT_TRUE(Has(Property(alert, "_NET_WM_WINDOW_TYPE"), "_NET_WM_WINDOW_TYPE_DIALOG"));
		EXPECT_EQ(TransientFor(alert), std::strtoul(main.c_str(), nullptr, 10));
		// Move, and close only where Esc has an answer.
		EXPECT_EQ(MotifFunctions(alert), c.closes ? 4 | 32 : 4);
		// An alert does not resize: the manager offers neither resizing
		// nor maximising.
		std::string actions = Property(alert, "_NET_WM_ALLOWED_ACTIONS");
		EXPECT_FALSE(Has(actions, "_NET_WM_ACTION_RESIZE")) << actions;
		EXPECT_FALSE(Has(actions, "_NET_WM_ACTION_MAXIMIZE_VERT")) << actions;

		// Where the manager has put it by the time it settles: the move
		// and the map may reach the manager in either order.
		std::vector<int> over;
		std::vector<int> box;
		kestrine_test::WaitUntil([&] {
			over = Geometry(main);
			box = Geometry(alert);
			return std::abs(box[0] + box[2] / 2.0 - (over[0] + over[2] / 2.0)) <= 2
				&& std::abs(box[1] + box[3] / 2.0 - (over[1] + over[3] / 2.0)) <= 2;
		}, std::chrono::seconds(10));
		EXPECT_NEAR(box[0] + box[2] / 2.0, over[0] + over[2] / 2.0, 2);
		EXPECT_NEAR(box[1] + box[3] / 2.0, over[1] + over[3] / 2.0, 2);

	}
}


TEST_F(X11DesktopTest, TheFirstWindowCompletesTheStartAndActivationUsesTheUsersTime)
{
	StartupListener listener(fX.Display());
	ASSERT_TRUE(listener.IsOpen());
	const std::string id = "kestrine-test-" + std::to_string(getpid()) + "_TIME4242";
	StartDemo({}, id);
	// Once managed, the windows have been mapped (which may take a second
	// map when the manager was still starting).
	std::string main = ManagedWindow("Desk main");
	std::string plain = ManagedWindow("Desk plain");
	ASSERT_FALSE(main.empty() || plain.empty());
	EXPECT_EQ(listener.NextMessage(std::chrono::seconds(10)), "remove: ID=\"" + id + "\"");
	EXPECT_EQ(Property(main, "_NET_STARTUP_ID"), "_NET_STARTUP_ID(UTF8_STRING) = \"" + id + "\"");

	// A key in the main window asks for "Desk plain" with that key's time:
	// the manager's focus-stealing prevention lets it through.
	ASSERT_EQ(fX.Run("xdotool windowactivate --sync " + main + " && xdotool key a"), 0);
	std::string line;
	ASSERT_TRUE(fDemo->ReadLine(&line));
	EXPECT_EQ(line, "typed a");
	ASSERT_TRUE(fDemo->ReadLine(&line));
	EXPECT_EQ(line, "activated");
	char hex[32];
	std::snprintf(hex, sizeof(hex), "0x%lx", std::strtoul(plain.c_str(), nullptr, 10));
	EXPECT_EQ(fX.Run(std::string("for i in $(seq 50); do xprop -root _NET_ACTIVE_WINDOW"
		" | grep -q \"") + hex + "$\" && exit 0; sleep 0.1; done; exit 1"), 0);
}


TEST_F(X11DesktopTest, DeadKeysAndComposeSequencesTypeTheirCharacters)
{
	StartDemo({});
	std::string main = ManagedWindow("Desk main");
	ASSERT_FALSE(main.empty());
	ASSERT_EQ(fX.Run("xdotool windowactivate --sync " + main
		+ " && xdotool key dead_acute e && xdotool key Multi_key o quotedbl && xdotool key x"), 0);
	std::vector<std::string> typed;
	std::string line;
	while (typed.size() < 3 && fDemo->ReadLine(&line))
		typed.push_back(line);
	EXPECT_EQ(typed, (std::vector<std::string>{"typed \xc3\xa9", "typed \xc3\xb6", "typed x"}));
}
