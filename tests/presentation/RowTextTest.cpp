// The text line other programs get for a row: its columns as it shows them
// in its views, tab-separated, with the name and the type's characters
// escaped so that no byte breaks the line.

#include <AttributeItem.h>
#include <RowText.h>
#include <TypeConstants.h>

#include <string>

#include <gtest/gtest.h>

namespace {

// The count comes from Length(), so a zero byte inside the line would be kept and fail the
// comparison instead of quietly ending the string.
std::string
Text(const BString& string)
{
	return std::string(string.String(), static_cast<size_t>(string.Length()));
}

}	// namespace


TEST(RowTextTest, ALineShowsEachColumnAsTheRowDoesInItsViews)
{
	// The explicit lengths keep zero bytes that a plain literal would end at; here the sixth byte
	// is the terminator, counted in the size column and dumped as 00.
	const std::string hello("hello\0", 6);
	// The last two of the six bytes are one UTF-8 character: the filtered view shows a dot for
	// either byte, as for tab and newline, and the C string view an octal escape for either.
	const std::string mixed("a\tb\n\xc3\xa9", 6);
	// Two little-endian int32 values, 42 and 7; the typed view prints the first and only hints at
	// the second.
	const std::string number("\x2a\x00\x00\x00\x07\x00\x00\x00", 8);
	struct Case {
		const char* label;
		std::string name;
		// Read from the high byte down, 0x410a0942 is A, newline, tab, B, so the two middle bytes
		// must come out as escapes or they would split the line.
		uint32 type;
		std::string data;
		AttribReadError read;
		DataView dataView;
		TypeView typeView;
		const char* line;
	} cases[] = {
		{"typed string", "comment", B_STRING_TYPE, hello, ReadNoError, DataViewDefault,
			TypeViewDefault, "comment\tstring\t6\thello\n"},
		{"hex dump, type in hex", "comment", B_STRING_TYPE, hello, ReadNoError, DataViewHex,
			TypeViewHex, "comment\t43535452\t6\t68 65 6C 6C 6F 00 \n"},
		{"filtered string, type as characters", "mixed", B_RAW_TYPE, mixed, ReadNoError,
			DataViewString, TypeViewString, "mixed\tRAWT\t6\ta.b...\n"},
		{"C string", "mixed", B_RAW_TYPE, mixed, ReadNoError, DataViewCString,
			TypeViewDefault, "mixed\traw data\t6\ta\\tb\\n\\303\\251\n"},
		{"typed int32 with more values", "count", B_INT32_TYPE, number, ReadNoError,
			DataViewDefault, TypeViewDefault, "count\tint32\t8\t42 <more>\n"},
		{"a name that needs escapes", "tab\there\nnew 50%\xff", B_INT32_TYPE, number.substr(0, 4),
			ReadNoError, DataViewDefault, TypeViewDefault,
			"tab\\there\\nnew 50%%\\377\tint32\t4\t42\n"},
		{"type characters that would break the line", "odd", 0x410a0942, "xy", ReadNoError,
			DataViewDefault, TypeViewString, "odd\tA\\n\\tB\t2\tUnknown type\n"},
		{"unreadable data", "lost", B_INT32_TYPE, "", ReadDataError, DataViewDefault,
			TypeViewDefault, "lost\tint32\t-\tReading error\n"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.label);
		Attribute record(c.name.c_str(), c.type, static_cast<uint32>(c.data.size()),
			c.data.empty() ? nullptr : reinterpret_cast<const uint8*>(c.data.data()), c.read);
		AttributeItem row(&record, static_cast<AttributeError>(c.read), LittleEndian,
			c.dataView, c.typeView);
		EXPECT_EQ(Text(RowText::Line(row)), c.line);
	}
}


TEST(RowTextTest, TheLineFollowsTheRowsViewAfterAChange)
{
	// Little-endian, these bytes are 0x04030201, which is 67305985 in decimal; the hex view shows
	// them in stored order instead.
	const std::string bytes("\x01\x02\x03\x04", 4);
	Attribute record("value", B_INT32_TYPE, 4, reinterpret_cast<const uint8*>(bytes.data()),
		ReadNoError);
	AttributeItem row(&record, AttrNoError, LittleEndian, DataViewDefault, TypeViewDefault);
	EXPECT_EQ(Text(RowText::Line(row)), "value\tint32\t4\t67305985\n");
	ASSERT_TRUE(row.SetDataViewStyle(DataViewHex));
	ASSERT_TRUE(row.SetTypeViewStyle(TypeViewHex));
	EXPECT_EQ(Text(RowText::Line(row)), "value\t4C4F4E47\t4\t01 02 03 04 \n");
}
