// The real binary on a Wayland desktop: under a headless sway through
// XWayland, with input from a virtual keyboard and pointer, screenshots
// from grim and the Wayland clipboard through wl-copy and wl-paste. The
// virtual keyboard's keymap has F10 where F1 is on a US keyboard, so every
// F10 here reaches the program by its key value only.

#include <algorithm>
#include <string>
#include <vector>

#include <TypeConstants.h>

#include <gtest/gtest.h>

#include "Pixmap.h"
#include "SwayProgramTest.h"
#include "Wait.h"
#include "XvfbProgramTest.h"

// Last: Xlib's macros clash with names in the headers above.
#include "StartupListener.h"

using namespace kestrine_test;

namespace {

const char* const kPrivateType = "application/x-kestrine-attribute";

// Where the menu bar's "Edit" is, in the window at scale 1.
const int kEditX = 67;
const int kEditY = 9;
// Its items.
const int kCut = 0;
const int kPaste = 2;


class WaylandEndToEndTest : public SwayProgramTest {
protected:
	// A node with three string attributes, alpha, beta and gamma.
	std::string NodeWithAttributes(const std::string& name)
	{
		std::string path = Node(name);
		EXPECT_TRUE(SetTypedAttribute(path, "alpha", B_STRING_TYPE, std::string("one\0", 4)));
		EXPECT_TRUE(SetTypedAttribute(path, "beta", B_STRING_TYPE, std::string("two\0", 4)));
		EXPECT_TRUE(SetTypedAttribute(path, "gamma", B_STRING_TYPE, std::string("three\0", 6)));
		return path;
	}

	// Starts the program on path and waits until its window is shown and
	// has the focus.
	bool Open(Subprocess& program, const std::string& path, SwayView* view,
		const std::vector<std::string>& environment = {})
	{
		return Start(program, {path}, environment) == B_OK && WaitForView(TitleOf(path), view)
			&& WaitUntil([&] { return IsFocused(TitleOf(path)); });
	}

	// The one window of the program that appeared after before was taken.
	std::string NewWindow(const std::vector<std::string>& before)
	{
		std::string found;
		WaitUntil([&] {
			std::vector<std::string> now = ProgramWindowIds();
			std::vector<std::string> added;
			for (const std::string& id : now) {
				if (std::find(before.begin(), before.end(), id) == before.end())
					added.push_back(id);
			}
			if (added.size() != 1)
				return false;
			found = added[0];
			return true;
		});
		return found;
	}

	// The Edit menu of the window at view as it shows now: opened by a click,
	// read, closed by Escape.
	bool EditMenuImage(const SwayView& view, kserver::FrameBuffer* image)
	{
		std::vector<std::string> before = ProgramWindowIds();
		if (!Click(view.x + kEditX, view.y + kEditY))
			return false;
		std::string popup = NewWindow(before);
		bool read = !popup.empty() && XWindowImage(popup, image) == B_OK;
		return Key("Escape") && WaitUntil([&] { return ProgramWindowIds() == before; }) && read;
	}
};


class ScaledOutputTest : public SwayProgramTest {
protected:
	ScaledOutputTest() : SwayProgramTest(2) {}
};


// Whether the Edit menu's item at index shows enabled: its label is drawn
// dark; a disabled one is grey. The items are 20 pixels high at scale 1.
bool
ItemShownEnabled(const kserver::FrameBuffer& menu, int index)
{
	for (int32_t y = 20 * index + 2; y < 20 * index + 18 && y < menu.Height(); y++) {
		for (int32_t x = 4; x < menu.Width() / 2; x++) {
			uint32_t pixel = menu.PixelAt(x, y);
			if (((pixel >> 16) & 0xff) < 0x50 && ((pixel >> 8) & 0xff) < 0x50
					&& (pixel & 0xff) < 0x50)
				return true;
		}
	}
	return false;
}


// Each pixel as a 2x2 block, as the compositor shows an X window on an
// output of scale 2.
kserver::FrameBuffer
Doubled(const kserver::FrameBuffer& image)
{
	kserver::FrameBuffer doubled(image.Width() * 2, image.Height() * 2);
	for (int32_t y = 0; y < doubled.Height(); y++) {
		for (int32_t x = 0; x < doubled.Width(); x++)
			doubled.Row(y)[x] = image.PixelAt(x / 2, y / 2);
	}
	return doubled;
}

}	// namespace


