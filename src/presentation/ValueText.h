#pragma once

// An attribute's value as the text a user edits, both ways, by type:
// integers in decimal (or hex with 0x), floats as C numbers, bool as
// true/false, char as one character or a C escape, strings as UTF-8 with
// the one trailing NUL stored, rgb_color, point and rect as comma-separated
// numbers, and everything else (raw data, types not handled, unknown codes,
// plain xattrs) as hex bytes. A plain xattr's text without a 0x prefix is
// taken as its bytes. Fixed-size types hold one value a line.

#include <string>

#include <String.h>
#include <SupportDefs.h>

class ValueText {
public:
	// How the bytes are read and written: the type's own form, or the
	// bytes of a plain xattr (a name in another namespace).
	enum class Form { Typed, Plain };

	// The text for data, or false when no text of the type gives those
	// bytes back (a string without its NUL, a size that is not a whole
	// number of values): text then holds the bytes as hex.
	static bool Format(uint32 type, Form form, const uint8* data, uint32 size,
		BString* text);

	// The bytes that text stands for. False with a reason in error when it
	// does not parse or does not fit, worded to follow "The value "
	// ("must be from 0 to 255", "on line 2 is not a number").
	static bool Parse(uint32 type, Form form, const char* text, std::string* bytes,
		BString* error);

	// Hex bytes, two digits each, spaces between pairs allowed, an
	// optional 0x first.
	static bool ParseHex(const char* text, std::string* bytes);
	static BString FormatHex(const uint8* data, uint32 size);
};
