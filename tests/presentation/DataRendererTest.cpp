/*
 * Checks how attribute bytes become text, from the single conversions up to GetDataString, which
 * chooses between them by status, type and view. Small wrappers turn byte vectors into standard
 * strings, and a reader for escaped text turns C strings back into bytes so that the conversion
 * can be checked as a round trip. The first tests establish the three byte conversions for every
 * byte value; later tests then use the same wrappers to compute the text they expect from the byte
 * views. The last ones follow the status, which GetDataString takes by reference and may change.
 */
#include <AttributeItem.h>
#include <TypeConstants.h>

#include <cfloat>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<uint8>;

// The bytes of values of type T, in host order.
template <typename T, typename... U>
Bytes
Of(U... values)
{
	// The cast lets a call such as Of<uint8>('a', 0) pass plain ints without a narrowing error. At
	// least one value is needed, as an array cannot be empty; tests without data use a default
	// Bytes instead.
	const T array[] = {static_cast<T>(values)...};
	Bytes bytes(sizeof(array));
	memcpy(bytes.data(), array, sizeof(array));
	return bytes;
}


std::string
Text(const BString& string)
{
	return std::string(string.String(), static_cast<size_t>(string.Length()));
}


// Calls the conversion directly, without type, view or status, so the result carries no more mark
// and no message. This makes it usable as the expected text for the byte views.
std::string
Hex(const Bytes& bytes)
{
	BString out;
	AttributeItem::ConvHex(bytes.data(), out, static_cast<uint32>(bytes.size()));
	return Text(out);
}


std::string
Plain(const Bytes& bytes)
{
	BString out;
	AttributeItem::ConvString(bytes.data(), out, static_cast<uint32>(bytes.size()));
	return Text(out);
}


std::string
Escaped(const Bytes& bytes)
{
	BString out;
	AttributeItem::ConvCString(bytes.data(), out, static_cast<uint32>(bytes.size()));
	return Text(out);
}


// The status is a copy, so a change made by GetDataString is lost on return. Tests that check the
// status afterwards call GetDataString themselves.
std::string
Render(uint32 type, const Bytes& bytes, DataView view,
	AttributeError status = AttrNoError)
{
	Attribute record("a", type, static_cast<uint32>(bytes.size()), bytes.data(), ReadNoError);
	return Text(AttributeItem::GetDataString(record, view, status));
}


// Reads an escaped C string back into bytes; fails the test on any escape
// the program should not produce.
Bytes
Unescape(const std::string& text)
{
	Bytes bytes;
	for (size_t i = 0; i < text.size(); i++) {
		char c = text[i];
		// A percent sign must come doubled. The extra step here, with the loop's own, moves past
		// both characters.
		if (c == '%') {
			EXPECT_EQ(text.substr(i, 2), "%%") << "at " << i;
			bytes.push_back('%');
			i++;
			continue;
		}
		if (c != '\\') {
			bytes.push_back(static_cast<uint8>(c));
			continue;
		}
		// A zero stands for "no next character", so a lone backslash at the end falls through to
		// the octal branch and fails the check for three digits.
		char next = i + 1 < text.size() ? text[i + 1] : '\0';
		const char* named = strchr("abtnvfr\"'\\", next);
		// strchr also finds the terminating zero of the string it searches, so a zero has to be
		// ruled out separately or it would pass for a named escape.
		if (next != '\0' && named != nullptr) {
			const char values[] = "\a\b\t\n\v\f\r\"'\\";
			bytes.push_back(static_cast<uint8>(values[named - "abtnvfr\"'\\"]));
			i++;
			continue;
		}
		// What remains must be exactly three octal digits: "\033" gives "033", which is 27. The
		// fixed width is what keeps a digit that follows the escape from being read as part of it.
		std::string digits = text.substr(i + 1, 3);
		EXPECT_EQ(digits.size(), 3u);
		EXPECT_EQ(digits.find_first_not_of("01234567"), std::string::npos) << digits;
		bytes.push_back(static_cast<uint8>(std::stoi(digits, nullptr, 8)));
		i += 3;
	}
	return bytes;
}


Bytes
AllByteValues()
{
	Bytes bytes(256);
	// The counter is an int because a uint8 would wrap from 255 to 0 and the loop would not end.
	// Each index equals its byte value, which the tests use when they look up a byte's text.
	for (int i = 0; i < 256; i++)
		bytes[static_cast<size_t>(i)] = static_cast<uint8>(i);
	return bytes;
}

}	// namespace