TEST_F(WaylandEndToEndTest, TheWindowDrawsAndItsMenusOpenByF10AndByAClick)
{
	std::string node = NodeWithAttributes("drawn");
	Subprocess program;
	SwayView view;
	ASSERT_TRUE(Open(program, node, &view));

	// What the compositor shows is what the program drew.
	kserver::FrameBuffer drawn;
	ASSERT_TRUE(WaitUntil([&] {
		kserver::FrameBuffer shown;
		return WindowImage(TitleOf(node), &drawn) == B_OK
			&& Screenshot(view.x, view.y, view.width, view.height, &shown) == B_OK
			&& drawn.Width() == view.width && CountDifferentPixels(shown, drawn) == 0;
	}));
	const uint32_t middle = drawn.PixelAt(drawn.Width() / 2, drawn.Height() / 2);
	int64 background = 0;
	for (int32_t y = 0; y < drawn.Height(); y++) {
		for (int32_t x = 0; x < drawn.Width(); x++)
			background += drawn.PixelAt(x, y) == middle;
	}
	EXPECT_LT(background, static_cast<int64>(drawn.Width()) * drawn.Height());

	const size_t windows = MappedProgramWindows();
	ASSERT_TRUE(Key("F10"));
	EXPECT_TRUE(WaitUntil([&] { return MappedProgramWindows() == windows + 1; }));
	ASSERT_TRUE(Key("Escape"));
	EXPECT_TRUE(WaitUntil([&] { return MappedProgramWindows() == windows; }));
	// XWayland had the virtual keyboard's keymap: F10 came on the key where
	// F1 is (evdev 59, X key code 67), never on F10's own.
	std::string keymap;
	ASSERT_EQ(Run("xmodmap -pke", &keymap), 0);
	EXPECT_NE(keymap.find("keycode  67 = F10"), std::string::npos) << keymap;
	EXPECT_EQ(keymap.find("keycode  76 = F10"), std::string::npos) << keymap;

	ASSERT_TRUE(Click(view.x + kEditX, view.y + kEditY));
	EXPECT_TRUE(WaitUntil([&] { return MappedProgramWindows() == windows + 1; }));
	ASSERT_TRUE(Key("Escape"));
	EXPECT_TRUE(WaitUntil([&] { return MappedProgramWindows() == windows; }));
}


TEST_F(WaylandEndToEndTest, AClickIntoANativeWindowClosesAnOpenMenu)
{
	// The native window fills the workspace under the program's floating one.
	SwayView native;
	ASSERT_TRUE(OpenNativeWindow(&native));
	std::string node = NodeWithAttributes("menus");
	Subprocess program;
	SwayView view;
	ASSERT_TRUE(Open(program, node, &view));
	const int outsideX = native.x + 5;
	const int outsideY = native.y + native.height - 5;
	ASSERT_TRUE(outsideY < view.y || outsideX < view.x);
	const size_t windows = MappedProgramWindows();

	// Opened by key (the keyboard grab) and by a click (the pointer grab
	// too): each closes when the click goes to the native window.
	for (bool byKey : {true, false}) {
		SCOPED_TRACE(byKey ? "opened by F10" : "opened by a click");
		ASSERT_TRUE(byKey ? Key("F10") : Click(view.x + kEditX, view.y + kEditY));
		ASSERT_TRUE(WaitUntil([&] { return MappedProgramWindows() == windows + 1; }));
		ASSERT_TRUE(Click(outsideX, outsideY));
		EXPECT_TRUE(WaitUntil([&] { return MappedProgramWindows() == windows; }));
		EXPECT_TRUE(WaitUntil([&] { return IsFocused("Native"); }));
		// Esc now goes to the window the user went to.
		NativeTyped();
		ASSERT_TRUE(Key("Escape"));
		EXPECT_EQ(NativeTyped(), " Escape");

		// The program's window works as before once it has the focus back.
		ASSERT_TRUE(Click(view.x + view.width / 2, view.y + view.height - 20));
		ASSERT_TRUE(WaitUntil([&] { return IsFocused(TitleOf(node)); }));
		EXPECT_TRUE(Settle());
	}
}


