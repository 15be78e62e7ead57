/*
 * Checks the static type queries of AttributeItem, first against a table of expected answers for
 * the catalogued type codes, then against codes outside it. Both tests take a code through the
 * same calls: its text in the different view styles, whether it is known and handled, and the size
 * of one value with the flag for a fixed size. A catalogued code gets a readable name in the
 * default style, while another code falls back to its own bytes as characters. No AttributeItem is
 * built, so a case needs nothing but the code.
 */
#include <AttributeItem.h>
#include <TypeConstants.h>

#include <gtest/gtest.h>

namespace {

struct CatalogEntry {
	uint32 code;
	// The code's bytes from the highest down: 0x4C4F4E47, B_INT32_TYPE, reads L, O, N, G. The hex
	// field spells the same bytes as eight upper-case digits without a prefix.
	const char* fourChars;
	const char* hex;
	const char* name;
	// Known and handled are separate answers: the BMessage code has a name but is not handled, and
	// rows like it expect size 0 and no fixed size.
	bool handled;
	// Given as plain numbers, not sizeof, so the expectation does not shift with the host: a
	// pointer or size_t takes 4 bytes and a time_t 8. Strings and MIME types have 1 and raw data
	// 0, none of them fixed.
	uint32 size;
	bool fixed;
};

// The whole catalogue as the program must know it.
const CatalogEntry kCatalog[] = {
	{B_ANY_TYPE, "ANYT", "414E5954", "any", false, 0, false},
	{B_BOOL_TYPE, "BOOL", "424F4F4C", "bool", true, 1, true},
	{B_CHAR_TYPE, "CHAR", "43484152", "char", true, 1, true},
	{B_COLOR_8_BIT_TYPE, "CLRB", "434C5242", "8-bit bitmap", false, 0, false},
	{B_DOUBLE_TYPE, "DBLE", "44424C45", "double", true, 8, true},
	{B_FLOAT_TYPE, "FLOT", "464C4F54", "float", true, 4, true},
	{B_GRAYSCALE_8_BIT_TYPE, "GRYB", "47525942", "grayscale bitmap", false, 0, false},
	{B_INT64_TYPE, "LLNG", "4C4C4E47", "int64", true, 8, true},
	{B_INT32_TYPE, "LONG", "4C4F4E47", "int32", true, 4, true},
	{B_INT16_TYPE, "SHRT", "53485254", "int16", true, 2, true},
	{B_INT8_TYPE, "BYTE", "42595445", "int8", true, 1, true},
	{B_MESSAGE_TYPE, "MSGG", "4D534747", "BMessage", false, 0, false},
	{B_MESSENGER_TYPE, "MSNG", "4D534E47", "BMessenger", false, 0, false},
	{B_MIME_TYPE, "MIME", "4D494D45", "MIME", true, 1, false},
	{B_MONOCHROME_1_BIT_TYPE, "MNOB", "4D4E4F42", "1-bit bitmap", false, 0, false},
	{B_OBJECT_TYPE, "OPTR", "4F505452", "object pointer", true, 4, true},
	{B_OFF_T_TYPE, "OFFT", "4F464654", "off_t", true, 8, true},
	{B_PATTERN_TYPE, "PATN", "5041544E", "pattern", false, 0, false},
	{B_POINTER_TYPE, "PNTR", "504E5452", "pointer", true, 4, true},
	{B_POINT_TYPE, "BPNT", "42504E54", "BPoint", true, 8, true},
	{B_RAW_TYPE, "RAWT", "52415754", "raw data", true, 0, false},
	{B_RECT_TYPE, "RECT", "52454354", "BRect", true, 16, true},
	{B_REF_TYPE, "RREF", "52524546", "entry_ref", false, 0, false},
	{B_RGB_32_BIT_TYPE, "RGBB", "52474242", "truecolor bitmap", false, 0, false},
	{B_RGB_COLOR_TYPE, "RGBC", "52474243", "rgb_color", true, 4, true},
	{B_SIZE_T_TYPE, "SIZT", "53495A54", "size_t", true, 4, true},
	{B_SSIZE_T_TYPE, "SSZT", "53535A54", "ssize_t", true, 4, true},
	{B_STRING_TYPE, "CSTR", "43535452", "string", true, 1, false},
	{B_TIME_TYPE, "TIME", "54494D45", "time_t", true, 8, true},
	{B_UINT64_TYPE, "ULLG", "554C4C47", "uint64", true, 8, true},
	{B_UINT32_TYPE, "ULNG", "554C4E47", "uint32", true, 4, true},
	{B_UINT16_TYPE, "USHT", "55534854", "uint16", true, 2, true},
	{B_UINT8_TYPE, "UBYT", "55425954", "uint8", true, 1, true},
	{B_MEDIA_PARAMETER_TYPE, "BMCT", "424D4354", "Media Kit parameter", false, 0, false},
	{B_MEDIA_PARAMETER_WEB_TYPE, "BMCW", "424D4357", "Media Kit parameter web", false, 0,
		false},
	{B_MEDIA_PARAMETER_GROUP_TYPE, "BMCG", "424D4347", "Media Kit parameter group", false, 0,
		false},
};

}	// namespace


