// The file window in the real binary on a virtual X server, checked with
// other programs: attributes copied in one window are offered on the
// desktop clipboard under the private target (xclip lists it), pasted into
// a second node where getfattr finds them in the typed convention, text
// another program copies turns Paste off, and a delete through the Edit
// menu leaves getfattr nothing to show.

#include <sys/xattr.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Subprocess.h"
#include "Watchdog.h"
#include "XvfbServer.h"

using namespace kestrine_test;
using namespace std::chrono_literals;

namespace {

std::string
KestrinePath()
{
	const char* build = std::getenv("KESTRINE_BUILD_DIR");
	return std::string(build != nullptr ? build : ".") + "/src/app/kestrine";
}


bool
Eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s)
{
	auto deadline = std::chrono::steady_clock::now() + limit;
	while (!condition()) {
		if (std::chrono::steady_clock::now() > deadline)
			return false;
		std::this_thread::sleep_for(50ms);
	}
	return true;
}


class WindowEndToEndTest : public testing::Test {
protected:
	void SetUp() override
	{
		if (!HaveXTools() || std::system("command -v xclip getfattr > /dev/null") != 0)
			GTEST_SKIP() << "Xvfb, xdotool, ImageMagick, xclip or getfattr missing";
		ASSERT_EQ(fX.Start(), B_OK);
		std::string pattern = "/dev/shm/kestrine-e2e-window-XXXXXX";
		ASSERT_NE(mkdtemp(pattern.data()), nullptr);
		fRoot = pattern;
		std::filesystem::create_directories(fRoot / "runtime");
		std::filesystem::permissions(fRoot / "runtime", std::filesystem::perms::owner_all);
	}

	void TearDown() override
	{
		// The X server goes first, taking xclip (which serves the
		// clipboard in the background) with it.
		fX.Stop();
		std::error_code ignored;
		if (!fRoot.empty())
			std::filesystem::remove_all(fRoot, ignored);
	}

	std::string Node(const std::string& name)
	{
		std::filesystem::path path = fRoot / name;
		FILE* file = fopen(path.c_str(), "w");
		if (file != nullptr)
			fclose(file);
		return path.string();
	}

	// leaf: the attribute name as the xattr spells it (% and / escaped).
	static bool SetTyped(const std::string& path, const std::string& leaf, uint32 type,
		const std::string& data)
	{
		std::string value(reinterpret_cast<const char*>(&type), sizeof(type));
		value += data;
		return setxattr(path.c_str(), ("user.haiku." + leaf).c_str(), value.data(),
			value.size(), 0) == 0;
	}

	status_t Start(Subprocess& program, const std::vector<std::string>& paths)
	{
		std::vector<std::string> argv{KestrinePath()};
		argv.insert(argv.end(), paths.begin(), paths.end());
		const char* path = std::getenv("PATH");
		return program.Start(argv, {"DISPLAY=" + fX.Display(), "KESTRINE_DISPLAY_BACKEND=x11",
			"XDG_RUNTIME_DIR=" + (fRoot / "runtime").string(),
			"PATH=" + std::string(path != nullptr ? path : "/usr/bin:/bin")});
	}

	// The one mapped window of the program titled title, waiting for it.
	std::string WaitForWindow(const std::string& title, std::chrono::milliseconds limit = 15s)
	{
		std::string found;
		Eventually([&] {
			std::string out;
			fX.Run("for w in $(xdotool search --onlyvisible --classname kestrine); do"
				" echo \"$w $(xdotool getwindowname $w)\"; done", &out, 10);
			std::stringstream lines(out);
			for (std::string line; std::getline(lines, line);) {
				size_t space = line.find(' ');
				if (space != std::string::npos && line.substr(space + 1) == title) {
					found = line.substr(0, space);
					return true;
				}
			}
			return false;
		}, limit);
		return found;
	}

	bool AnyWindowTitled(const std::string& title)
	{
		std::string out;
		fX.Run("xdotool search --onlyvisible --name \"^" + title + "$\"", &out, 10);
		return !out.empty();
	}

	int Type(const std::string& window, const std::string& keys)
	{
		return fX.Run("xdotool windowfocus --sync " + window + " && xdotool key --delay 80 "
			+ keys);
	}

