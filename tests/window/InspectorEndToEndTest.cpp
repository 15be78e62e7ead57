// The inspector with the real binary on a virtual X server: Enter on the
// selected row opens it, and after Ctrl+C there another program reads the
// whole value as UTF-8 text.

#include <TypeConstants.h>

#include "Wait.h"
#include "XvfbProgramTest.h"

using namespace kestrine_test;
using namespace std::chrono_literals;

namespace {

class InspectorEndToEndTest : public XvfbProgramTest {};

}	// namespace


TEST_F(InspectorEndToEndTest, EnterOpensTheInspectorAndCtrlCCopiesTheValue)
{
	std::string node = Node("report");
	const std::string value = "https://example.org/Grüße/日本語\nzweite Zeile";
	ASSERT_TRUE(SetTypedAttribute(node, "comment", B_STRING_TYPE, value + '\0'));

	Subprocess program;
	ASSERT_EQ(Start(program, {node}), B_OK);
	std::string window = WaitForWindow(TitleOf(node), 20s);
	ASSERT_FALSE(window.empty());

	// The first row takes the focus with Down; Enter invokes it.
	ASSERT_EQ(Type(window, "Down Return"), 0);
	std::string inspector = WaitForWindow("comment of " + node, 20s);
	ASSERT_FALSE(inspector.empty());

	ASSERT_EQ(Type(inspector, "ctrl+c"), 0);
	std::string copied;
	EXPECT_TRUE(WaitUntil([&] {
		return fX.Run("xclip -o -selection clipboard -t UTF8_STRING 2>/dev/null", &copied, 5)
			== 0 && copied == value;
	}, 20s)) << "the clipboard gave: " << copied;

	ASSERT_EQ(Type(inspector, "Escape"), 0);
	EXPECT_TRUE(WaitUntil([&] { return Windows("comment of " + node).empty(); }, 20s));
	ASSERT_EQ(Type(window, "ctrl+q"), 0);
	EXPECT_EQ(program.Wait(20000), 0);
}
