// The value as text, both ways: every handled type, range limits, bad
// input, several values a line, and plain xattrs as text or hex.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <TypeConstants.h>

#include <ValueText.h>

namespace {

using Form = ValueText::Form;

// Copies the value's memory as it stands, so numbers are expected in the host's byte order. The
// template argument sets the width: Bytes<int16>(1) gives two bytes, where a bare 1 would be an
// int and give four.
template<typename T>
std::string
Bytes(T value)
{
	return std::string(reinterpret_cast<const char*>(&value), sizeof(value));
}


// Peels off the first value and recurses until the one-argument overload ends it. The values are
// joined without padding, so Bytes(1.5f, -2.0f) is the eight bytes of a point, x first.
template<typename T, typename... More>
std::string
Bytes(T value, More... more)
{
	return Bytes(value) + Bytes(more...);
}


struct Case {
	uint32 type;
	// Decides how the same type reads its text: for B_RAW_TYPE, Typed takes hex digits with or
	// without 0x, while Plain takes the characters themselves unless the text starts with 0x.
	Form form;
	// A C string, so a zero byte cannot be passed in directly; the char rows reach it through the
	// escape \0 and the raw rows through hex digits.
	const char* text;
	// Where the bytes hold a zero, std::string gets an explicit length: the ten for "two\nlines"
	// are its nine characters and the NUL that Parse appends.
	std::string bytes;		// what Parse gives; empty with error set
	const char* error;		// nullptr: parses
	// Needed where the input is one of several spellings of a value: " 42 " comes back trimmed,
	// and 16 as an object pointer comes back as 0x00000010.
	const char* printed;	// what Format gives back for bytes (nullptr: text)
};

// Rows with an error pin its exact wording, a phrase without a subject. Hex integers are bit
// patterns of the type's width: for int8, 0xFF is -1, but 0x100 needs a ninth bit and is out of
// range. Empty text depends on the type: an error for int32, a lone NUL for a string, no bytes for
// raw data. With several lines, one newline at the end is ignored, while a blank line in the
// middle is an error that names its line, counted from 1.
const Case kCases[] = {
	// Integers: decimal, hex bit patterns, the limits of each width.
	{B_INT8_TYPE, Form::Typed, "-128", Bytes<int8>(-128), nullptr, nullptr},
	{B_INT8_TYPE, Form::Typed, "127", Bytes<int8>(127), nullptr, nullptr},
	{B_INT8_TYPE, Form::Typed, "128", "", "must be from -128 to 127", nullptr},
	{B_INT8_TYPE, Form::Typed, "-129", "", "must be from -128 to 127", nullptr},
	{B_INT8_TYPE, Form::Typed, "0xFF", Bytes<int8>(-1), nullptr, "-1"},
	{B_INT8_TYPE, Form::Typed, "0x100", "", "must be from -128 to 127", nullptr},
	{B_UINT8_TYPE, Form::Typed, "255", Bytes<uint8>(255), nullptr, nullptr},
	{B_UINT8_TYPE, Form::Typed, "256", "", "must be from 0 to 255", nullptr},
	{B_UINT8_TYPE, Form::Typed, "-1", "", "must be from 0 to 255", nullptr},
	{B_INT16_TYPE, Form::Typed, "-32768", Bytes<int16>(-32768), nullptr, nullptr},
	{B_INT16_TYPE, Form::Typed, "32768", "", "must be from -32768 to 32767", nullptr},
	{B_UINT16_TYPE, Form::Typed, "65535", Bytes<uint16>(65535), nullptr, nullptr},
	{B_UINT16_TYPE, Form::Typed, "65536", "", "must be from 0 to 65535", nullptr},
	{B_INT32_TYPE, Form::Typed, " 42 ", Bytes<int32>(42), nullptr, "42"},
	{B_INT32_TYPE, Form::Typed, "+7", Bytes<int32>(7), nullptr, "7"},
	{B_INT32_TYPE, Form::Typed, "-2147483648", Bytes<int32>(INT32_MIN), nullptr, nullptr},
	{B_INT32_TYPE, Form::Typed, "2147483648", "", "must be from -2147483648 to 2147483647",
		nullptr},
	{B_INT32_TYPE, Form::Typed, "forty-two", "", "is not a whole number", nullptr},
	{B_INT32_TYPE, Form::Typed, "4.2", "", "is not a whole number", nullptr},
	{B_INT32_TYPE, Form::Typed, "0xZZ", "", "is not a hex number", nullptr},
	{B_INT32_TYPE, Form::Typed, "", "", "needs a value", nullptr},
	{B_UINT32_TYPE, Form::Typed, "4294967295", Bytes<uint32>(UINT32_MAX), nullptr, nullptr},
	{B_SSIZE_T_TYPE, Form::Typed, "-1", Bytes<int32>(-1), nullptr, nullptr},
	{B_SIZE_T_TYPE, Form::Typed, "4294967296", "", "must be from 0 to 4294967295", nullptr},
	{B_INT64_TYPE, Form::Typed, "-9223372036854775808", Bytes<int64>(INT64_MIN), nullptr,
		nullptr},
	{B_INT64_TYPE, Form::Typed, "9223372036854775808", "",
		"must be from -9223372036854775808 to 9223372036854775807", nullptr},
	{B_UINT64_TYPE, Form::Typed, "18446744073709551615", Bytes<uint64>(UINT64_MAX), nullptr,
		nullptr},
	{B_UINT64_TYPE, Form::Typed, "18446744073709551616", "",
		"must be from 0 to 18446744073709551615", nullptr},
	{B_UINT64_TYPE, Form::Typed, "0xFFFFFFFFFFFFFFFFF", "",
		"must be from 0 to 18446744073709551615", nullptr},
	{B_OFF_T_TYPE, Form::Typed, "1099511627776", Bytes<int64>(1099511627776), nullptr,
		nullptr},
	{B_TIME_TYPE, Form::Typed, "-1", Bytes<int64>(-1), nullptr, nullptr},
	{B_POINTER_TYPE, Form::Typed, "0xdeadbeef", Bytes<uint32>(0xDEADBEEF), nullptr,
		"0xDEADBEEF"},
	{B_OBJECT_TYPE, Form::Typed, "16", Bytes<uint32>(16), nullptr, "0x00000010"},

	// Floats and doubles as C numbers, the shortest text that reads back.
	{B_FLOAT_TYPE, Form::Typed, "1.5", Bytes(1.5f), nullptr, nullptr},
	{B_FLOAT_TYPE, Form::Typed, "0.1", Bytes(0.1f), nullptr, nullptr},
	{B_FLOAT_TYPE, Form::Typed, "1e39", "", "is too large for a float", nullptr},
	{B_FLOAT_TYPE, Form::Typed, "1.5x", "", "is not a number", nullptr},
	{B_DOUBLE_TYPE, Form::Typed, "-2.5e-300", Bytes(-2.5e-300), nullptr, nullptr},
	{B_DOUBLE_TYPE, Form::Typed, "1e309", "", "is too large for a double", nullptr},

	// bool, char.
	{B_BOOL_TYPE, Form::Typed, "true", std::string(1, '\1'), nullptr, nullptr},
	{B_BOOL_TYPE, Form::Typed, "FALSE", std::string(1, '\0'), nullptr, "false"},
	{B_BOOL_TYPE, Form::Typed, "yes", "", "must be true or false", nullptr},
	{B_CHAR_TYPE, Form::Typed, "a", "a", nullptr, nullptr},
	{B_CHAR_TYPE, Form::Typed, " ", " ", nullptr, nullptr},
	{B_CHAR_TYPE, Form::Typed, "\\n", "\n", nullptr, nullptr},
	{B_CHAR_TYPE, Form::Typed, "\\0", std::string(1, '\0'), nullptr, nullptr},
	{B_CHAR_TYPE, Form::Typed, "\\xff", "\xff", nullptr, "\\xFF"},
	{B_CHAR_TYPE, Form::Typed, "\\101", "A", nullptr, "A"},
	{B_CHAR_TYPE, Form::Typed, "\\\\", "\\", nullptr, nullptr},
	{B_CHAR_TYPE, Form::Typed, "ab", "", "must be one byte (one ASCII character) or a C escape",
		nullptr},
	{B_CHAR_TYPE, Form::Typed, "\xc3\xa9", "",
		"must be one byte (one ASCII character) or a C escape", nullptr},
	{B_CHAR_TYPE, Form::Typed, "\\q", "", "is not a C escape of one byte", nullptr},
	{B_CHAR_TYPE, Form::Typed, "\\777", "", "is not a C escape of one byte", nullptr},

	// Strings and MIME types: UTF-8 and the one trailing NUL.
	{B_STRING_TYPE, Form::Typed, "h\xc3\xa9llo", std::string("h\xc3\xa9llo\0", 7), nullptr,
		nullptr},
	{B_STRING_TYPE, Form::Typed, "", std::string(1, '\0'), nullptr, nullptr},
	{B_STRING_TYPE, Form::Typed, "two\nlines", std::string("two\nlines\0", 10), nullptr,
		nullptr},
	{B_STRING_TYPE, Form::Typed, "bad \xff", "", "is not valid UTF-8 text", nullptr},
	{B_MIME_TYPE, Form::Typed, "text/plain", std::string("text/plain\0", 11), nullptr,
		nullptr},

	// The compound types.
	{B_RGB_COLOR_TYPE, Form::Typed, "255, 128, 0, 255", std::string("\xff\x80\x00\xff", 4),
		nullptr, nullptr},
	{B_RGB_COLOR_TYPE, Form::Typed, "1,2,3,4", "\x01\x02\x03\x04", nullptr, "1, 2, 3, 4"},
	{B_RGB_COLOR_TYPE, Form::Typed, "256, 0, 0, 0", "", "must be from 0 to 255", nullptr},
	{B_RGB_COLOR_TYPE, Form::Typed, "1, 2, 3", "", "must be red, green, blue, alpha", nullptr},
	{B_POINT_TYPE, Form::Typed, "1.5, -2", Bytes(1.5f, -2.0f), nullptr, nullptr},
	{B_POINT_TYPE, Form::Typed, "1.5", "", "must be x, y", nullptr},
	{B_RECT_TYPE, Form::Typed, "0, 0, 99.5, 49", Bytes(0.0f, 0.0f, 99.5f, 49.0f), nullptr,
		nullptr},
	{B_RECT_TYPE, Form::Typed, "0, 0, a, 49", "", "is not a number", nullptr},

	// Several values of a fixed-size type: one a line.
	{B_INT16_TYPE, Form::Typed, "1\n-2\n3", Bytes<int16>(1) + Bytes<int16>(-2) + Bytes<int16>(3), nullptr, nullptr},
	{B_INT16_TYPE, Form::Typed, "1\n2\n", Bytes<int16>(1) + Bytes<int16>(2), nullptr, "1\n2"},
	{B_INT16_TYPE, Form::Typed, "1\n99999", "", "on line 2 must be from -32768 to 32767",
		nullptr},
	{B_INT16_TYPE, Form::Typed, "1\n\n3", "", "on line 2 is not a whole number", nullptr},
	{B_POINT_TYPE, Form::Typed, "1, 2\n3, 4", Bytes(1.0f, 2.0f, 3.0f, 4.0f), nullptr, nullptr},

	// Raw data, types not handled and unknown codes: hex bytes.
	{B_RAW_TYPE, Form::Typed, "de ad BE EF", "\xde\xad\xbe\xef", nullptr, "DE AD BE EF"},
	{B_RAW_TYPE, Form::Typed, "0xdeadbeef", "\xde\xad\xbe\xef", nullptr, "DE AD BE EF"},
	{B_RAW_TYPE, Form::Typed, "", "", nullptr, nullptr},
	{B_RAW_TYPE, Form::Typed, "abc", "", "is not hex bytes (two hex digits each)", nullptr},
	{B_RAW_TYPE, Form::Typed, "a b", "", "is not hex bytes (two hex digits each)", nullptr},
	{B_MESSAGE_TYPE, Form::Typed, "00 01", std::string("\0\1", 2), nullptr, nullptr},
	{0x12345678, Form::Typed, "7f", "\x7f", nullptr, "7F"},

	// Plain xattrs: text as its bytes, hex after 0x.
	{B_RAW_TYPE, Form::Plain, "some text", "some text", nullptr, nullptr},
	{B_RAW_TYPE, Form::Plain, "", "", nullptr, nullptr},
	{B_RAW_TYPE, Form::Plain, "0x00 ff", std::string("\0\xff", 2), nullptr, "0x00 FF"},
	{B_RAW_TYPE, Form::Plain, "0xg0", "", "is not hex bytes (two hex digits each)", nullptr},
	// Text that would read as hex is shown as hex, so it reads back.
	{B_RAW_TYPE, Form::Plain, "0x41", "A", nullptr, "A"},
};


// Takes a case from text to bytes, back to text and to bytes again. The last comparison is on
// bytes because the text may change on the way: 0xFF as int8 becomes the byte FF, prints as -1,
// and must parse to FF once more.
TEST(ValueTextTest, ParsesAndPrintsEveryCaseBothWays)
{
	for (const Case& c : kCases) {
		SCOPED_TRACE(std::string("type ") + std::to_string(c.type) + ", text \"" + c.text + "\"");
		// Both outputs start with old content, so the checks below prove that Parse clears the
		// bytes when it fails and the error when it succeeds.
		std::string bytes = "stale";
		BString error = "stale";
		const bool parsed = ValueText::Parse(c.type, c.form, c.text, &bytes, &error);
		if (c.error != nullptr) {
			EXPECT_FALSE(parsed);
			EXPECT_STREQ(error.String(), c.error);
			EXPECT_TRUE(bytes.empty());
			// A rejected text leaves no bytes to print, so the round trip is skipped.
			continue;
		}
		// An assertion, because printing bytes from a failed parse would mean nothing; it ends the
		// whole test, not just this case.
		ASSERT_TRUE(parsed) << error.String();
		EXPECT_EQ(error.Length(), 0);
		EXPECT_EQ(bytes, c.bytes);

		BString printed;
		// True means the text is in the type's own form and can be parsed back; the next test
		// covers the false answer, which still fills in the text.
		EXPECT_TRUE(ValueText::Format(c.type, c.form,
			reinterpret_cast<const uint8*>(bytes.data()), static_cast<uint32>(bytes.size()),
			&printed));
		EXPECT_STREQ(printed.String(), c.printed != nullptr ? c.printed : c.text);

		// What is printed parses to the same bytes.
		std::string again;
		ASSERT_TRUE(ValueText::Parse(c.type, c.form, printed.String(), &again, &error))
			<< error.String();
		EXPECT_EQ(again, bytes);
	}
}


// Format has two results here: it returns false and still writes the bytes as hex. The caller
// needs the false, since Parse would not undo this text: "FF 00" parsed as a string gives those
// five characters and a NUL, not the two bytes.
TEST(ValueTextTest, BytesNoTextOfTheTypeGivesBackAreShownAsHexAndSaidSo)
{
	struct Unprintable {
		uint32 type;
		std::string bytes;
		const char* hex;
	};
	// The string rows lack the final NUL, have a second NUL inside, are not UTF-8, or are empty
	// and so lack even the NUL. The others are not a whole number of values: three bytes for a
	// four-byte int32, none at all, and 20 bytes for a 16-byte rectangle.
	const Unprintable cases[] = {
		{B_STRING_TYPE, "no nul", "6E 6F 20 6E 75 6C"},
		{B_STRING_TYPE, std::string("a\0b\0", 4), "61 00 62 00"},
		{B_STRING_TYPE, std::string("\xff\0", 2), "FF 00"},
		{B_STRING_TYPE, "", ""},
		{B_INT32_TYPE, "\1\2\3", "01 02 03"},
		{B_INT32_TYPE, "", ""},
		{B_RECT_TYPE, std::string(20, '\0'),
			"00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
	};
	for (const Unprintable& c : cases) {
		SCOPED_TRACE(c.hex);
		BString text;
		EXPECT_FALSE(ValueText::Format(c.type, Form::Typed,
			reinterpret_cast<const uint8*>(c.bytes.data()), static_cast<uint32>(c.bytes.size()),
			&text));
		// Empty data gives empty text, so there the false return is the only sign that no value
		// was shown.
		EXPECT_STREQ(text.String(), c.hex);
	}
}


// Unlike the typed fallback, Format returns true here: the 0x in front tells Parse to read hex, so
// the plain form can carry these bytes without loss.
TEST(ValueTextTest, PlainBytesThatAreNotTextArePrintedAsHexThatReadsBack)
{
	// The values are a zero byte with a control byte, text ending in a control character, the
	// first half of a two-byte UTF-8 character, and printable text that happens to begin with 0x.
	// The last must not be shown as it is, because Parse would take abc for hex digits and reject
	// their odd number.
	for (const std::string& value : {std::string("\0\1", 2), std::string("bell\a"),
			std::string("\xc3"), std::string("0xabc")}) {
		BString text;
		ASSERT_TRUE(ValueText::Format(B_RAW_TYPE, Form::Plain,
			reinterpret_cast<const uint8*>(value.data()), static_cast<uint32>(value.size()),
			&text));
		// Checks just the prefix; the parse below proves that the digits after it are right.
		EXPECT_EQ(strncmp(text.String(), "0x", 2), 0) << text.String();
		std::string bytes;
		BString error;
		ASSERT_TRUE(ValueText::Parse(B_RAW_TYPE, Form::Plain, text.String(), &bytes, &error));
		// For "0xabc" this means getting back the five characters, not bytes made from the digits
		// in them.
		EXPECT_EQ(bytes, value);
	}
}

}	// namespace