TEST_F(WaylandEndToEndTest, TheClipboardCrossesToWaylandClientsBothWays)
{
	std::string source = NodeWithAttributes("source");
	std::string target = Node("target");
	Subprocess program;
	SwayView view;
	ASSERT_TRUE(Open(program, source, &view));

	// A new window has the keyboard in its list: arrows select without a
	// click.
	ASSERT_TRUE(Keys({"Down", "Down", "ctrl+c"}));
	std::string types;
	ASSERT_TRUE(WaitUntil([&] {
		return Run("wl-paste --list-types", &types) == 0
			&& types.find(kPrivateType) != std::string::npos;
	})) << types;
	std::string text;
	ASSERT_EQ(Run("wl-paste --no-newline", &text), 0);
	EXPECT_NE(text.find("beta"), std::string::npos) << text;
	EXPECT_EQ(text.find("alpha"), std::string::npos) << text;
	EXPECT_EQ(text.find("gamma"), std::string::npos) << text;
	std::string saved = (fRoot / "copied").string();
	ASSERT_EQ(Run(std::string("wl-paste --no-newline --type ") + kPrivateType + " > " + saved), 0);
	std::string data;
	ASSERT_EQ(Run("cat " + saved, &data), 0);
	EXPECT_NE(data.find("beta"), std::string::npos);

	// A second start opens the target in the running program.
	Subprocess second;
	SwayView targetView;
	ASSERT_TRUE(Open(second, target, &targetView));
	EXPECT_EQ(second.Wait(20000), 0);
	// Paste is on for the program's own clipboard; Cut is off, with
	// nothing selected.
	auto pasteShown = [&](bool on) {
		return WaitUntil([&] {
			kserver::FrameBuffer menu;
			return EditMenuImage(targetView, &menu) && ItemShownEnabled(menu, kPaste) == on
				&& !ItemShownEnabled(menu, kCut);
		});
	};
	EXPECT_TRUE(pasteShown(true));

	// Text from a Wayland client: Paste is off, and Ctrl+V does nothing.
	ASSERT_EQ(Run("printf 'plain words' | wl-copy >/dev/null 2>&1"), 0);
	EXPECT_TRUE(pasteShown(false));
	ASSERT_TRUE(Key("ctrl+v"));
	ASSERT_TRUE(Settle());
	EXPECT_TRUE(TypedAttributes(target).empty());

	// The private type from a Wayland client pastes.
	ASSERT_EQ(Run(std::string("wl-copy --type ") + kPrivateType + " < " + saved
		+ " >/dev/null 2>&1"), 0);
	EXPECT_TRUE(pasteShown(true));
	ASSERT_TRUE(Key("ctrl+v"));
	EXPECT_TRUE(WaitUntil([&] { return TypedAttributes(target).count("beta") == 1; }));
	EXPECT_EQ(TypedAttributes(target), (std::map<std::string, TypedValue>{
		{"beta", TypedValue{B_STRING_TYPE, std::string("two\0", 4)}}}));
	std::string listed;
	ASSERT_EQ(Run("getfattr --absolute-names -d -m - " + target, &listed), 0);
	EXPECT_NE(listed.find("user.haiku.beta"), std::string::npos) << listed;
}


