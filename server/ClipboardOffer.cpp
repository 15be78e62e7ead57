/*
 * Holds one clipboard content in the forms other programs may ask for, converted once at
 * construction. Convert then hands out shared pointers to those constant bytes, so a conversion
 * can outlive the offer. Without text, only the attribute target is offered.
 */
#include "ClipboardOffer.h"

#include "Utf8.h"

namespace kserver {

namespace {

constexpr const char* kUtf8String = "UTF8_STRING";
constexpr const char* kPlainUtf8 = "text/plain;charset=utf-8";
constexpr const char* kText = "TEXT";
constexpr const char* kString = "STRING";

}	// namespace


ClipboardOffer::ClipboardOffer(ClipboardBytes flattened, std::optional<std::string> text,
	bool holdsAttributes)
	:
	fFlattened(std::make_shared<const ClipboardBytes>(std::move(flattened))),
	fHoldsAttributes(holdsAttributes)
{
	fTargets.push_back(kAttributeTarget);
	if (!text)
		return;
	auto utf8 = std::make_shared<const ClipboardBytes>(text->begin(), text->end());
	ClipboardBytes latin1 = Utf8ToLatin1(*text);
	// Plain ASCII reads the same in both; share the bytes.
	fLatin1 = latin1 == *utf8 ? utf8 : std::make_shared<const ClipboardBytes>(std::move(latin1));
	// Moved only now, because fLatin1 above may have taken a share of the same bytes. A null fText
	// is how Convert knows there is no text.
	fText = std::move(utf8);
	for (const char* target : {kUtf8String, kPlainUtf8, kText, kString})
		fTargets.push_back(target);
}


bool
ClipboardOffer::Convert(std::string_view target, Conversion* conversion) const
{
	if (target == kAttributeTarget) {
		*conversion = Conversion{kAttributeTarget, fFlattened};
		return true;
	}
	if (fText == nullptr)
		return false;
	// TEXT leaves the choice of encoding to the owner, so the answer names UTF8_STRING as its
	// type.
	if (target == kUtf8String || target == kText)
		*conversion = Conversion{kUtf8String, fText};
	else if (target == kPlainUtf8)
		*conversion = Conversion{kPlainUtf8, fText};
	else if (target == kString)
		*conversion = Conversion{kString, fLatin1};
	else
		return false;
	return true;
}


const std::vector<std::string>&
ClipboardOffer::TextTargets()
{
	// TEXT is left out; Convert would answer it as UTF8_STRING anyway.
	static const std::vector<std::string> targets = {kUtf8String, kPlainUtf8, kString};
	return targets;
}


ClipboardBytes
ClipboardOffer::Utf8ToLatin1(std::string_view text)
{
	ClipboardBytes latin1;
	latin1.reserve(text.size());
	const char* p = text.data();
	const char* end = p + text.size();
	while (p < end) {
		uint32_t c = DecodeUtf8(p, end);
		// Latin-1 equals the first 256 code points: U+00E9 becomes the byte 0xe9, while U+20AC has
		// no place and becomes a question mark.
		latin1.push_back(c <= 0xff ? static_cast<uint8_t>(c) : '?');
	}
	return latin1;
}


std::string
ClipboardOffer::Latin1ToUtf8(std::string_view text)
{
	std::string utf8;
	utf8.reserve(text.size());
	for (char c : text) {
		auto byte = static_cast<uint8_t>(c);
		if (byte < 0x80) {
			utf8.push_back(c);
		} else {
			// Two bytes suffice up to 0xff: 0xe9 gives 0xc3 and 0xa9.
			utf8.push_back(static_cast<char>(0xc0 | (byte >> 6)));
			utf8.push_back(static_cast<char>(0x80 | (byte & 0x3f)));
		}
	}
	return utf8;
}

}	// namespace kserver
