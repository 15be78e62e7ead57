#pragma once

// The fixture of the tests that run the real binary under a Wayland
// compositor: a headless sway with XWayland, started by the fixture as an
// unprivileged user (sway refuses root) in a runtime directory of that
// user's own. The program runs as that user too, through XWayland; the
// test gives input through a virtual keyboard and pointer that stay
// connected (tests/wayland/kestrine-wayland-input), reads sway's tree over
// its IPC, takes screenshots with grim and uses the Wayland clipboard with
// wl-copy and wl-paste.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <FrameBuffer.h>
#include <SupportDefs.h>

#include <gtest/gtest.h>

#include "Subprocess.h"
#include "Watchdog.h"

namespace kestrine_test {

// A window as sway shows it: its content in layout coordinates.
struct SwayView {
	bool focused = false;
	bool urgent = false;
	int x = 0;
	int y = 0;
	int width = 0;
	int height = 0;
	// The Wayland app id, or the X11 class.
	std::string app;
	std::string title;
};

class SwayProgramTest : public testing::Test {
protected:
	// outputScale: the scale of sway's one output, 1024x768 in layout
	// coordinates (scale times as many pixels).
	explicit SwayProgramTest(int outputScale = 1);

	void SetUp() override;
	void TearDown() override;

	// An empty file in the nodes directory, the program's user's; its path.
	std::string Node(const std::string& name);
	// Starts the program as the compositor's user with these paths.
	status_t Start(Subprocess& program, const std::vector<std::string>& paths,
		const std::vector<std::string>& environment = {});
	static std::string TitleOf(const std::string& path) { return "Attributes of " + path; }

	// Runs command through /bin/sh as the test's own user, on the
	// compositor's Wayland display and its XWayland; the exit status, or -1
	// when it could not run or timed out.
	int Run(const std::string& command, std::string* output = nullptr,
		int timeoutSeconds = 20);

	std::vector<SwayView> Views();
	// The one window titled title, waiting for it to be shown.
	bool WaitForView(const std::string& title, SwayView* view,
		std::chrono::milliseconds limit = std::chrono::seconds(20));
	bool IsFocused(const std::string& title);

	// Input: xkb key names with ctrl+, shift+ and alt+; layout coordinates.
	bool Key(const std::string& combo);
	bool Keys(const std::vector<std::string>& combos);
	bool Click(int x, int y);
	bool MoveTo(int x, int y);
	// A native Wayland window ("Native", app id kestrine-native), shown.
	bool OpenNativeWindow(SwayView* view);
	// The keys the native window got since the last call, as xkb names
	// each after a space (" Escape"); "?" when the input client failed.
	std::string NativeTyped();

	// How many windows of the program XWayland maps: its windows and its
	// menus' popups.
	size_t MappedProgramWindows() { return ProgramWindowIds().size(); }
	std::vector<std::string> ProgramWindowIds();
	// A barrier for "nothing happened" checks, as on Xvfb: the focused
	// window's menu bar opens on F10 and closes on Escape.
	bool Settle();

	// The output's pixels of a layout rectangle (output pixels: scale
	// times as many).
	status_t Screenshot(int x, int y, int width, int height, kserver::FrameBuffer* image);
	// The X window's own pixels, as XWayland holds them: the window titled
	// title, or by its id.
	status_t WindowImage(const std::string& title, kserver::FrameBuffer* image);
	status_t XWindowImage(const std::string& id, kserver::FrameBuffer* image);

	// The end of sway's log, for failure messages.
	std::string SwayLog() const;
	const std::string& XDisplay() const { return fXDisplay; }
	int LogicalWidth() const { return 1024; }
	int LogicalHeight() const { return 768; }

	Watchdog fWatchdog{std::chrono::seconds(170), "compositor test"};
	std::filesystem::path fRoot;

private:
	// argv as the compositor's user.
	std::vector<std::string> _AsUser(std::vector<std::string> argv) const;
	std::vector<std::string> _Environment() const;
	status_t _CopyProgram();
	bool _Send(const std::string& command);

	int fScale;
	// The compositor's user; -1 when that is the test's own.
	uid_t fUid = static_cast<uid_t>(-1);
	gid_t fGid = static_cast<gid_t>(-1);
	std::string fProgram;
	std::string fWaylandDisplay;
	std::string fXDisplay;
	std::string fSwaySocket;
	std::string fSwayLog;
	Subprocess fSway;
	Subprocess fInput;
};

}	// namespace kestrine_test
