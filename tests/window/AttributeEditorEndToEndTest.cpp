// The attribute editor with the real binary on a virtual X server: Ctrl+N,
// a name, Tab, Tab, a value and Return make a string attribute that
// getfattr reads; Ctrl+E on an int32 row with a value that does not parse
// writes nothing, and 42 then Return writes 42.

#include <TypeConstants.h>

#include "Wait.h"
#include "XvfbProgramTest.h"

using namespace kestrine_test;
using namespace std::chrono_literals;

namespace {

class AttributeEditorEndToEndTest : public XvfbProgramTest {
protected:
	// The xattr's value as getfattr prints it in hex ("0x..."), or "".
	std::string Getfattr(const std::string& node, const std::string& xattr)
	{
		std::string out;
		if (fX.Run("getfattr --absolute-names -e hex -n " + xattr + " '" + node
				+ "' 2>/dev/null", &out, 10) != 0)
			return std::string();
		std::string::size_type at = out.find(xattr + "=");
		if (at == std::string::npos)
			return std::string();
		std::string value = out.substr(at + xattr.size() + 1);
		return value.substr(0, value.find('\n'));
	}
};

}	// namespace


TEST_F(AttributeEditorEndToEndTest, NewStringFromTheKeyboardThenAnInt32EditedTo42)
{
	std::string node = Node("notes");
	const int32 seven = 7;
	ASSERT_TRUE(SetTypedAttribute(node, "count", B_INT32_TYPE,
		std::string(reinterpret_cast<const char*>(&seven), sizeof(seven))));

	Subprocess program;
	ASSERT_EQ(Start(program, {node}), B_OK);
	std::string window = WaitForWindow(TitleOf(node), 20s);
	ASSERT_FALSE(window.empty());

	ASSERT_EQ(Type(window, "ctrl+n"), 0);
	std::string editor = WaitForWindow("New attribute", 20s);
	ASSERT_FALSE(editor.empty());
	ASSERT_EQ(Type(editor, "g r e e t i n g Tab Tab h e l l o Return"), 0);
	// The type code ('CSTR', host order), the text and its NUL.
	EXPECT_TRUE(WaitUntil([&] {
		return Getfattr(node, "user.haiku.greeting") == "0x5254534368656c6c6f00";
	}, 20s)) << "getfattr gave: " << Getfattr(node, "user.haiku.greeting");
	EXPECT_TRUE(WaitUntil([&] { return Windows("New attribute").empty(); }, 20s));

	// The int32 row is the first; Down selects it.
	ASSERT_EQ(Type(window, "Down ctrl+e"), 0);
	editor = WaitForWindow("Edit attribute", 20s);
	ASSERT_FALSE(editor.empty());
	ASSERT_EQ(Type(editor, "x y z Return"), 0);
	ASSERT_TRUE(Settle(editor));
	EXPECT_FALSE(Windows("Edit attribute").empty());
	EXPECT_EQ(Getfattr(node, "user.haiku.count"), "0x474e4f4c07000000");

	ASSERT_EQ(Type(editor, "ctrl+a 4 2 Return"), 0);
	EXPECT_TRUE(WaitUntil([&] {
		return Getfattr(node, "user.haiku.count") == "0x474e4f4c2a000000";
	}, 20s)) << "getfattr gave: " << Getfattr(node, "user.haiku.count");
	EXPECT_TRUE(WaitUntil([&] { return Windows("Edit attribute").empty(); }, 20s));

	ASSERT_EQ(Type(window, "ctrl+q"), 0);
	EXPECT_EQ(program.Wait(20000), 0);
}
