#pragma once

// Steps through a UTF-8 text by characters, as the text fields' caret
// moves: a byte that continues a character is never a place of its own.

#include <algorithm>

#include <String.h>
#include <SupportDefs.h>

namespace BPrivate {

inline bool
IsContinuationByte(char byte)
{
	return (static_cast<uint8>(byte) & 0xc0) == 0x80;
}


// The start of the character before offset (0 at the start).
inline int32
PreviousCharacter(const BString& text, int32 offset)
{
	if (offset <= 0)
		return 0;
	offset--;
	while (offset > 0 && IsContinuationByte(text[offset]))
		offset--;
	return offset;
}


// The start of the character after the one at offset (the length at the end).
inline int32
NextCharacter(const BString& text, int32 offset)
{
	int32 length = text.Length();
	if (offset >= length)
		return length;
	offset++;
	while (offset < length && IsContinuationByte(text[offset]))
		offset++;
	return offset;
}


// offset, held to the text and moved back to the start of its character.
inline int32
CharacterStart(const BString& text, int32 offset)
{
	offset = std::clamp(offset, 0, text.Length());
	while (offset > 0 && offset < text.Length() && IsContinuationByte(text[offset]))
		offset--;
	return offset;
}


// The character boundary in [start, end) of text nearest the pen position
// target (from start), given the width of text from start to any offset.
template<typename WidthTo>
int32
NearestBoundary(const BString& text, int32 start, int32 end, float target, WidthTo widthTo)
{
	int32 offset = start;
	float width = 0;
	while (offset < end) {
		int32 next = NextCharacter(text, offset);
		float nextWidth = widthTo(next);
		if (target < (width + nextWidth) / 2)
			break;
		offset = next;
		width = nextWidth;
	}
	return offset;
}


// text with the bytes [from, to) replaced by length bytes of insert.
inline BString
Spliced(const BString& text, int32 from, int32 to, const char* insert, int32 length)
{
	BString result(text.String(), from);
	result.Append(insert, length);
	result.Append(text.String() + to, text.Length() - to);
	return result;
}

}	// namespace BPrivate
