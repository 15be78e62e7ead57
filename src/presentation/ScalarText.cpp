/*
 * Turns the text of a single value into bytes and, for a char, a byte back into text. The number
 * parsers trim the text, convert it, insist that the conversion used all of it, and check the
 * range before they store a result. Integers and chars are appended to the caller's string, so
 * several values can be collected in one buffer, while reals go to a variable the caller appends
 * itself. A failed parse sets the error and adds no bytes.
 */
#include "ScalarText.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Copies the value's memory as it lies, so the width of T decides how many bytes are added.
template<typename T>
void
Append(std::string* bytes, T value)
{
	bytes->append(reinterpret_cast<const char*>(&value), sizeof(value));
}


// Serves both ParseReal overloads, with the width of T choosing the C function. A float goes
// through strtof directly, which rounds once; going through a double would round twice.
template<typename T>
bool
ParseRealOf(const std::string& raw, T* value, BString* error)
{
	const std::string text = ScalarText::Trimmed(raw);
	// The C functions set errno on a range error but do not clear it on success, so an old ERANGE
	// would otherwise be taken for this call's.
	errno = 0;
	char* end = nullptr;
	const bool isFloat = sizeof(T) == sizeof(float);
	T result = isFloat ? static_cast<T>(strtof(text.c_str(), &end))
		: static_cast<T>(strtod(text.c_str(), &end));
	// end must reach the end of the text, so "1.5x" fails. Empty text needs its own test, because
	// there end equals both the start and the end.
	if (text.empty() || end != text.c_str() + text.size()) {
		*error = "is not a number";
		return false;
	}
	// Too large for the width; a value too small for it becomes 0 or a
	// denormal, which is the nearest the type holds.
	if (errno == ERANGE && std::isinf(result)) {
		*error = isFloat ? "is too large for a float" : "is too large for a double";
		return false;
	}
	*value = result;
	return true;
}

}	// namespace


int
ScalarText::HexValue(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}

// Blank text gives an empty string. Newlines are not trimmed.
std::string
ScalarText::Trimmed(const std::string& text)
{
	size_t start = text.find_first_not_of(" \t\r");
	if (start == std::string::npos)
		return std::string();
	size_t end = text.find_last_not_of(" \t\r");
	return text.substr(start, end - start + 1);
}

