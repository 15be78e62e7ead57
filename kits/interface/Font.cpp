/*
 * Describes a font as a pattern, size and face, and measures text through the process-wide font
 * service. Changing the pattern marks the engine font unresolved; EngineFont looks it up on first
 * need and keeps the result, and measuring and name queries go through it. Measurements are taken
 * at the screen's scale and divided back into units, and TruncateString builds on them to find
 * what fits.
 */
#include <Font.h>

#include <cstring>
#include <string>
#include <vector>

#include <ServerDoor.h>

namespace {

const BFont sPlain;
const BFont sBold = BFont::_System("sans-serif", B_BOLD_FACE);
const BFont sFixed = BFont::_System("monospace", B_REGULAR_FACE);

const char* const kEllipsis = "\xe2\x80\xa6";

}	// namespace

const BFont* be_plain_font = &sPlain;
const BFont* be_bold_font = &sBold;
const BFont* be_fixed_font = &sFixed;


BFont::BFont() = default;


// An atomic cannot be copied, so its value is loaded and passed on; the copy keeps a font already
// resolved and needs no lookup of its own.
BFont::BFont(const BFont& font)
	:
	fPattern(font.fPattern),
	fSize(font.fSize),
	fFace(font.fFace),
	fEngineFont(font.fEngineFont.load(std::memory_order_relaxed))
{
}


BFont::BFont(const BFont* font)
	:
	BFont(font != nullptr ? *font : *be_plain_font)
{
}


BFont&
BFont::operator=(const BFont& font)
{
	fPattern = font.fPattern;
	fSize = font.fSize;
	fFace = font.fFace;
	fEngineFont.store(font.fEngineFont.load(std::memory_order_relaxed),
		std::memory_order_relaxed);
	return *this;
}


BFont
BFont::_System(const char* pattern, uint16 face)
{
	// Nothing is looked up here: these are built before main.
	BFont font;
	font._SetPattern(pattern);
	font.SetFace(face);
	return font;
}


void
BFont::_SetPattern(const BString& pattern)
{
	fPattern = pattern;
	fEngineFont.store(kUnresolved, std::memory_order_relaxed);
}


status_t
BFont::SetFamilyAndStyle(const char* family, const char* style)
{
	BString pattern;
	// With the pattern "serif:bold", no family and the style "Italic", the part before the colon
	// is kept and the result is "serif:style=Italic".
	if (family == nullptr || *family == '\0') {
		// Keep the family, change the style.
		int32 colon = fPattern.FindFirst(':');
		fPattern.CopyInto(pattern, 0, colon >= 0 ? colon : fPattern.Length());
	} else
		pattern = family;
	if (style != nullptr && *style != '\0')
		pattern << ":style=" << style;
	int32 font = kserver::FontService::Default().FindFont(pattern.StdString());
	if (font < 0)
		return B_NAME_NOT_FOUND;
	_SetPattern(pattern);
	// Must follow _SetPattern, which resets the engine font to unresolved.
	fEngineFont.store(font, std::memory_order_relaxed);
	// A named style replaces the face bits; with them zero, a later SetFace to regular, bold or
	// italic sees a change and rebuilds the pattern.
	if (style != nullptr && *style != '\0')
		fFace = 0;
	return B_OK;
}


void
BFont::GetFamilyAndStyle(font_family* family, font_style* style) const
{
	auto& engine = kserver::FontService::Default();
	if (family != nullptr) {
		std::string name = engine.FamilyName(EngineFont());
		std::strncpy(*family, name.c_str(), B_FONT_FAMILY_LENGTH);
		(*family)[B_FONT_FAMILY_LENGTH] = '\0';
	}
	if (style != nullptr) {
		std::string name = engine.StyleName(EngineFont());
		std::strncpy(*style, name.c_str(), B_FONT_STYLE_LENGTH);
		(*style)[B_FONT_STYLE_LENGTH] = '\0';
	}
}


void
BFont::SetSize(float size)
{
	// A size out of range, or NaN, is ignored and the old one stays.
	if (size > 0 && size <= 10000)
		fSize = size;
}