TEST_F(WaylandEndToEndTest, ASecondStartBringsTheWindowUp)
{
	SwayView native;
	ASSERT_TRUE(OpenNativeWindow(&native));
	std::string node = NodeWithAttributes("raised");
	Subprocess program;
	SwayView view;
	ASSERT_TRUE(Open(program, node, &view));
	ASSERT_TRUE(Click(native.x + 5, native.y + native.height - 5));
	ASSERT_TRUE(WaitUntil([&] { return IsFocused("Native"); }));

	// Started by a Wayland launcher: its activation token is the start's
	// identifier, which the running instance completes once the window is
	// up, as a launcher sees on the display.
	StartupListener launcher(XDisplay());
	ASSERT_TRUE(launcher.IsOpen());
	Subprocess second;
	ASSERT_EQ(Start(second, {node}, {"DESKTOP_STARTUP_ID=",
		"XDG_ACTIVATION_TOKEN=kestrine-test-token_TIME42"}), B_OK);
	EXPECT_EQ(second.Wait(20000), 0);
	EXPECT_TRUE(WaitUntil([&] { return IsFocused(TitleOf(node)); }));
	EXPECT_EQ(launcher.NextMessage(std::chrono::seconds(20)),
		"remove: ID=\"kestrine-test-token_TIME42\"");
	std::vector<SwayView> views = Views();
	EXPECT_EQ(std::count_if(views.begin(), views.end(),
		[&](const SwayView& v) { return v.title == TitleOf(node); }), 1);
}


TEST_F(ScaledOutputTest, TheWindowRedrawsAtTwiceTheDetailWhenTheDesktopSaysSo)
{
	std::string node = Node("scaled");
	ASSERT_TRUE(SetTypedAttribute(node, "beta", B_STRING_TYPE, std::string("two\0", 4)));

	// How the window looks drawn at scale 2 from the start.
	kserver::FrameBuffer reference;
	{
		Subprocess program;
		SwayView view;
		ASSERT_EQ(Start(program, {node}, {"KESTRINE_SCALE=2"}), B_OK);
		ASSERT_TRUE(WaitForView(TitleOf(node), &view));
		ASSERT_TRUE(WaitUntil([&] { return IsFocused(TitleOf(node)); }));
		ASSERT_TRUE(WaitUntil([&] {
			return WindowImage(TitleOf(node), &reference) == B_OK
				&& reference.Width() == view.width;
		}));
		ASSERT_TRUE(Key("ctrl+q"));
		ASSERT_EQ(program.Wait(20000), 0);
	}

	Subprocess program;
	SwayView view;
	ASSERT_EQ(Start(program, {node}), B_OK);
	ASSERT_TRUE(WaitForView(TitleOf(node), &view));
	EXPECT_EQ(view.width * 2, reference.Width());
	// The compositor doubles every pixel of the X window: 1x detail.
	kserver::FrameBuffer drawn;
	EXPECT_TRUE(WaitUntil([&] {
		kserver::FrameBuffer shown;
		return WindowImage(TitleOf(node), &drawn) == B_OK && drawn.Width() == view.width
			&& Screenshot(view.x, view.y, view.width, view.height, &shown) == B_OK
			&& shown.Width() == 2 * view.width && CountDifferentPixels(shown, Doubled(drawn)) == 0;
	}));

	// The desktop says 2x while the program runs: drawn anew at twice the
	// detail, as a start at scale 2 draws.
	ASSERT_EQ(Run("echo Xft.dpi: 192 | xrdb -merge"), 0);
	SwayView scaled;
	EXPECT_TRUE(WaitUntil([&] {
		kserver::FrameBuffer now;
		return WaitForView(TitleOf(node), &scaled) && scaled.width == reference.Width()
			&& WindowImage(TitleOf(node), &now) == B_OK
			&& CountDifferentPixels(now, reference) == 0;
	}));
	EXPECT_TRUE(WaitUntil([&] {
		kserver::FrameBuffer shown;
		return Screenshot(scaled.x, scaled.y, scaled.width, scaled.height, &shown) == B_OK
			&& CountDifferentPixels(shown, Doubled(reference)) == 0;
	}));
}
