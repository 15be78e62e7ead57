// Copy with the real binary gives text programs the copied rows: xclip
// reads one line per row, as the rows show them, under every text target,
// beside the attribute items; and still after the program has quit, from
// what it left serving the clipboard.

#include <algorithm>
#include <sstream>

#include <TypeConstants.h>

#include "Wait.h"
#include "XvfbProgramTest.h"

using namespace kestrine_test;
using namespace std::chrono_literals;

namespace {

class ClipboardTextEndToEndTest : public XvfbProgramTest {
protected:
	// What xclip reads from the clipboard under target; empty if it fails.
	std::string Read(const std::string& target)
	{
		std::string out;
		if (fX.Run("xclip -o -selection clipboard -t \"" + target + "\"", &out, 10) != 0)
			return "";
		return out;
	}

	static std::vector<std::string> Lines(const std::string& text)
	{
		std::vector<std::string> lines;
		std::stringstream stream(text);
		for (std::string line; std::getline(stream, line);)
			lines.push_back(line);
		std::sort(lines.begin(), lines.end());
		return lines;
	}
};

}	// namespace


TEST_F(ClipboardTextEndToEndTest, CopyGivesTextProgramsTheRowsAsTheyShowThem)
{
	std::string node = Node("copied");
	const int32 answer = 42;
	ASSERT_TRUE(SetTypedAttribute(node, "comment", B_STRING_TYPE, std::string("hello\0", 6)));
	ASSERT_TRUE(SetTypedAttribute(node, "count", B_INT32_TYPE,
		std::string(reinterpret_cast<const char*>(&answer), 4)));
	ASSERT_TRUE(SetTypedAttribute(node, "tab\there", B_RAW_TYPE, "\x01\xff"));
	const std::vector<std::string> expected = Lines(
		"comment\tstring\t6\thello\n"
		"count\tint32\t4\t42\n"
		"tab\\there\traw data\t2\t01 FF \n");

	{
		Subprocess program;
		ASSERT_EQ(Start(program, {node}), B_OK);
		std::string window = WaitForWindow(TitleOf(node), 20s);
		ASSERT_FALSE(window.empty());
		ASSERT_EQ(SelectAll(window), 0);
		ASSERT_EQ(Type(window, "ctrl+c"), 0);
		ASSERT_TRUE(ClipboardOffersAttributes());

		std::string text;
		EXPECT_TRUE(WaitUntil([&] {
			text = Read("UTF8_STRING");
			return !text.empty();
		}, 20s));
		EXPECT_EQ(Lines(text), expected);
		EXPECT_EQ(text.back(), '\n');
		for (const char* target : {"STRING", "TEXT", "text/plain;charset=utf-8"})
			EXPECT_EQ(Read(target), text) << target;

		ASSERT_EQ(Type(window, "ctrl+q"), 0);
		EXPECT_EQ(program.Wait(20000), 0);
	}

	// No clipboard manager runs: what the program owned is still served,
	// the text with it.
	EXPECT_EQ(Lines(Read("UTF8_STRING")), expected);
	EXPECT_TRUE(ClipboardOffersAttributes());
}
