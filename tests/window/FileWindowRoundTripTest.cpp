// Cut then Paste into the same window gives the node back byte for byte,
// for every type the catalogue knows at several lengths, message-typed
// bytes of another program's format, B_ANY_TYPE and a value near the
// largest a node takes; and an attribute whose clipboard item cannot be
// built whole is neither copied nor removed.

#include <Clipboard.h>
#include <MenuItem.h>
#include <Message.h>
#include <TypeConstants.h>

#include <FileWindow.h>

#include "WindowTestFixture.h"

using namespace window_test;

namespace {

constexpr int32 kEditMenu = 1;
constexpr int32 kSelectAllItem = 5;

const uint32 kCatalogTypes[] = {
	B_ANY_TYPE, B_BOOL_TYPE, B_CHAR_TYPE, B_COLOR_8_BIT_TYPE, B_DOUBLE_TYPE, B_FLOAT_TYPE,
	B_GRAYSCALE_8_BIT_TYPE, B_INT64_TYPE, B_INT32_TYPE, B_INT16_TYPE, B_INT8_TYPE,
	B_MESSAGE_TYPE, B_MESSENGER_TYPE, B_MIME_TYPE, B_MONOCHROME_1_BIT_TYPE, B_OBJECT_TYPE,
	B_OFF_T_TYPE, B_PATTERN_TYPE, B_POINTER_TYPE, B_POINT_TYPE, B_RAW_TYPE, B_RECT_TYPE,
	B_REF_TYPE, B_RGB_32_BIT_TYPE, B_RGB_COLOR_TYPE, B_SIZE_T_TYPE, B_SSIZE_T_TYPE,
	B_STRING_TYPE, B_TIME_TYPE, B_UINT64_TYPE, B_UINT32_TYPE, B_UINT16_TYPE, B_UINT8_TYPE,
	B_MEDIA_PARAMETER_TYPE, B_MEDIA_PARAMETER_WEB_TYPE, B_MEDIA_PARAMETER_GROUP_TYPE,
};

const size_t kLengths[] = {0, 1, 3, 4, 8, 33};


// Bytes that differ from attribute to attribute and from byte to byte.
std::string
Bytes(size_t length, uint32 seed)
{
	std::string bytes(length, '\0');
	for (size_t i = 0; i < length; i++) {
		seed = seed * 1103515245u + 12345u;
		bytes[i] = static_cast<char>(seed >> 16);
	}
	return bytes;
}


std::string
TypeName(uint32 type)
{
	std::string name;
	for (int shift = 24; shift >= 0; shift -= 8)
		name += static_cast<char>(type >> shift);
	return name;
}


// A flattened message of this program nested levels deep.
std::string
NestedMessage(int levels)
{
	BMessage message('BTTM');
	message.AddInt32("bottom", 1);
	for (int i = 1; i < levels; i++) {
		BMessage outer('LEVL');
		outer.AddMessage("m", &message);
		message = outer;
	}
	std::vector<uint8> bytes;
	message.Flatten(&bytes);
	return std::string(bytes.begin(), bytes.end());
}


class FileWindowRoundTripTest : public WindowTest {
protected:
	static void CutAll(OpenWindow& window)
	{
		window.Choose(kEditMenu, kSelectAllItem);
		window.Settle();
		window.Shortcut('x');
		window.Settle();
	}
};

}	// namespace


TEST_F(FileWindowRoundTripTest, CutThenPasteGivesEveryAttributeBackByteForByte)
{
	std::string path = fDir.MakeFile("node");
	uint32 seed = 1;
	for (uint32 type : kCatalogTypes) {
		for (size_t length : kLengths) {
			std::string name = TypeName(type) + "-" + std::to_string(length);
			ASSERT_TRUE(SetTyped(path, name, type, Bytes(length, seed++))) << name;
		}
	}
	std::string foreign("HMF1\x00\x01\x02\x03 another program's message \xff\x80", 36);
	ASSERT_TRUE(SetTyped(path, "foreign message", B_MESSAGE_TYPE, foreign));
	ASSERT_TRUE(SetTyped(path, "own message", B_MESSAGE_TYPE, NestedMessage(3)));
	ASSERT_TRUE(SetTyped(path, "60 KiB", B_RAW_TYPE, Bytes(60 * 1024, seed++)));
	const std::map<std::string, Typed> before = TypedAttrs(path);
	ASSERT_EQ(before.size(), std::size(kCatalogTypes) * std::size(kLengths) + 3);

	OpenWindow window(path);
	const int32 rows = window.RowCount();
	ASSERT_EQ(static_cast<size_t>(rows), before.size());
	CutAll(window);
	EXPECT_TRUE(VisibleAlerts().empty()) << "every attribute travels";
	EXPECT_TRUE(TypedAttrs(path).empty());

	window->pasteItem->SetEnabled(true);
	window.Shortcut('v');
	window.Settle();
	EXPECT_TRUE(VisibleAlerts().empty()) << "nothing asked, nothing failed";
	EXPECT_EQ(TypedAttrs(path), before);
	EXPECT_EQ(window.RowCount(), rows);
}


// A message-typed value that is this program's own message nested as deep
// as a message may be cannot go inside the clipboard's message whole: it
// is not copied, and Cut leaves it on the node, selected, with the warning.
TEST_F(FileWindowRoundTripTest, AnAttributeThatCannotTravelWholeStaysOnTheNode)
{
	std::string path = fDir.MakeFile("node");
	ASSERT_TRUE(SetTyped(path, "deep", B_MESSAGE_TYPE, NestedMessage(31)));
	ASSERT_TRUE(SetTyped(path, "plain", B_INT32_TYPE, Int32Bytes(4)));
	const std::map<std::string, Typed> before = TypedAttrs(path);
	OpenWindow window(path);

	window.Choose(kEditMenu, kSelectAllItem);
	window.Shortcut('x');
	AlertSeen seen;
	ASSERT_TRUE(Answer("CopyAttribSkip", 0, &seen));
	EXPECT_EQ(seen.text,
		"Some of the selected attributes couldn't be copied due to some read error.");
	window.Settle();
	EXPECT_EQ(TypedAttrs(path), (std::map<std::string, Typed>{{"deep", before.at("deep")}}));
	EXPECT_EQ(window.Rows(), std::vector<std::string>{"deep"});
	EXPECT_EQ(window.Selection(), std::vector<int32>{0});

	ASSERT_TRUE(be_clipboard->Lock());
	BMessage item;
	EXPECT_EQ(be_clipboard->Data()->FindMessage(AttributeClipboardType, 0, &item), B_OK);
	EXPECT_STREQ(item.GetString("name", ""), "plain");
	EXPECT_NE(be_clipboard->Data()->FindMessage(AttributeClipboardType, 1, &item), B_OK);
	be_clipboard->Unlock();
}
