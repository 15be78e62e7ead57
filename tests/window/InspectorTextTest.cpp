// What an inspector shows of a record in each of its views, and which view
// it opens in: the texts the user reads and copies.

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <TypeConstants.h>

#include <Attribute.h>
#include <InspectorText.h>

namespace {

template<typename T>
std::string
Bytes(const std::vector<T>& values)
{
	return std::string(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
}


Attribute
Record(uint32 type, const std::string& data)
{
	return Attribute(BString("a"), type, static_cast<uint32>(data.size()),
		reinterpret_cast<const uint8*>(data.data()), ReadNoError);
}


std::vector<std::string>
Lines(const Attribute& record, InspectorMode mode, AttributeError status = AttrNoError)
{
	return InspectorText::Build(record, status, mode).Lines();
}

using Strings = std::vector<std::string>;

}	// namespace


// Every value of a fixed-size type, one a line with its index; bytes short
// of a whole value are shown, never dropped.
TEST(InspectorTextTest, TypedShowsEveryValue)
{
	struct Case {
		const char* what;
		uint32 type;
		std::string data;
		Strings lines;
	};
	const Case cases[] = {
		{"int32", B_INT32_TYPE, Bytes<int32>({1, -2, 2147483647}),
			{"0: 1", "1: -2", "2: 2147483647"}},
		{"uint8", B_UINT8_TYPE, Bytes<uint8>({0, 255}), {"0: 0", "1: 255"}},
		{"bool", B_BOOL_TYPE, Bytes<uint8>({1, 0}), {"0: true", "1: false"}},
		{"double", B_DOUBLE_TYPE, Bytes<double>({0.5, -2}), {"0: 0.500000", "1: -2.000000"}},
		{"point", B_POINT_TYPE, Bytes<float>({1, 2, 3.5f, 4}),
			{"0: X: 1, Y: 2", "1: X: 3.5, Y: 4"}},
		{"rect", B_RECT_TYPE, Bytes<float>({1, 2, 3, 4}),
			{"0: left: 1, top: 2, right: 3, bottom: 4"}},
		{"int16 and a stray byte", B_INT16_TYPE, Bytes<int16>({7, 8}) + "\x01",
			{"0: 7", "1: 8", "rest: 01"}},
		{"too short for one", B_INT64_TYPE, "abc", {"<not enough data>"}},
		{"raw, sixteen bytes a line", B_RAW_TYPE, std::string(17, '\x41'),
			{"41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41", "41"}},
	};
	for (const Case& c : cases)
		EXPECT_EQ(Lines(Record(c.type, c.data), InspectorMode::Typed), c.lines) << c.what;
}


TEST(InspectorTextTest, ColoursCarryASwatchPerLine)
{
	InspectorContent content = InspectorText::Typed(
		Record(B_RGB_COLOR_TYPE, Bytes<uint8>({255, 0, 0, 255, 1, 2, 3, 4})), AttrNoError);
	ASSERT_EQ(content.Lines(), (Strings{"0: red: 255, green: 0, blue: 0, alpha: 255",
		"1: red: 1, green: 2, blue: 3, alpha: 4"}));
	ASSERT_EQ(content.swatches.size(), 2u);
	EXPECT_EQ(content.swatches[1].red, 1);
	EXPECT_EQ(content.swatches[1].blue, 3);
	EXPECT_TRUE(InspectorText::Typed(Record(B_INT32_TYPE, Bytes<int32>({1})), AttrNoError)
		.swatches.empty());
}


// Strings read as UTF-8 in every script, lines kept, in the typed and the
// text view alike; what is not text is shown byte by byte.
TEST(InspectorTextTest, TextDecodesUtf8AndEscapesTheRest)
{
	struct Case {
		const char* what;
		std::string data;
		Strings lines;
	};
	const Case cases[] = {
		{"German", "Grüße aus Köln", {"Grüße aus Köln"}},
		{"Japanese, two lines", "日本語\nテキスト", {"日本語", "テキスト"}},
		{"Arabic and an emoji", "مرحبا 😀", {"مرحبا 😀"}},
		{"the terminating NUL", std::string("end\0", 4), {"end"}},
		{"a trailing newline", "one\n", {"one", ""}},
		{"tab kept", "a\tb", {"a\tb"}},
		{"lone continuation and cut sequence", "a\x80" "b\xE6\x97", {"a\\x80b\\xE6\\x97"}},
		{"overlong and surrogate", "\xC0\xAF\xED\xA0\x80",
			{"\\xC0\\xAF\\xED\\xA0\\x80"}},
		{"controls", std::string("\x01\r\x7F\0x", 5), {"\\x01\\x0D\\x7F\\x00x"}},
		{"C1 control", "\xC2\x85", {"\\xC2\\x85"}},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(Lines(Record(B_RAW_TYPE, c.data), InspectorMode::Text), c.lines) << c.what;
		EXPECT_EQ(Lines(Record(B_STRING_TYPE, c.data), InspectorMode::Typed), c.lines) << c.what;
	}
}


TEST(InspectorTextTest, HexDumpsSixteenBytesALine)
{
	std::string data = "Hello, world!\n\x01\xFF" "ab";
	EXPECT_EQ(Lines(Record(B_RAW_TYPE, data), InspectorMode::Hex), (Strings{
		"00000000  48 65 6C 6C 6F 2C 20 77  6F 72 6C 64 21 0A 01 FF  Hello, world!...",
		"00000010  61 62                                             ab"}));
	EXPECT_EQ(Lines(Record(B_RAW_TYPE, ""), InspectorMode::Hex), Strings{""});

	std::string big(65536, '\0');
	for (size_t i = 0; i < big.size(); i++)
		big[i] = static_cast<char>(i * 7);
	Strings lines = Lines(Record(B_RAW_TYPE, big), InspectorMode::Hex);
	ASSERT_EQ(lines.size(), 4096u);
	EXPECT_EQ(lines.back().substr(0, 10), "0000FFF0  ");
	EXPECT_EQ(lines.back().substr(10, 2), "90");
	EXPECT_EQ(Lines(Record(B_RAW_TYPE, big), InspectorMode::Typed).size(), 4096u);
}


// A dump is written only as far as it is read: lines read from the end
// first, then from the start, are those of the whole text, and a line read
// earlier stays valid while later ones are written.
TEST(InspectorTextTest, DumpLinesReadInAnyOrderAreThoseOfTheWholeText)
{
	std::string big(1000, '\0');
	for (size_t i = 0; i < big.size(); i++)
		big[i] = static_cast<char>(i * 13 + 5);
	for (InspectorMode mode : {InspectorMode::Hex, InspectorMode::Typed}) {
		SCOPED_TRACE(static_cast<int>(mode));
		Attribute record = Record(B_RAW_TYPE, big);
		Strings whole;
		{
			InspectorContent all = InspectorText::Build(record, AttrNoError, mode);
			std::string joined = all.Joined();
			for (size_t start = 0;;) {
				size_t end = joined.find('\n', start);
				whole.push_back(joined.substr(start, end - start));
				if (end == std::string::npos)
					break;
				start = end + 1;
			}
		}
		ASSERT_EQ(whole.size(), 63u);
		InspectorContent content = InspectorText::Build(record, AttrNoError, mode);
		ASSERT_EQ(content.CountLines(), whole.size());
		std::string_view second = content.Line(1);
		EXPECT_EQ(std::string(content.Line(62)), whole[62]);
		EXPECT_EQ(std::string(second), whole[1]);
		for (size_t i = 0; i < whole.size(); i++)
			EXPECT_EQ(std::string(content.Line(i)), whole[i]) << i;
		EXPECT_EQ(content.Line(content.LongestLine()).size(), whole[0].size());
	}
}


// A dump that borrows its bytes shows what a copying one shows, also after
// being moved and copied (a few bytes are held inside the record), and
// reads the bytes where they are; a copying one keeps its own.
TEST(InspectorTextTest, BorrowedDumpsReadTheBytesWhereTheyAre)
{
	for (size_t size : {size_t(0), size_t(1), size_t(16), size_t(17), size_t(31), size_t(1000)}) {
		std::string bytes(size, '\0');
		for (size_t i = 0; i < size; i++)
			bytes[i] = static_cast<char>(i * 29 + 3);
		Attribute record = Record(B_RAW_TYPE, bytes);
		for (InspectorMode mode : {InspectorMode::Hex, InspectorMode::Typed}) {
			SCOPED_TRACE(testing::Message() << size << " " << static_cast<int>(mode));
			Strings copied = Lines(record, mode);
			InspectorContent borrowed = InspectorText::Build(record, AttrNoError, mode,
				InspectorContent::Bytes::Borrowed);
			InspectorContent moved = std::move(borrowed);
			EXPECT_EQ(moved.Lines(), copied);
			InspectorContent again = moved;
			EXPECT_EQ(again.Joined(), InspectorText::Build(record, AttrNoError, mode).Joined());
		}

		std::string buffer = bytes + "x";
		const auto* data = reinterpret_cast<const uint8*>(buffer.data());
		InspectorContent kept = InspectorText::Hex(data, static_cast<uint32>(size));
		InspectorContent read = InspectorText::Hex(data, static_cast<uint32>(size),
			InspectorContent::Bytes::Borrowed);
		if (size == 0)
			continue;
		buffer[size - 1] = static_cast<char>(0xAB);
		std::string last = std::string(read.Line(read.CountLines() - 1));
		EXPECT_NE(last.find("AB"), std::string::npos) << last;
		EXPECT_NE(last, std::string(kept.Line(kept.CountLines() - 1)));
		EXPECT_EQ(kept.Lines(), Lines(record, InspectorMode::Hex));
	}
}


// A row that could not be read shows why in the typed view, as the row
// does; its bytes stay readable as text and hex.
TEST(InspectorTextTest, ErrorsShowAsTheRowShowsThem)
{
	Attribute record = Record(B_INT32_TYPE, Bytes<int32>({1}));
	EXPECT_EQ(Lines(record, InspectorMode::Typed, AttrDataError), Strings{"Reading error"});
	EXPECT_EQ(Lines(Record(B_INT32_TYPE, ""), InspectorMode::Typed), Strings{"<empty>"});
	EXPECT_EQ(Lines(record, InspectorMode::Hex, AttrDataError).size(), 1u);
}


TEST(InspectorTextTest, OpensInTheViewThatFits)
{
	struct Case {
		const char* what;
		uint32 type;
		std::string data;
		AttributeError status;
		InspectorMode mode;
	};
	const Case cases[] = {
		{"handled number", B_INT32_TYPE, Bytes<int32>({1}), AttrNoError, InspectorMode::Typed},
		{"handled raw bytes", B_RAW_TYPE, "\x01\x02", AttrNoError, InspectorMode::Typed},
		{"handled string", B_STRING_TYPE, "x\x01", AttrNoError, InspectorMode::Typed},
		{"unknown type, text", 'zzzz', "a\tb\nc", AttrUnknownType, InspectorMode::Text},
		{"unknown type, C string", 'zzzz', std::string("url\0", 4), AttrUnknownType,
			InspectorMode::Text},
		{"unhandled type, UTF-8", B_MESSENGER_TYPE, "日本", AttrTypeNotHandled,
			InspectorMode::Text},
		{"two NULs", 'zzzz', std::string("a\0\0", 3), AttrUnknownType, InspectorMode::Hex},
		{"inner NUL", 'zzzz', std::string("a\0b", 3), AttrUnknownType, InspectorMode::Hex},
		{"carriage return", 'zzzz', "a\r\n", AttrUnknownType, InspectorMode::Hex},
		{"invalid UTF-8", 'zzzz', "\xFF", AttrUnknownType, InspectorMode::Hex},
	};
	for (const Case& c : cases)
		EXPECT_EQ(InspectorText::InitialMode(Record(c.type, c.data), c.status), c.mode) << c.what;
}


TEST(InspectorTextTest, HeaderLines)
{
	EXPECT_EQ(BString(InspectorText::TypeLine(B_INT32_TYPE)), "Type: int32, 4C4F4E47, LONG");
	EXPECT_EQ(BString(InspectorText::SizeLine(65536)), "Size: 65536 bytes");
	EXPECT_EQ(BString(InspectorText::SizeLine(1)), "Size: 1 byte");
}


// A record that could not be read says which part and why; one read whole
// adds no line, whatever status it carries.
TEST(InspectorTextTest, ReasonLineForAFailedRead)
{
	struct Case {
		AttribReadError readStatus;
		status_t failure;
		const char* line;
	} cases[] = {
		{ReadInfoError, B_BAD_DATA, "Information could not be read: the stored value is malformed"},
		{ReadInfoError, B_PERMISSION_DENIED, "Information could not be read: permission denied"},
		{ReadDataError, B_IO_ERROR, "Data could not be read: input/output error"},
		// A short read, or a status without words: which part, no reason.
		{ReadDataError, B_OK, "Data could not be read"},
		{ReadInfoError, B_ERROR, "Information could not be read"},
		{ReadNoError, B_OK, ""},
		{ReadNoError, B_IO_ERROR, ""},
	};
	for (const Case& c : cases) {
		Attribute record("name", 0, 0, nullptr, c.readStatus);
		record.readFailure = c.failure;
		EXPECT_EQ(BString(InspectorText::ReasonLine(record)), c.line) << c.line;
	}
}