TEST(DataRendererTest, HexDumpOfEveryByteValue)
{
	Bytes all = AllByteValues();
	std::string text = Hex(all);
	// Two digits and a space for each byte, the last one included. Byte 10 takes positions 30 to
	// 32 as "0A ". The size is asserted because the loop indexes by it.
	ASSERT_EQ(text.size(), 3 * all.size());
	for (size_t i = 0; i < all.size(); i++) {
		std::string digits = text.substr(3 * i, 2);
		EXPECT_EQ(digits.find_first_not_of("0123456789ABCDEF"), std::string::npos) << digits;
		EXPECT_EQ(std::stoi(digits, nullptr, 16), static_cast<int>(all[i]));
		EXPECT_EQ(text[3 * i + 2], ' ');
	}
	EXPECT_EQ(Hex(Of<uint8>(0x00, 0x0A, 0xFF)), "00 0A FF ");
}


TEST(DataRendererTest, PlainStringOfEveryByteValue)
{
	Bytes all = AllByteValues();
	std::string text = Plain(all);
	ASSERT_EQ(text.size(), all.size());
	for (int byte = 0; byte < 256; byte++) {
		// 0x7F counts as printable here, so it is kept as it is, while the control bytes below
		// 0x20 and everything from 0x80 up become dots. The text keeps one character per byte, so
		// position and byte value agree.
		bool kept = byte >= 0x20 && byte <= 0x7F;
		char expected = kept ? static_cast<char>(byte) : '.';
		EXPECT_EQ(text[static_cast<size_t>(byte)], expected) << "byte " << byte;
	}
}


TEST(DataRendererTest, CStringOfEveryByteValue)
{
	// Each byte alone: the escape's form, and that it reads back as the byte.
	std::string joined;
	for (int byte = 0; byte < 256; byte++) {
		SCOPED_TRACE(byte);
		std::string text = Escaped(Bytes{static_cast<uint8>(byte)});
		joined += text;
		EXPECT_EQ(Unescape(text), Bytes{static_cast<uint8>(byte)});

		// The byte 0 is excluded because strchr would match it against the end of the list; it
		// takes the octal form instead.
		bool named = strchr("\a\b\t\n\v\f\r\"%'\\", byte) != nullptr && byte != 0;
		bool plain = byte >= 0x20 && byte <= 0x7F && !named;
		// A plain byte is one character, a named escape or doubled percent sign two, and an octal
		// escape four: 'A' stays "A", a newline becomes "\n" and 0x1B becomes "\033".
		size_t length = plain ? 1 : named ? 2 : 4;
		EXPECT_EQ(text.size(), length) << text;
	}
	// All at once gives the same text as one at a time.
	EXPECT_EQ(Escaped(AllByteValues()), joined);

	// Literal texts, independent of the reader above, with both sides of each border: 0x1F is
	// escaped and 0x20 is not, 0x7F is plain and 0x80 is escaped.
	struct Case {
		uint8 byte;
		const char* text;
	} cases[] = {
		{0x00, "\\000"}, {0x06, "\\006"}, {0x07, "\\a"}, {0x08, "\\b"}, {0x09, "\\t"},
		{0x0A, "\\n"}, {0x0B, "\\v"}, {0x0C, "\\f"}, {0x0D, "\\r"}, {0x0E, "\\016"},
		{0x1B, "\\033"}, {0x1F, "\\037"}, {0x20, " "}, {0x22, "\\\""}, {0x25, "%%"},
		{0x27, "\\'"}, {0x5C, "\\\\"}, {0x7E, "~"}, {0x7F, "\x7F"}, {0x80, "\\200"},
		{0xFF, "\\377"},
	};
	for (const Case& c : cases)
		EXPECT_EQ(Escaped(Bytes{c.byte}), c.text) << int(c.byte);
	EXPECT_EQ(Escaped(Of<uint8>(0x22, 0x25, 0x27, 0x5C, 0x07, 0x1B, 0x80)),
		"\\\"%%\\'\\\\\\a\\033\\200");
}