void
BFont::SetFace(uint16 face)
{
	uint16 styleBits = B_BOLD_FACE | B_ITALIC_FACE | B_REGULAR_FACE;
	// With the style bits unchanged, the pattern and its resolved font stay valid.
	if ((face & styleBits) == (fFace & styleBits)) {
		fFace = face;
		return;
	}
	int32 colon = fPattern.FindFirst(':');
	BString pattern;
	fPattern.CopyInto(pattern, 0, colon >= 0 ? colon : fPattern.Length());
	if (face & B_BOLD_FACE)
		pattern << ":bold";
	if (face & B_ITALIC_FACE)
		pattern << ":italic";
	_SetPattern(pattern);
	fFace = face;
}


int32
BFont::EngineFont() const
{
	int32 font = fEngineFont.load(std::memory_order_relaxed);
	// Two threads may both find it unresolved and look up the same pattern, so either store will
	// do. A result of -1 is kept too and not looked up again.
	if (font == kUnresolved) {
		font = kserver::FontService::Default().FindFont(fPattern.StdString());
		fEngineFont.store(font, std::memory_order_relaxed);
	}
	return font;
}


void
BFont::GetHeight(font_height* height) const
{
	if (height == nullptr)
		return;
	// Measured at the screen's scale, so that metrics match what is drawn.
	float scale = kserver::WindowServer::Default().Scale();
	kserver::FontMetrics metrics = kserver::FontService::Default().Metrics(EngineFont(),
		fSize * scale);
	height->ascent = metrics.ascent / scale;
	height->descent = metrics.descent / scale;
	height->leading = metrics.leading / scale;
}


float
BFont::StringWidth(const char* string) const
{
	return string != nullptr ? StringWidth(string, static_cast<int32>(std::strlen(string))) : 0;
}


float
BFont::StringWidth(const char* string, int32 length) const
{
	if (string == nullptr || length <= 0)
		return 0;
	float scale = kserver::WindowServer::Default().Scale();
	return kserver::FontService::Default().Advance(EngineFont(), fSize * scale, string,
		static_cast<size_t>(length)) / scale;
}


void
BFont::TruncateString(BString* inOut, uint32 mode, float width) const
{
	if (inOut == nullptr || StringWidth(inOut->String()) <= width)
		return;
	const std::string& text = inOut->StdString();
	// Character boundaries, so that no UTF-8 sequence is cut.
	std::vector<size_t> starts;
	for (size_t i = 0; i < text.size(); i++) {
		if ((static_cast<uint8>(text[i]) & 0xc0) != 0x80)
			starts.push_back(i);
	}
	// The end counts as a boundary, so keeping no characters at the tail takes an empty substring.
	starts.push_back(text.size());
	size_t count = starts.size() - 1;

	auto build = [&](size_t keep) {
		std::string result;
		if (mode == B_TRUNCATE_BEGINNING) {
			result = kEllipsis + text.substr(starts[count - keep]);
		} else if (mode == B_TRUNCATE_MIDDLE) {
			// Keeping 5 characters leaves 3 before the ellipsis and 2 after it.
			size_t head = (keep + 1) / 2;
			size_t tail = keep - head;
			result = text.substr(0, starts[head]) + kEllipsis
				+ text.substr(starts[count - tail]);
		} else
			result = text.substr(0, starts[keep]) + kEllipsis;
		return result;
	};
	// The longest fit, by bisection over the number of characters kept.
	size_t low = 0;
	size_t high = count;
	while (low < high) {
		// Rounded up: with low 4 and high 5 this tries 5, where rounding down would give 4 again
		// and the loop might not end.
		size_t middle = (low + high + 1) / 2;
		std::string candidate = build(middle);
		if (StringWidth(candidate.c_str(), static_cast<int32>(candidate.size())) <= width)
			low = middle;
		else
			high = middle - 1;
	}
	std::string result = build(low);
	// Even the bare ellipsis may be too wide; the string is then emptied.
	if (low == 0 && StringWidth(result.c_str()) > width)
		result.clear();
	inOut->SetTo(result.c_str(), static_cast<int32>(result.size()));
}


bool
BFont::operator==(const BFont& other) const
{
	// The engine font is left out, so a resolved font equals an unresolved one with the same
	// description.
	return fPattern == other.fPattern && fSize == other.fSize && fFace == other.fFace;
}
