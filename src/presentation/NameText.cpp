#include "NameText.h"

#include "AttributeItem.h"

namespace {

// The length of the well-formed UTF-8 sequence at text (of left bytes) that
// is not a control character, or 0.
size_t
PrintableSequence(const uint8* text, size_t left)
{
	const uint8 lead = text[0];
	if (lead >= 0x20 && lead < 0x7F)
		return 1;
	size_t length;
	uint32 lowest;
	uint32 code;
	if (lead >= 0xC2 && lead <= 0xDF) {
		length = 2;
		lowest = 0x80;
		code = lead & 0x1F;
	} else if (lead >= 0xE0 && lead <= 0xEF) {
		length = 3;
		lowest = 0x800;
		code = lead & 0x0F;
	} else if (lead >= 0xF0 && lead <= 0xF4) {
		length = 4;
		lowest = 0x10000;
		code = lead & 0x07;
	} else
		return 0;
	if (left < length)
		return 0;
	for (size_t i = 1; i < length; i++) {
		if ((text[i] & 0xC0) != 0x80)
			return 0;
		code = (code << 6) | (text[i] & 0x3F);
	}
	// Overlong forms, surrogates, beyond Unicode, and the C1 controls.
	if (code < lowest || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF
		|| (code >= 0x80 && code <= 0x9F))
		return 0;
	return length;
}

}	// namespace


BString
NameText::Escaped(const BString& name)
{
	BString escaped;
	AttributeItem::ConvCString(reinterpret_cast<const uint8*>(name.String()), escaped,
		static_cast<uint32>(name.Length()));
	return escaped;
}


BString
NameText::Printable(const BString& text)
{
	const auto* bytes = reinterpret_cast<const uint8*>(text.String());
	const size_t size = static_cast<size_t>(text.Length());
	BString printable;
	size_t i = 0;
	while (i < size) {
		// A run of good characters goes in whole.
		size_t run = i;
		while (run < size) {
			size_t length = PrintableSequence(bytes + run, size - run);
			if (length == 0)
				break;
			run += length;
		}
		if (run > i)
			printable.Append(text.String() + i, static_cast<int32>(run - i));
		if (run < size) {
			BString escape;
			AttributeItem::ConvCString(bytes + run, escape, 1);
			printable << escape;
			run++;
		}
		i = run;
	}
	return printable;
}
