/*
 * Converts attribute data to editable text and back. Format and Parse both ask ShapeOf how a type
 * is laid out, then treat fixed-size types as one value per line, strings as a single text, and
 * the rest as hex bytes. Form::Plain skips the type and chooses between text and 0x-prefixed hex
 * by content. What FormatOne writes has to stay readable for ParseOne, so the two must be changed
 * together. Format falls back to hex and returns false when the data does not fit its type.
 */
#include "ValueText.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include <TypeConstants.h>

#include "ScalarText.h"

namespace {

// Chooses the branch in ParseOne and FormatOne. Text and Hex are dealt with by Parse and Format
// themselves and do not get that far.
enum class Kind { Signed, Unsigned, Pointer, Float, Double, Bool, Char, Text, Color, Point,
	Rect, Hex };

struct Shape {
	Kind kind;
	uint32 size;	// of one value; 0 for the variable kinds
};


// Types not listed, B_RAW_TYPE among them, are edited as hex. The size returned is the step Format
// takes through the data, so it must match what ParseOne appends for one value.
Shape
ShapeOf(uint32 type)
{
	switch (type) {
		case B_INT8_TYPE: return {Kind::Signed, 1};
		case B_INT16_TYPE: return {Kind::Signed, 2};
		case B_INT32_TYPE:
		case B_SSIZE_T_TYPE: return {Kind::Signed, 4};
		case B_INT64_TYPE:
		case B_OFF_T_TYPE:
		case B_TIME_TYPE: return {Kind::Signed, 8};
		case B_UINT8_TYPE: return {Kind::Unsigned, 1};
		case B_UINT16_TYPE: return {Kind::Unsigned, 2};
		case B_UINT32_TYPE:
		case B_SIZE_T_TYPE: return {Kind::Unsigned, 4};
		case B_UINT64_TYPE: return {Kind::Unsigned, 8};
		case B_POINTER_TYPE:
		case B_OBJECT_TYPE: return {Kind::Pointer, 4};
		case B_FLOAT_TYPE: return {Kind::Float, 4};
		case B_DOUBLE_TYPE: return {Kind::Double, 8};
		case B_BOOL_TYPE: return {Kind::Bool, 1};
		case B_CHAR_TYPE: return {Kind::Char, 1};
		case B_STRING_TYPE:
		case B_MIME_TYPE: return {Kind::Text, 0};
		case B_RGB_COLOR_TYPE: return {Kind::Color, 4};
		case B_POINT_TYPE: return {Kind::Point, 8};
		case B_RECT_TYPE: return {Kind::Rect, 16};
		default: return {Kind::Hex, 0};
	}
}


const char kHexDigits[] = "0123456789ABCDEF";


// Decodes each sequence to its code, because the byte patterns alone do not rule out the forbidden
// forms. E2 82 AC becomes 2, then 0x82, then 0x20AC. Empty data is valid, and a zero byte passes
// like other ASCII, so callers that forbid NUL check for it themselves.
bool
IsValidUtf8(const uint8* data, size_t size)
{
	for (size_t i = 0; i < size;) {
		uint8 byte = data[i];
		size_t length;
		uint32 code;
		if (byte < 0x80) {
			i++;
			continue;
		} else if ((byte & 0xE0) == 0xC0) {
			length = 2;
			code = byte & 0x1F;
		} else if ((byte & 0xF0) == 0xE0) {
			length = 3;
			code = byte & 0x0F;
		} else if ((byte & 0xF8) == 0xF0) {
			length = 4;
			code = byte & 0x07;
		} else
			return false;
		// A sequence cut off by the end of the data fails before its missing bytes are read.
		if (i + length > size)
			return false;
		for (size_t k = 1; k < length; k++) {
			if ((data[i + k] & 0xC0) != 0x80)
				return false;
			code = (code << 6) | (data[i + k] & 0x3F);
		}
		// Overlong forms, surrogates and codes past Unicode's end.
		static constexpr uint32 kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
		// kSmallest is indexed by sequence length. C0 80 decodes to 0, below the 0x80 that two
		// bytes must reach, so it is refused.
		if (code < kSmallest[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
			return false;
		i += length;
	}
	return true;
}


template<typename T>
void
Append(std::string* bytes, T value)
{
	bytes->append(reinterpret_cast<const char*>(&value), sizeof(value));
}


// Copies instead of casting the pointer, since data need not be aligned for T.
template<typename T>
T
Read(const uint8* data)
{
	T value;
	memcpy(&value, data, sizeof(value));
	return value;
}


// The shortest text that reads back as the same value.
template<typename T>
std::string
Shortest(T value)
{
	// Far longer than the shortest form of a double needs, so the conversion cannot run out of
	// room. to_chars writes no terminator; the end comes from result.ptr.
	char buffer[64];
	auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
	return std::string(buffer, result.ptr);
}


// Comma-separated parts of one line.
std::vector<std::string>
Parts(const std::string& line)
{
	// Gives at least one part, and empty parts are kept: "1,2," makes three, so a stray comma
	// shows up as a wrong count.
	std::vector<std::string> parts;
	size_t start = 0;
	while (true) {
		size_t comma = line.find(',', start);
		parts.push_back(line.substr(start, comma == std::string::npos ? comma : comma - start));
		if (comma == std::string::npos)
			break;
		start = comma + 1;
	}
	return parts;
}


// One line of a fixed-size type.
bool
ParseOne(const Shape& shape, const std::string& line, std::string* bytes, BString* error)
{
	// Appends one value to bytes. A failure in a later part leaves the earlier parts appended, and
	// Parse clears them.
	switch (shape.kind) {
		case Kind::Signed:
			return ScalarText::ParseInteger(line, shape.size, true, bytes, error);
		// A pointer is read as an unsigned number, so the hex FormatOne writes is accepted, and so
		// is decimal.
		case Kind::Unsigned:
		case Kind::Pointer:
			return ScalarText::ParseInteger(line, shape.size, false, bytes, error);
		case Kind::Float:
		{
			float value;
			if (!ScalarText::ParseReal(line, &value, error))
				return false;
			Append(bytes, value);
			return true;
		}
		case Kind::Double:
		{
			double value;
			if (!ScalarText::ParseReal(line, &value, error))
				return false;
			Append(bytes, value);
			return true;
		}
		case Kind::Bool:
		{
			const std::string text = ScalarText::Trimmed(line);
			if (strcasecmp(text.c_str(), "true") == 0)
				bytes->push_back(1);
			else if (strcasecmp(text.c_str(), "false") == 0)
				bytes->push_back(0);
			else {
				*error = "must be true or false";
				return false;
			}
			return true;
		}
		// Passed on untrimmed, because a space is a valid char.
		case Kind::Char:
			return ScalarText::ParseChar(line, bytes, error);
		case Kind::Color:
		{
			std::vector<std::string> parts = Parts(line);
			if (parts.size() != 4) {
				*error = "must be red, green, blue, alpha";
				return false;
			}
			for (const std::string& part : parts) {
				// Each part is one byte, 0 to 255, and may have spaces around it: "255, 128, 0,
				// 255" gives FF 80 00 FF.
				if (!ScalarText::ParseInteger(part, 1, false, bytes, error))
					return false;
			}
			return true;
		}
		case Kind::Point:
		case Kind::Rect:
		{
			std::vector<std::string> parts = Parts(line);
			// A point is two floats and a rect four, the 8 and 16 bytes ShapeOf states.
			const size_t count = shape.kind == Kind::Point ? 2 : 4;
			if (parts.size() != count) {
				*error = count == 2 ? "must be x, y" : "must be left, top, right, bottom";
				return false;
			}
			for (const std::string& part : parts) {
				float value;
				if (!ScalarText::ParseReal(part, &value, error))
					return false;
				Append(bytes, value);
			}
			return true;
		}
		default:
			return false;
	}
}


// data must hold at least shape.size bytes; Format makes sure of it by checking that the size is a
// whole multiple.
std::string
FormatOne(const Shape& shape, const uint8* data)
{
	switch (shape.kind) {
		case Kind::Signed:
			switch (shape.size) {
				case 1: return std::to_string(Read<int8>(data));
				case 2: return std::to_string(Read<int16>(data));
				case 4: return std::to_string(Read<int32>(data));
				default: return std::to_string(Read<int64>(data));
			}
		case Kind::Unsigned:
			switch (shape.size) {
				case 1: return std::to_string(Read<uint8>(data));
				case 2: return std::to_string(Read<uint16>(data));
				case 4: return std::to_string(Read<uint32>(data));
				default: return std::to_string(Read<uint64>(data));
			}
		case Kind::Pointer:
		{
			char text[16];
			snprintf(text, sizeof(text), "0x%08" PRIX32, Read<uint32>(data));
			return text;
		}
		case Kind::Float:
			return Shortest(Read<float>(data));
		case Kind::Double:
			return Shortest(Read<double>(data));
		case Kind::Bool:
			// Any nonzero byte reads as true, but parsing "true" writes 1, so a stored 2 does not
			// survive an edit.
			return data[0] != 0 ? "true" : "false";
		case Kind::Char:
			return ScalarText::FormatChar(data[0]);
		case Kind::Color:
			return std::to_string(data[0]) + ", " + std::to_string(data[1]) + ", "
				+ std::to_string(data[2]) + ", " + std::to_string(data[3]);
		case Kind::Point:
		case Kind::Rect:
		{
			std::string text;
			// Steps through the floats four bytes at a time, twice for a point and four times for
			// a rect.
			for (uint32 offset = 0; offset < shape.size; offset += 4) {
				if (offset > 0)
					text += ", ";
				text += Shortest(Read<float>(data + offset));
			}
			return text;
		}
		default:
			return std::string();
	}
}


// Whether a plain xattr's bytes read as text the user can edit as it is.
bool
IsPlainText(const uint8* data, uint32 size)
{
	// Text that starts with 0x is shown as hex, since Parse would take it for hex digits. The text
	// "0x41" appears as "0x30 78 34 31".
	if (size >= 2 && data[0] == '0' && (data[1] == 'x' || data[1] == 'X'))
		return false;
	for (uint32 i = 0; i < size; i++) {
		// Newline and tab are the only control characters let through. A zero byte counts as one,
		// so data with a NUL is shown as hex. Empty data passes and is shown as empty text.
		if ((data[i] < 0x20 && data[i] != '\n' && data[i] != '\t') || data[i] == 0x7F)
			return false;
	}
	return IsValidUtf8(data, size);
}

}	// namespace


BString
ValueText::FormatHex(const uint8* data, uint32 size)
{
	BString text;
	for (uint32 i = 0; i < size; i++) {
		if (i > 0)
			text << ' ';
		// High half first: byte 0x3F gives '3' and 'F'.
		char pair[3] = {kHexDigits[data[i] >> 4], kHexDigits[data[i] & 0x0F], '\0'};
		text << pair;
	}
	return text;
}


// Takes an optional 0x and then pairs of digits with any white space between pairs. No digits at
// all is a success with no bytes. A failure leaves bytes empty.
bool
ValueText::ParseHex(const char* text, std::string* bytes)
{
	bytes->clear();
	const char* c = text;
	while (isspace(static_cast<unsigned char>(*c)))
		c++;
	if (c[0] == '0' && (c[1] == 'x' || c[1] == 'X'))
		c += 2;
	for (; *c != '\0'; c++) {
		if (isspace(static_cast<unsigned char>(*c)))
			continue;
		int high = ScalarText::HexValue(c[0]);
		// c[1] is looked at only once c[0] is known to be a digit and so not the terminator. An
		// odd digit at the end meets the terminator there and fails, as does a pair split by a
		// space.
		int low = high < 0 ? -1 : ScalarText::HexValue(c[1]);
		if (low < 0) {
			bytes->clear();
			return false;
		}
		bytes->push_back(static_cast<char>(high * 16 + low));
		// Steps over the second digit; the loop itself steps over the first.
		c++;
	}
	return true;
}


// Text is filled in either way. False means the bytes do not form values of the type and are shown
// as plain hex, which Parse would not read back under that type.
bool
ValueText::Format(uint32 type, Form form, const uint8* data, uint32 size, BString* text)
{
	text->Truncate(0);
	if (form == Form::Plain) {
		if (IsPlainText(data, size))
			text->SetTo(reinterpret_cast<const char*>(data), static_cast<int32>(size));
		else
			*text << "0x" << FormatHex(data, size);
		return true;
	}

	const Shape shape = ShapeOf(type);
	if (shape.kind == Kind::Hex) {
		*text = FormatHex(data, size);
		return true;
	}
	if (shape.kind == Kind::Text) {
		// Exactly one NUL, the last byte, and valid UTF-8 before it.
		if (size > 0 && data[size - 1] == 0 && memchr(data, 0, size - 1) == nullptr
			&& IsValidUtf8(data, size - 1)) {
			// The terminator is left out here, and Parse puts it back.
			text->SetTo(reinterpret_cast<const char*>(data), static_cast<int32>(size - 1));
			return true;
		}
		*text = FormatHex(data, size);
		return false;
	}
	// Six bytes of an int32 are no whole number of values. Text and Hex, the kinds with size 0,
	// have returned by now, so the remainder never divides by zero.
	if (size == 0 || size % shape.size != 0) {
		*text = FormatHex(data, size);
		return false;
	}
	std::string lines;
	for (uint32 offset = 0; offset < size; offset += shape.size) {
		if (offset > 0)
			lines += '\n';
		// A newline char is written as an escape, so the line breaks in the result only separate
		// values.
		lines += FormatOne(shape, data + offset);
	}
	text->SetTo(lines.c_str(), static_cast<int32>(lines.size()));
	return true;
}


// After a failure bytes is empty and error holds the reason; after a success error is empty.
bool
ValueText::Parse(uint32 type, Form form, const char* text, std::string* bytes, BString* error)
{
	bytes->clear();
	error->Truncate(0);
	if (form == Form::Plain) {
		// The trimmed copy only decides whether this is hex. Other text is stored as typed, with
		// its outer spaces and without a terminating NUL.
		std::string trimmed = ScalarText::Trimmed(text);
		if (!ScalarText::StartsWithHexPrefix(trimmed)) {
			bytes->assign(text);
			return true;
		}
		if (!ParseHex(text, bytes)) {
			*error = "is not hex bytes (two hex digits each)";
			return false;
		}
		return true;
	}

	const Shape shape = ShapeOf(type);
	if (shape.kind == Kind::Hex) {
		if (!ParseHex(text, bytes)) {
			*error = "is not hex bytes (two hex digits each)";
			return false;
		}
		return true;
	}
	if (shape.kind == Kind::Text) {
		// Empty text is allowed and becomes a single NUL byte, which Format shows as empty text
		// again.
		bytes->assign(text);
		if (!IsValidUtf8(reinterpret_cast<const uint8*>(bytes->data()), bytes->size())) {
			*error = "is not valid UTF-8 text";
			bytes->clear();
			return false;
		}
		bytes->push_back('\0');
		return true;
	}

	std::vector<std::string> lines;
	for (const char* start = text;;) {
		const char* end = strchr(start, '\n');
		// Runs at least once, so lines is never empty, even for empty text.
		lines.emplace_back(start, end == nullptr ? strlen(start) : size_t(end - start));
		if (end == nullptr)
			break;
		start = end + 1;
	}
	// One newline at the end is no further value.
	if (lines.size() > 1 && lines.back().empty())
		lines.pop_back();
	// A char is exempt because one space is a value; an empty one gets its own message from
	// ParseChar.
	if (lines.size() == 1 && ScalarText::Trimmed(lines[0]).empty() && shape.kind != Kind::Char) {
		*error = "needs a value";
		return false;
	}
	for (size_t i = 0; i < lines.size(); i++) {
		BString reason;
		if (!ParseOne(shape, lines[i], bytes, &reason)) {
			if (lines.size() > 1)
				error->SetToFormat("on line %zu %s", i + 1, reason.String());
			else
				*error = reason;
			// Drops the values of the lines before, so the caller never gets half a list.
			bytes->clear();
			return false;
		}
	}
	return true;
}