bool
ScalarText::StartsWithHexPrefix(const std::string& text)
{
	return text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

// Brings each notation to a 64-bit pattern, checks it against the width, then writes the low size
// bytes. size must be 1, 2, 4 or 8.
bool
ScalarText::ParseInteger(const std::string& raw, uint32 size, bool isSigned, std::string* bytes,
	BString* error)
{
	const std::string text = Trimmed(raw);
	const int bits = static_cast<int>(size * 8);
	// Shifting a 64-bit value by 64 is undefined, so the full width is a case of its own. For size
	// 1 the limits come out as 255 unsigned and -128 to 127 signed.
	const uint64 unsignedMax = bits == 64 ? UINT64_MAX : (uint64(1) << bits) - 1;
	const int64 signedMax = static_cast<int64>(unsignedMax >> 1);
	const int64 signedMin = -signedMax - 1;
	auto rangeError = [&] {
		if (isSigned)
			error->SetToFormat("must be from %" PRId64 " to %" PRId64, signedMin, signedMax);
		else
			error->SetToFormat("must be from 0 to %" PRIu64, unsignedMax);
		return false;
	};

	uint64 pattern = 0;
	if (StartsWithHexPrefix(text)) {
		// Hex gives the bits: 0xFF is -1 as an int8.
		const char* digits = text.c_str() + 2;
		// from_chars reports digits that overflow 64 bits apart from text that is no number, so
		// each gets its own message. A bare "0x" has no digits and is not a hex number.
		auto result = std::from_chars(digits, text.c_str() + text.size(), pattern, 16);
		if (result.ec == std::errc::result_out_of_range)
			return rangeError();
		if (result.ec != std::errc() || result.ptr != text.c_str() + text.size()) {
			*error = "is not a hex number";
			return false;
		}
		// Fits 64 bits but not the width: 0x1FF for one byte.
		if (pattern > unsignedMax)
			return rangeError();
	} else if (isSigned) {
		const char* start = text.c_str();
		// from_chars does not accept a leading plus sign, so it is stepped over.
		if (*start == '+')
			start++;
		int64 value = 0;
		auto result = std::from_chars(start, text.c_str() + text.size(), value, 10);
		if (result.ec == std::errc::result_out_of_range)
			return rangeError();
		if (text.empty() || result.ec != std::errc()
			|| result.ptr != text.c_str() + text.size()) {
			*error = "is not a whole number";
			return false;
		}
		if (value < signedMin || value > signedMax)
			return rangeError();
		// The conversion keeps the two's complement bits: -2 becomes 0xFFFFFFFFFFFFFFFE, and for
		// one byte 0xFE is written.
		pattern = static_cast<uint64>(value);
	} else {
		const char* start = text.c_str();
		if (*start == '+')
			start++;
		// from_chars would reject the sign for an unsigned type, and "-5" would be called no whole
		// number. Here it gets the range message instead.
		if (*start == '-') {
			// A minus sign is a value below 0, not a digit error.
			std::string rest(start + 1);
			if (!rest.empty() && std::all_of(rest.begin(), rest.end(), ::isdigit))
				return rangeError();
		}
		auto result = std::from_chars(start, text.c_str() + text.size(), pattern, 10);
		if (result.ec == std::errc::result_out_of_range)
			return rangeError();
		if (text.empty() || result.ec != std::errc()
			|| result.ptr != text.c_str() + text.size()) {
			*error = "is not a whole number";
			return false;
		}
		if (pattern > unsignedMax)
			return rangeError();
	}
	// Host order, as the renderer reads values.
	switch (size) {
		// The casts drop only high bytes that the range checks have shown to be zero or copies of
		// the sign.
		case 1: Append(bytes, static_cast<uint8>(pattern)); break;
		case 2: Append(bytes, static_cast<uint16>(pattern)); break;
		case 4: Append(bytes, static_cast<uint32>(pattern)); break;
		default: Append(bytes, pattern); break;
	}
	return true;
}


bool
ScalarText::ParseReal(const std::string& raw, float* value, BString* error)
{
	return ParseRealOf(raw, value, error);
}


bool
ScalarText::ParseReal(const std::string& raw, double* value, BString* error)
{
	return ParseRealOf(raw, value, error);
}


// The text is not trimmed, since a single space is a value here. A lone backslash is refused,
// because it only starts an escape.
bool
ScalarText::ParseChar(const std::string& text, std::string* bytes, BString* error)
{
	if (text.size() == 1 && text[0] != '\\') {
		bytes->push_back(text[0]);
		return true;
	}
	if (text.size() < 2 || text[0] != '\\') {
		*error = text.empty() ? "needs one character"
			: "must be one byte (one ASCII character) or a C escape";
		return false;
	}
	// Pairs of the letter after the backslash and the byte it stands for, walked two at a time.
	// The null escape is not in it, as a zero byte would be lost among the pairs; the octal branch
	// reads "\0".
	static const char kNamed[] = "n\nt\tr\ra\ab\bf\fv\v\\\\''\"\"??";
	if (text.size() == 2) {
		for (const char* pair = kNamed; *pair != '\0'; pair += 2) {
			if (pair[0] == text[1]) {
				bytes->push_back(pair[1]);
				return true;
			}
		}
	}
	unsigned value = 0;
	size_t digits = 0;
	// One or two hex digits: "\x41" gives 4 * 16 + 1 = 65.
	if (text[1] == 'x' && text.size() >= 3 && text.size() <= 4) {
		for (size_t i = 2; i < text.size(); i++) {
			int digit = HexValue(text[i]);
			if (digit < 0)
				break;
			value = value * 16 + static_cast<unsigned>(digit);
			digits++;
		}
		// The loop stops at a bad digit, so a count short of the text's length means something was
		// left over.
		if (digits == text.size() - 2) {
			bytes->push_back(static_cast<char>(value));
			return true;
		}
	} else if (text.size() <= 4) {
		// One to three octal digits: "\101" gives 65. "\777" is 511, too large for a byte, and is
		// refused below.
		for (size_t i = 1; i < text.size(); i++) {
			if (text[i] < '0' || text[i] > '7')
				break;
			value = value * 8 + static_cast<unsigned>(text[i] - '0');
			digits++;
		}
		if (digits == text.size() - 1 && value <= 0xFF) {
			bytes->push_back(static_cast<char>(value));
			return true;
		}
	}
	*error = "is not a C escape of one byte";
	return false;
}


// ParseChar reads every result back to the same byte. The backslash is escaped for that reason,
// while quotes can stand alone.
std::string
ScalarText::FormatChar(uint8 byte)
{
	switch (byte) {
		case '\n': return "\\n";
		case '\t': return "\\t";
		case '\r': return "\\r";
		case '\a': return "\\a";
		case '\b': return "\\b";
		case '\f': return "\\f";
		case '\v': return "\\v";
		case '\\': return "\\\\";
		case 0: return "\\0";
	}
	if (byte >= 0x20 && byte < 0x7F)
		return std::string(1, static_cast<char>(byte));
	char text[8];
	snprintf(text, sizeof(text), "\\x%02X", byte);
	return text;
}