	// The menu bar from the keyboard: F10 opens Node, Right moves to Edit
	// with its first enabled item chosen, and Up from there wraps past
	// Invert selection and Select none (past Paste too, whatever its state).
	int SelectAll(const std::string& window)
	{
		return Type(window, "F10 Right Up Up Up Return");
	}
	int Delete(const std::string& window)
	{
		return Type(window, "F10 Right Up Up Up Up Return");
	}

	// name to hex value of every user.haiku. xattr, as getfattr shows them.
	std::map<std::string, std::string> Getfattr(const std::string& path)
	{
		std::string out;
		std::map<std::string, std::string> values;
		if (fX.Run("getfattr --absolute-names -d -e hex -m ^user.haiku. " + path, &out) != 0)
			return values;
		std::stringstream lines(out);
		for (std::string line; std::getline(lines, line);) {
			size_t equals = line.find('=');
			if (line.rfind("user.haiku.", 0) == 0 && equals != std::string::npos)
				values[line.substr(0, equals)] = line.substr(equals + 1);
		}
		return values;
	}

	Watchdog fWatchdog{std::chrono::seconds(150)};
	XvfbServer fX;
	std::filesystem::path fRoot;
};

}	// namespace


TEST_F(WindowEndToEndTest, CopyPasteAndDeleteAsOtherProgramsSeeThem)
{
	std::string from = Node("from");
	std::string to = Node("to");
	const uint32 int32Type = 'LONG';
	const uint32 stringType = 'CSTR';
	ASSERT_TRUE(SetTyped(from, "count", int32Type, std::string("\x07\0\0\0", 4)));
	ASSERT_TRUE(SetTyped(from, "label", stringType, std::string("hello\0", 6)));
	// The escaped form of the name "odd%name/x".
	ASSERT_TRUE(SetTyped(from, "odd%%name%\\x", stringType, std::string("z\0", 2)));
	std::map<std::string, std::string> original = Getfattr(from);
	ASSERT_EQ(original.size(), 3u);

	Subprocess program;
	ASSERT_EQ(Start(program, {from, to}), B_OK);
	std::string source = WaitForWindow("Attributes of " + from);
	std::string target = WaitForWindow("Attributes of " + to);
	ASSERT_FALSE(source.empty());
	ASSERT_FALSE(target.empty());

	// Copy: the desktop's clipboard now offers the private target.
	ASSERT_EQ(SelectAll(source), 0);
	ASSERT_EQ(Type(source, "ctrl+c"), 0);
	EXPECT_TRUE(Eventually([&] {
		std::string targets;
		fX.Run("xclip -selection clipboard -t TARGETS -o", &targets, 5);
		return targets.find("application/x-kestrine-attribute") != std::string::npos;
	})) << "the private target is offered";

	// Paste into the second node: the same typed xattrs, byte for byte.
	ASSERT_EQ(Type(target, "ctrl+v"), 0);
	EXPECT_TRUE(Eventually([&] { return Getfattr(to) == original; }));
	EXPECT_EQ(Getfattr(from), original) << "copying leaves the source alone";

	// Text from another program: Paste is off, so nothing happens (had it
	// run, "Nothing to paste." would be up in an alert titled Error).
	ASSERT_EQ(fX.Run("printf plain | xclip -selection clipboard -i > /dev/null 2>&1"), 0);
	EXPECT_TRUE(Eventually([&] {
		std::string text;
		fX.Run("xclip -selection clipboard -o", &text, 5);
		return text == "plain";
	}));
	std::this_thread::sleep_for(1500ms);
	ASSERT_EQ(Type(target, "ctrl+v"), 0);
	std::this_thread::sleep_for(1500ms);
	EXPECT_FALSE(AnyWindowTitled("Error"));
	EXPECT_EQ(Getfattr(to), original);

	// Delete through the Edit menu: getfattr finds nothing left.
	ASSERT_EQ(SelectAll(target), 0);
	ASSERT_EQ(Delete(target), 0);
	EXPECT_TRUE(Eventually([&] { return Getfattr(to).empty(); }));
	EXPECT_EQ(Getfattr(from), original);

	ASSERT_EQ(Type(source, "ctrl+q"), 0);
	EXPECT_EQ(program.Wait(15000), 0);
}