TEST(DataRendererTest, ConversionsReplaceWhatTheStringHeldAndKeepEveryByte)
{
	using Conversion = void (*)(const uint8*, BString&, uint32);
	// The three conversions share one signature, so one loop holds them all to the same rule: the
	// output is replaced, not appended to.
	for (Conversion convert : {&AttributeItem::ConvHex, &AttributeItem::ConvString,
			&AttributeItem::ConvCString}) {
		BString out("left over");
		uint8 byte = 'x';
		// A size of 0 must still clear the string; returning early without touching it would leave
		// the old text.
		convert(&byte, out, 0);
		EXPECT_TRUE(out.IsEmpty());
		out = "left over";
		convert(&byte, out, 1);
		EXPECT_EQ(out.FindFirst("left"), -1);
	}

	// 64 KiB of every kind of byte, zeros included, converted whole.
	Bytes large(64 * 1024);
	// The fixed seed gives the same bytes on each run, so a failure can be repeated.
	std::mt19937 random(7);
	for (uint8& byte : large)
		byte = static_cast<uint8>(random());
	// Makes sure that at least one zero sits in the middle, at a known place. Its hex text starts
	// at 3 * 100 = 300, which is checked below; a conversion that stopped at a zero would fail
	// there and on the total size.
	large[100] = 0;

	std::string hex = Hex(large);
	ASSERT_EQ(hex.size(), 3 * large.size());
	EXPECT_EQ(hex.substr(300, 3), "00 ");
	EXPECT_EQ(Plain(large).size(), large.size());
	EXPECT_EQ(Unescape(Escaped(large)), large);
}


TEST(DataRendererTest, TypedValues)
{
	// Values given as single bytes fix the byte order, lowest first, while those made from wider
	// types follow the host. Bytes beyond one value are not shown but add the more mark, as for
	// the int32 with six bytes. Strings have no fixed size, so they get no mark.
	struct Case {
		uint32 type;
		Bytes bytes;
		std::string text;
	} cases[] = {
		{B_BOOL_TYPE, Of<uint8>(0), "false"},
		{B_BOOL_TYPE, Of<uint8>(2), "true"},
		{B_BOOL_TYPE, Of<uint8>(1, 1), "true <more>"},
		{B_CHAR_TYPE, Of<uint8>('A'), "A"},
		{B_CHAR_TYPE, Of<uint8>('\n'), "\\n"},
		{B_CHAR_TYPE, Of<uint8>('%', 'x'), "%% <more>"},
		{B_INT8_TYPE, Of<uint8>(0xFF), "-1"},
		{B_UINT8_TYPE, Of<uint8>(0xFF), "255"},
		{B_INT16_TYPE, Of<uint8>(0xFF, 0xFF), "-1"},
		{B_UINT16_TYPE, Of<uint8>(0xFF, 0xFF), "65535"},
		{B_INT32_TYPE, Of<uint8>(1, 0, 0, 0), "1"},
		{B_INT32_TYPE, Of<int32>(INT32_MIN), "-2147483648"},
		{B_INT32_TYPE, Of<uint8>(1, 0, 0, 0, 2, 0), "1 <more>"},
		{B_SSIZE_T_TYPE, Of<int32>(-5), "-5"},
		{B_UINT32_TYPE, Of<uint32>(UINT32_MAX), "4294967295"},
		{B_SIZE_T_TYPE, Of<uint32>(UINT32_MAX), "4294967295"},
		{B_INT64_TYPE, Of<int64>(INT64_MIN), "-9223372036854775808"},
		{B_OFF_T_TYPE, Of<int64>(-1), "-1"},
		{B_TIME_TYPE, Of<int64>(1LL << 40), "1099511627776"},
		{B_UINT64_TYPE, Of<uint64>(UINT64_MAX), "18446744073709551615"},
		{B_FLOAT_TYPE, Of<float>(1.5f), "1.500000"},
		{B_DOUBLE_TYPE, Of<double>(-0.25), "-0.250000"},
		{B_POINTER_TYPE, Of<uint32>(0), "(nil)"},
		{B_POINTER_TYPE, Of<uint32>(0xDEADBEEF), "0xdeadbeef"},	// not sign-extended
		{B_OBJECT_TYPE, Of<uint32>(0x10), "0x10"},
		{B_POINT_TYPE, Of<float>(1.5f, -2.0f), "X: 1.5, Y: -2"},
		{B_RECT_TYPE, Of<float>(0, 0, 10, 20), "left: 0, top: 0, right: 10, bottom: 20"},
		{B_RGB_COLOR_TYPE, Of<uint8>(0xFF, 0x80, 0x00, 0xFF),
			"red: 255, green: 128, blue: 0, alpha: 255"},
		{B_STRING_TYPE, Of<uint8>('a', 'b', 'c', 0), "abc"},
		{B_STRING_TYPE, Of<uint8>(0), ""},
		{B_STRING_TYPE, Of<uint8>('a', 'b'), "a"},	// the last byte is never shown
		{B_STRING_TYPE, Of<uint8>('a', 0, 0x1B, 'b', 0), "a..b"},
		{B_MIME_TYPE, Of<uint8>('t', '/', 'p', 0), "t/p"},
		{B_RAW_TYPE, Of<uint8>(0x00, 0x0A, 0xFF), "00 0A FF "},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(Text(AttributeItem::GetTypeAsString(c.type)) + " " + Hex(c.bytes));
		EXPECT_EQ(Render(c.type, c.bytes, DataViewDefault), c.text);
	}

	// A double near its largest magnitude keeps every one of its digits.
	std::string huge = Render(B_DOUBLE_TYPE, Of<double>(-DBL_MAX), DataViewDefault);
	// The text needs a sign, 309 digits, a point and six decimals, 317 characters in all, so 400
	// leaves room for the terminator.
	char expected[400];
	snprintf(expected, sizeof(expected), "%f", -DBL_MAX);
	EXPECT_GT(huge.size(), 300u);
	EXPECT_EQ(huge, expected);
}


