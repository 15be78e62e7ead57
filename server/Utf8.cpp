#include "Utf8.h"

namespace kserver {

uint32_t
DecodeUtf8(const char*& text, const char* end)
{
	const auto* p = reinterpret_cast<const uint8_t*>(text);
	const auto* stop = reinterpret_cast<const uint8_t*>(end);
	uint8_t lead = *p++;
	if (lead < 0x80) {
		text = reinterpret_cast<const char*>(p);
		return lead;
	}

	int count;
	uint32_t value;
	// The first continuation byte's range rules out overlongs, surrogates
	// and values past U+10FFFF.
	uint8_t low = 0x80;
	uint8_t high = 0xbf;
	if (lead >= 0xc2 && lead <= 0xdf) {
		count = 1;
		value = lead & 0x1f;
	} else if (lead >= 0xe0 && lead <= 0xef) {
		count = 2;
		value = lead & 0x0f;
		if (lead == 0xe0)
			low = 0xa0;
		else if (lead == 0xed)
			high = 0x9f;
	} else if (lead >= 0xf0 && lead <= 0xf4) {
		count = 3;
		value = lead & 0x07;
		if (lead == 0xf0)
			low = 0x90;
		else if (lead == 0xf4)
			high = 0x8f;
	} else {
		text = reinterpret_cast<const char*>(p);
		return kReplacementCharacter;
	}

	for (int i = 0; i < count; i++) {
		if (p == stop || *p < low || *p > high) {
			// The bytes so far form one invalid subsequence; the
			// offending byte starts the next character.
			text = reinterpret_cast<const char*>(p);
			return kReplacementCharacter;
		}
		value = (value << 6) | (*p++ & 0x3f);
		low = 0x80;
		high = 0xbf;
	}
	text = reinterpret_cast<const char*>(p);
	return value;
}

}	// namespace kserver