TEST(TypeCatalogTest, EveryCatalogueCodeInEveryStyle)
{
	for (const CatalogEntry& entry : kCatalog) {
		SCOPED_TRACE(entry.fourChars);
		EXPECT_EQ(AttributeItem::GetTypeString(entry.code, TypeViewDefault), entry.name);
		EXPECT_EQ(AttributeItem::GetTypeString(entry.code, TypeViewHex), entry.hex);
		EXPECT_EQ(AttributeItem::GetTypeString(entry.code, TypeViewString), entry.fourChars);
		EXPECT_EQ(AttributeItem::GetTypeAsString(entry.code), entry.fourChars);
		// Any style beyond the last names the type as the default style does.
		EXPECT_EQ(AttributeItem::GetTypeString(entry.code, static_cast<TypeView>(7)),
			entry.name);

		EXPECT_TRUE(AttributeItem::IsTypeKnown(entry.code));
		EXPECT_EQ(AttributeItem::IsTypeHandled(entry.code), entry.handled);

		// Starts as the opposite of the expected answer, so a call that leaves the flag untouched
		// fails.
		bool fixed = !entry.fixed;
		EXPECT_EQ(AttributeItem::GetTypeSize(entry.code, &fixed), entry.size);
		EXPECT_EQ(fixed, entry.fixed);
		// The flag is optional: a caller that wants just the size may pass nullptr.
		EXPECT_EQ(AttributeItem::GetTypeSize(entry.code, nullptr), entry.size);
	}
}


TEST(TypeCatalogTest, CodesOutsideTheCatalogueShowTheirBytesUnchanged)
{
	struct Case {
		uint32 code;
		std::string text;	// the bytes, up to the first zero one
		// Only this style tells some codes apart: 0 and 0x00414243 both give empty text, because
		// their first byte is zero, yet their hex differs.
		const char* hex;
	} cases[] = {
		{0, "", "00000000"},
		{0x12345678, "\x12\x34\x56\x78", "12345678"},
		{0x41420043, "AB", "41420043"},	// a zero byte ends the text
		{0x00414243, "", "00414243"},
		{0x4142430A, "ABC\n", "4142430A"},
		{0xFFFE7F80, "\xFF\xFE\x7F\x80", "FFFE7F80"},
		{B_STRING_LIST_TYPE, "STRL", "5354524C"},	// a platform code the catalogue lacks
		{B_ASCII_TYPE, "TEXT", "54455854"},
		{0x414E5955, "ANYU", "414E5955"},	// one off a known code
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.hex);
		// Going through c_str() ends the expected text at the first zero byte, the same rule the
		// code's own text follows: 0x41420043 gives AB and drops the final C.
		BString expected(c.text.c_str());
		EXPECT_EQ(AttributeItem::GetTypeAsString(c.code), expected);
		EXPECT_EQ(AttributeItem::GetTypeString(c.code, TypeViewDefault), expected);
		EXPECT_EQ(AttributeItem::GetTypeString(c.code, TypeViewString), expected);
		EXPECT_EQ(AttributeItem::GetTypeString(c.code, static_cast<TypeView>(7)), expected);
		EXPECT_EQ(AttributeItem::GetTypeString(c.code, TypeViewHex), c.hex);

		EXPECT_FALSE(AttributeItem::IsTypeKnown(c.code));
		EXPECT_FALSE(AttributeItem::IsTypeHandled(c.code));
		// Starts as true so that the call has to clear it. Size 0 without a fixed size is also the
		// answer for raw data, so only IsTypeKnown and IsTypeHandled above tell the two apart.
		bool fixed = true;
		EXPECT_EQ(AttributeItem::GetTypeSize(c.code, &fixed), 0u);
		EXPECT_FALSE(fixed);
	}
}
