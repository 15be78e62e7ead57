// The X server going away under the real binary: with windows idle, and
// with a paste waiting on its question whether to replace an attribute.
// The program ends on its own with status 0, and no attribute changes
// that the user did not ask for.

#include <thread>

#include <TypeConstants.h>

#include "Wait.h"
#include "XvfbProgramTest.h"

using namespace kestrine_test;
using namespace std::chrono_literals;
using kestrine_test::Subprocess;

namespace {

class DisplayLossTest : public XvfbProgramTest {};

}	// namespace


TEST_F(DisplayLossTest, TheProgramEndsCleanlyWhenTheDisplayGoes)
{
	std::string first = Node("first");
	std::string second = Node("second");
	ASSERT_TRUE(SetTypedAttribute(first, "count", B_INT32_TYPE, std::string("\x07\0\0\0", 4)));
	ASSERT_TRUE(SetTypedAttribute(second, "label", B_STRING_TYPE, std::string("hi\0", 3)));
	const auto firstBefore = TypedAttributes(first);
	const auto secondBefore = TypedAttributes(second);

	Subprocess program;
	ASSERT_EQ(Start(program, {first, second}), B_OK);
	ASSERT_FALSE(WaitForWindow(TitleOf(first)).empty());
	ASSERT_FALSE(WaitForWindow(TitleOf(second)).empty());

	fX.Stop();
	EXPECT_EQ(program.Wait(15000), 0) << "the program did not end cleanly on its own";
	EXPECT_EQ(TypedAttributes(first), firstBefore);
	EXPECT_EQ(TypedAttributes(second), secondBefore);
}


TEST_F(DisplayLossTest, AQuestionNobodyCanAnswerReplacesNothing)
{
	std::string from = Node("from");
	std::string to = Node("to");
	const TypedValue newer{B_STRING_TYPE, std::string("newer\0", 6)};
	const TypedValue older{B_STRING_TYPE, std::string("older\0", 6)};
	const TypedValue extra{B_INT32_TYPE, std::string("\x2a\0\0\0", 4)};
	ASSERT_TRUE(SetTypedAttribute(from, "same", newer.type, newer.data));
	ASSERT_TRUE(SetTypedAttribute(from, "extra", extra.type, extra.data));
	ASSERT_TRUE(SetTypedAttribute(to, "same", older.type, older.data));
	const auto fromBefore = TypedAttributes(from);

	Subprocess program;
	ASSERT_EQ(Start(program, {from, to}), B_OK);
	std::string source = WaitForWindow(TitleOf(from));
	std::string target = WaitForWindow(TitleOf(to));
	ASSERT_FALSE(source.empty());
	ASSERT_FALSE(target.empty());
	ASSERT_EQ(SelectAll(source), 0);
	ASSERT_EQ(Type(source, "ctrl+c"), 0);
	ASSERT_TRUE(ClipboardOffersAttributes());

	// Paste stops at the question about "same"; then the display goes.
	// Our own commit reaches the application's probe at once; the barrier
	// lets the window catch up with it.
	ASSERT_TRUE(Settle(target));
	ASSERT_EQ(Type(target, "ctrl+v"), 0);
	ASSERT_FALSE(WaitForWindow("PasteExists").empty()) << "Paste never asked";
	fX.Stop();
	EXPECT_EQ(program.Wait(15000), 0) << "the program did not end cleanly on its own";

	// Unanswered is not "Continue": "same" keeps its value, while "extra",
	// which needed no question, was pasted as the user asked.
	EXPECT_EQ(TypedAttributes(to),
		(std::map<std::string, TypedValue>{{"same", older}, {"extra", extra}}));
	EXPECT_EQ(TypedAttributes(from), fromBefore);
}