TEST(DataRendererTest, EveryFixedSizeTypeAtItsSizeOneShortAndOneValueLong)
{
	struct Case {
		uint32 type;
		Bytes value;	// exactly one value
		std::string text;
	} cases[] = {
		{B_BOOL_TYPE, Of<uint8>(1), "true"},
		{B_CHAR_TYPE, Of<uint8>(0), "\\000"},
		{B_INT8_TYPE, Of<int8>(-128), "-128"},
		{B_UINT8_TYPE, Of<uint8>(200), "200"},
		{B_INT16_TYPE, Of<int16>(-300), "-300"},
		{B_UINT16_TYPE, Of<uint16>(40000), "40000"},
		{B_INT32_TYPE, Of<int32>(-70000), "-70000"},
		{B_SSIZE_T_TYPE, Of<int32>(-1), "-1"},
		{B_UINT32_TYPE, Of<uint32>(3000000000u), "3000000000"},
		{B_SIZE_T_TYPE, Of<uint32>(7), "7"},
		{B_INT64_TYPE, Of<int64>(-5000000000LL), "-5000000000"},
		{B_OFF_T_TYPE, Of<int64>(5000000000LL), "5000000000"},
		{B_TIME_TYPE, Of<int64>(-2), "-2"},
		{B_UINT64_TYPE, Of<uint64>(10000000000000000000ull), "10000000000000000000"},
		{B_FLOAT_TYPE, Of<float>(-0.5f), "-0.500000"},
		{B_DOUBLE_TYPE, Of<double>(2.25), "2.250000"},
		{B_POINTER_TYPE, Of<uint32>(0xFFFFFFFF), "0xffffffff"},
		{B_OBJECT_TYPE, Of<uint32>(0), "(nil)"},
		{B_POINT_TYPE, Of<float>(3.0f, 0.125f), "X: 3, Y: 0.125"},
		{B_RECT_TYPE, Of<float>(-1, 2.5f, 3, 4), "left: -1, top: 2.5, right: 3, bottom: 4"},
		{B_RGB_COLOR_TYPE, Of<uint8>(1, 2, 3, 4), "red: 1, green: 2, blue: 3, alpha: 4"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(Text(AttributeItem::GetTypeAsString(c.type)));
		bool fixed = false;
		// Asserted, because the short and long variants below only mean something if the value is
		// exactly one of its type.
		ASSERT_EQ(AttributeItem::GetTypeSize(c.type, &fixed), c.value.size());
		ASSERT_TRUE(fixed);

		// For one-byte types this leaves nothing at all, which is reported as empty and not as too
		// little data.
		Bytes shortOne(c.value.begin(), c.value.end() - 1);
		Bytes longer = c.value;
		// The second value differs, so showing it instead would show.
		for (uint8 byte : c.value)
			longer.push_back(static_cast<uint8>(byte ^ 0x5A));

		EXPECT_EQ(Render(c.type, c.value, DataViewDefault), c.text);
		EXPECT_EQ(Render(c.type, longer, DataViewDefault), c.text + " <more>");
		// An int32 cut to three bytes has data that cannot fill a value; a bool cut to none has no
		// data. The two cases have different messages.
		if (!shortOne.empty())
			EXPECT_EQ(Render(c.type, shortOne, DataViewDefault), "<not enough data>");
		else
			EXPECT_EQ(Render(c.type, shortOne, DataViewDefault), "<empty>");

		// The byte views show every byte; only data longer than one value is
		// marked, and short data is no reason to refuse.
		struct View {
			// Pairs a view with the wrapper whose conversion it must match, so the expected text
			// is computed from the bytes.
			DataView view;
			std::string (*convert)(const Bytes&);
		} views[] = {{DataViewHex, Hex}, {DataViewString, Plain},
			{DataViewCString, Escaped}};
		for (const View& v : views) {
			SCOPED_TRACE(int(v.view));
			EXPECT_EQ(Render(c.type, c.value, v.view), v.convert(c.value));
			EXPECT_EQ(Render(c.type, longer, v.view), v.convert(longer) + " <more>");
			// Skipped for one-byte types: with no bytes the conversion returns an empty string,
			// whereas GetDataString says "<empty>".
			if (!shortOne.empty()) {
				EXPECT_EQ(Render(c.type, shortOne, v.view), v.convert(shortOne));
			}
		}
	}
}


TEST(DataRendererTest, ByteViewsOfTheIssueExamples)
{
	// The strings here show how the views differ: "abc" with its zero is "abc." as plain text,
	// "abc\000" as a C string and "61 62 63 00 " in hex, whereas the typed view leaves the last
	// byte out.
	struct Case {
		uint32 type;
		Bytes bytes;
		DataView view;
		std::string text;
	} cases[] = {
		{B_INT32_TYPE, Of<uint8>(1, 0, 0, 0), DataViewHex, "01 00 00 00 "},
		{B_INT32_TYPE, Of<uint8>(1, 0, 0, 0), DataViewString, "...."},
		{B_INT32_TYPE, Of<uint8>(1, 0, 0, 0), DataViewCString, "\\001\\000\\000\\000"},
		{B_INT32_TYPE, Of<uint8>(1, 0), DataViewDefault, "<not enough data>"},
		{B_INT32_TYPE, Of<uint8>(1, 0), DataViewHex, "01 00 "},
		{B_INT32_TYPE, Of<uint8>(1, 0, 0, 0, 2, 0), DataViewHex, "01 00 00 00 02 00  <more>"},
		{B_STRING_TYPE, Of<uint8>('a', 'b', 'c', 0), DataViewString, "abc."},
		{B_STRING_TYPE, Of<uint8>('a', 'b', 'c', 0), DataViewCString, "abc\\000"},
		{B_STRING_TYPE, Of<uint8>('a', 'b', 'c', 0), DataViewHex, "61 62 63 00 "},
		{B_RAW_TYPE, Of<uint8>(0x00, 0x0A, 0xFF), DataViewHex, "00 0A FF "},
		// A view beyond the last renders as the typed view does.
		{B_INT32_TYPE, Of<uint8>(1, 0, 0, 0), static_cast<DataView>(9), "1"},
		{B_INT32_TYPE, Of<uint8>(1, 0), static_cast<DataView>(9), "<not enough data>"},
	};
	for (const Case& c : cases)
		EXPECT_EQ(Render(c.type, c.bytes, c.view), c.text) << Hex(c.bytes) << int(c.view);
}


TEST(DataRendererTest, StatusDecidesBeforeTheData)
{
	const Bytes twoBytes = Of<uint8>(1, 0x41);
	const Bytes none;
	// The order must match the four texts of each case, which are looked up by the same index.
	const DataView kViews[] = {DataViewDefault, DataViewHex, DataViewString, DataViewCString};
	// The status is looked at first: AttrDataError without any bytes gives "Reading error", not
	// "<empty>". Only for the not-handled and unknown types do the byte views go on to the data,
	// and there missing bytes do read as "<empty>".
	struct Case {
		uint32 type;
		Bytes bytes;
		AttributeError status;
		std::string texts[4];	// by view
		AttributeError after;
	} cases[] = {
		// Known but not handled, or unknown: bytes in every view but the typed one.
		{B_REF_TYPE, twoBytes, AttrTypeNotHandled,
			{"Type not handled", "01 41 ", ".A", "\\001A"}, AttrTypeNotHandled},
		{0x12345678, twoBytes, AttrUnknownType,
			{"Unknown type", "01 41 ", ".A", "\\001A"}, AttrUnknownType},
		{B_REF_TYPE, none, AttrTypeNotHandled,
			{"Type not handled", "<empty>", "<empty>", "<empty>"}, AttrTypeNotHandled},
		// Any other error hides the data in every view.
		{B_INT32_TYPE, none, AttrDataError,
			{"Reading error", "Reading error", "Reading error", "Reading error"}, AttrDataError},
		{0, twoBytes, AttrInfoError,
			{"Can't get attribute information", "Can't get attribute information",
				"Can't get attribute information", "Can't get attribute information"},
			AttrInfoError},
		{B_INT32_TYPE, Of<int32>(1), AttrUnexpectedError,
			{"Unexpected error", "Unexpected error", "Unexpected error", "Unexpected error"},
			AttrUnexpectedError},
		{B_INT32_TYPE, Of<int32>(1), static_cast<AttributeError>(5),
			{"Unknown error", "Unknown error", "Unknown error", "Unknown error"},
			static_cast<AttributeError>(5)},
		// No error and no data.
		{B_INT32_TYPE, none, AttrNoError, {"<empty>", "<empty>", "<empty>", "<empty>"},
			AttrNoError},
		{B_STRING_TYPE, none, AttrNoError, {"<empty>", "<empty>", "<empty>", "<empty>"},
			AttrNoError},
	};
	for (const Case& c : cases) {
		for (int i = 0; i < 4; i++) {
			SCOPED_TRACE(Text(AttributeItem::GetTypeAsString(c.type)) + " view "
				+ std::to_string(i) + " status " + std::to_string(c.status));
			// A fresh copy for each view, so that a change made in one round cannot carry over
			// into the next.
			AttributeError status = c.status;
			EXPECT_EQ(Render(c.type, c.bytes, kViews[i], status), c.texts[i]);
			Attribute record("a", c.type, static_cast<uint32>(c.bytes.size()),
				c.bytes.data(), ReadNoError);
			EXPECT_EQ(Text(AttributeItem::GetDataString(record, kViews[i], status)),
				c.texts[i]);
			EXPECT_EQ(status, c.after);
		}
	}
}


TEST(DataRendererTest, TypedViewOfATypeWithoutRenderingTurnsUnexpected)
{
	// Reached when a row skipped the catalogue check: the status changes for
	// good, while the byte views still show the bytes and change nothing.
	for (uint32 type : {uint32(B_REF_TYPE), uint32(0x12345678), uint32(B_MESSAGE_TYPE)}) {
		// The temporary vector is gone after this statement; the record can still be used because
		// its constructor copied the two bytes.
		Attribute record("a", type, 2, Of<uint8>(1, 2).data(), ReadNoError);
		// One status variable runs through all three calls below, so their order matters: the hex
		// view works first, the typed view then turns the status, and after that the same hex view
		// gives only the message.
		AttributeError status = AttrNoError;
		EXPECT_EQ(Text(AttributeItem::GetDataString(record, DataViewHex, status)), "01 02 ");
		EXPECT_EQ(status, AttrNoError);
		EXPECT_EQ(Text(AttributeItem::GetDataString(record, DataViewDefault, status)),
			"Unexpected error");
		EXPECT_EQ(status, AttrUnexpectedError);
		EXPECT_EQ(Text(AttributeItem::GetDataString(record, DataViewHex, status)),
			"Unexpected error");
	}
}


TEST(DataRendererTest, ErrorStrings)
{
	// The position in the array is the numeric error value. 3, 5, 8 and 9 belong to no error with
	// a text of its own and must give the general one.
	const char* expected[] = {"No error", "Can't get attribute information", "Reading error",
		"Unknown error", "Unexpected error", "Unknown error", "Type not handled",
		"Unknown type", "Unknown error", "Unknown error"};
	for (uint32 value = 0; value < 10; value++) {
		EXPECT_EQ(AttributeItem::GetErrorString(static_cast<AttributeError>(value)),
			expected[value]) << value;
	}
	// The largest value makes sure that numbers far outside the range get the general text as
	// well.
	EXPECT_EQ(AttributeItem::GetErrorString(static_cast<AttributeError>(UINT32_MAX)),
		"Unknown error");
}
