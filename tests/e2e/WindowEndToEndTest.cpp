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
#include "Wait.h"
#include "Watchdog.h"
#include "XvfbProgramTest.h"
#include "XvfbServer.h"

using namespace kestrine_test;
using namespace std::chrono_literals;

namespace {

class WindowEndToEndTest : public XvfbProgramTest {
protected:
	WindowEndToEndTest() { fKeyDelayMs = 80; }

	// Delete is the item above Select all (see SelectAll).
	int Delete(const std::string& window)
	{
		return Type(window, "F10 Right Down Down Down Return");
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
};

}	// namespace


TEST_F(WindowEndToEndTest, CopyPasteAndDeleteAsOtherProgramsSeeThem)
{
	std::string from = Node("from");
	std::string to = Node("to");
	const uint32 int32Type = 'LONG';
	const uint32 stringType = 'CSTR';
	ASSERT_TRUE(SetTypedAttribute(from, "count", int32Type, std::string("\x07\0\0\0", 4)));
	ASSERT_TRUE(SetTypedAttribute(from, "label", stringType, std::string("hello\0", 6)));
	// The escaped form of the name "odd%name/x".
	ASSERT_TRUE(SetTypedAttribute(from, "odd%%name%\\x", stringType, std::string("z\0", 2)));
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
	EXPECT_TRUE(WaitUntil([&] {
		std::string targets;
		fX.Run("xclip -selection clipboard -t TARGETS -o", &targets, 5);
		return targets.find("application/x-kestrine-attribute") != std::string::npos;
	})) << "the private target is offered";

	// Paste into the second node: the same typed xattrs, byte for byte.
	ASSERT_EQ(Type(target, "ctrl+v"), 0);
	EXPECT_TRUE(WaitUntil([&] { return Getfattr(to) == original; }));
	EXPECT_EQ(Getfattr(from), original) << "copying leaves the source alone";

	// Text from another program: Paste is off, so nothing happens (had it
	// run, "Nothing to paste." would be up in an alert titled Error). The
	// program hears of the new owner on its X connection before the keys
	// that follow; the barrier lets the window catch up before and after
	// the key.
	ASSERT_EQ(fX.Run("printf plain | xclip -selection clipboard -i > /dev/null 2>&1"), 0);
	EXPECT_TRUE(WaitUntil([&] {
		std::string text;
		fX.Run("xclip -selection clipboard -o", &text, 5);
		return text == "plain";
	}));
	ASSERT_TRUE(Settle(target));
	ASSERT_EQ(Type(target, "ctrl+v"), 0);
	ASSERT_TRUE(Settle(target));
	EXPECT_FALSE(AnyWindowTitled("Error"));
	EXPECT_EQ(Getfattr(to), original);

	// Delete through the Edit menu: getfattr finds nothing left.
	ASSERT_EQ(SelectAll(target), 0);
	ASSERT_EQ(Delete(target), 0);
	EXPECT_TRUE(WaitUntil([&] { return Getfattr(to).empty(); }));
	EXPECT_EQ(Getfattr(from), original);

	ASSERT_EQ(Type(source, "ctrl+q"), 0);
	EXPECT_EQ(program.Wait(15000), 0);
}
