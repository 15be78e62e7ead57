#pragma once

// One value of an attribute as text, for ValueText: whole numbers of a
// width, floats and doubles, and one char as a character or a C escape.
// Parsing appends the value's bytes in host order; a failure leaves a
// reason in error, worded to follow "The value ".

#include <string>

#include <String.h>
#include <SupportDefs.h>

class ScalarText {
public:
	// size bytes, signed or not; decimal, or hex with 0x giving the bits.
	static bool ParseInteger(const std::string& raw, uint32 size, bool isSigned,
		std::string* bytes, BString* error);
	static bool ParseReal(const std::string& raw, float* value, BString* error);
	static bool ParseReal(const std::string& raw, double* value, BString* error);
	static bool ParseChar(const std::string& text, std::string* bytes, BString* error);
	static std::string FormatChar(uint8 byte);

	// The value of one hex digit, or -1.
	static int HexValue(char c);
	// Without the spaces, tabs and carriage returns at either end.
	static std::string Trimmed(const std::string& text);
	static bool StartsWithHexPrefix(const std::string& text);
};
