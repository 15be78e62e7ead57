#pragma once

// Readers of the three byte renderings, written from the texts' rules alone
// so that a rendering can be checked by turning it back into its bytes.
// Each is strict: a text that the rendering could not have produced (a
// lowercase digit, a needless octal escape, a bare quote) is refused.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace fuzz {

using Bytes = std::vector<uint8_t>;

inline int
HexDigit(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}


// Two uppercase digits and a space per byte.
inline bool
ReadHex(std::string_view text, Bytes* bytes)
{
	if (text.size() % 3 != 0)
		return false;
	bytes->clear();
	for (size_t i = 0; i < text.size(); i += 3) {
		int high = HexDigit(text[i]);
		int low = HexDigit(text[i + 1]);
		if (high < 0 || low < 0 || text[i + 2] != ' ')
			return false;
		bytes->push_back(static_cast<uint8_t>(high << 4 | low));
	}
	return true;
}


inline bool
IsPrintable(uint8_t byte)
{
	return byte >= 0x20 && byte <= 0x7F;
}


inline char
NamedEscape(uint8_t byte)
{
	switch (byte) {
		case 0x07: return 'a';
		case 0x08: return 'b';
		case 0x09: return 't';
		case 0x0A: return 'n';
		case 0x0B: return 'v';
		case 0x0C: return 'f';
		case 0x0D: return 'r';
		case '"': return '"';
		case '\'': return '\'';
		case '\\': return '\\';
	}
	return 0;
}


// The byte a named escape stands for, or -1.
inline int
NamedByte(char name)
{
	switch (name) {
		case 'a': return 0x07;
		case 'b': return 0x08;
		case 't': return 0x09;
		case 'n': return 0x0A;
		case 'v': return 0x0B;
		case 'f': return 0x0C;
		case 'r': return 0x0D;
		case '"': return '"';
		case '\'': return '\'';
		case '\\': return '\\';
	}
	return -1;
}


// Printable bytes as themselves, "%%" for '%', a named escape where one
// exists, three octal digits for every other byte.
inline bool
ReadCString(std::string_view text, Bytes* bytes)
{
	bytes->clear();
	for (size_t i = 0; i < text.size(); i++) {
		const uint8_t c = static_cast<uint8_t>(text[i]);
		if (c == '%') {
			if (i + 1 >= text.size() || text[i + 1] != '%')
				return false;
			bytes->push_back('%');
			i++;
			continue;
		}
		if (c != '\\') {
			if (!IsPrintable(c) || NamedEscape(c) != 0)
				return false;
			bytes->push_back(c);
			continue;
		}
		if (++i >= text.size())
			return false;
		int byte = NamedByte(text[i]);
		if (byte < 0) {
			if (i + 2 >= text.size())
				return false;
			int value = 0;
			for (int digit = 0; digit < 3; digit++) {
				char d = text[i + digit];
				if (d < '0' || d > '7')
					return false;
				value = value * 8 + (d - '0');
			}
			if (value > 0xFF)
				return false;
			byte = value;
			// An octal escape only where nothing shorter says the byte.
			if (IsPrintable(static_cast<uint8_t>(byte))
				|| NamedEscape(static_cast<uint8_t>(byte)) != 0)
				return false;
			i += 2;
		}
		bytes->push_back(static_cast<uint8_t>(byte));
	}
	return true;
}

}	// namespace fuzz
