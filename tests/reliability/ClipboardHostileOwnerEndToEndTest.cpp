// The real binary while another program takes the clipboard again every
// 700 ms and never answers: every change has to be probed, and no probe is
// ever answered. Closing a window and a second start's window take what
// they take without it, not the probes' deadlines times the changes.

#include <SupportDefs.h>

#include "Wait.h"
#include "X11Owners.h"
#include "XvfbProgramTest.h"

using namespace kestrine_test;
using namespace std::chrono_literals;
using namespace reliability_test;
using kestrine_test::Subprocess;

namespace {

class ClipboardHostileOwnerEndToEndTest : public XvfbProgramTest {};

// Far below what the changes would cost if each held the application up
// for its 2 s deadline, and above a slow start on a busy machine.
constexpr bigtime_t kPrompt = 6000000;

}	// namespace


TEST_F(ClipboardHostileOwnerEndToEndTest, WindowsCloseAndOpenPromptlyWhileAnOwnerReclaimsAndNeverAnswers)
{
	IgnoreXErrors();
	std::string first = Node("first");
	std::string second = Node("second");
	std::string third = Node("third");
	SilentReclaimer owner;
	ASSERT_EQ(owner.Start(fX.Display(), 700ms), B_OK);

	Subprocess program;
	ASSERT_EQ(Start(program, {first, second}), B_OK);
	std::string window = WaitForWindow(TitleOf(second), 20s);
	ASSERT_FALSE(window.empty());
	// Enough changes that probing each on the application thread would
	// have fallen seconds behind.
	int claims = owner.Claims();
	ASSERT_TRUE(WaitUntil([&] { return owner.Claims() >= claims + 8; }, 20s));

	bigtime_t start = system_time();
	ASSERT_EQ(Type(window, "ctrl+w"), 0);
	EXPECT_TRUE(WaitUntil([&] { return Windows(TitleOf(second)).empty(); }, 20s));
	EXPECT_LT(system_time() - start, kPrompt) << "closing a window waited for the clipboard";

	start = system_time();
	Subprocess again;
	ASSERT_EQ(Start(again, {third}), B_OK);
	EXPECT_EQ(again.Wait(20000), 0);
	EXPECT_FALSE(WaitForWindow(TitleOf(third), 20s).empty());
	EXPECT_LT(system_time() - start, kPrompt) << "a second start waited for the clipboard";

	ASSERT_EQ(Type(WaitForWindow(TitleOf(first)), "ctrl+q"), 0);
	EXPECT_EQ(program.Wait(15000), 0);
}
