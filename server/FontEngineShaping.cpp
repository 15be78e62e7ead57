/*
 * Turns UTF-8 text into placed glyphs. _LayOut cuts left-to-right text into words and reuses the
 * shaped glyphs a SizedFont keeps for them; text with right-to-left characters goes run by run, in
 * visual order, through _Shape instead. Both ways meet in _ShapeInto, which splits the text into
 * stretches of one face and shapes them with the ASCII shaper, with HarfBuzz or, for want of it,
 * unshaped, and in _Place, which moves the pen and emits what touches the clip. Offsets and
 * advances are 26.6 fixed point until a glyph is placed. The scratch vectors and the HarfBuzz
 * buffer belong to the engine, so its lock must be held.
 */
#include "FontEngine.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include "BidiRuns.h"
#include "FontEngineParts.h"
#include "Utf8.h"

namespace kserver {

namespace {

// Characters that belong to the cluster before them and so to its face:
// marks, joiners, variation selectors, emoji modifiers and tags.
bool
ContinuesCluster(uint32_t codePoint)
{
	if (codePoint < 0x300)
		return false;
	// Joiners and tags are format characters and emoji modifiers are symbols, so the mark
	// categories below would miss them.
	if (codePoint == 0x200c || codePoint == 0x200d || (codePoint >= 0xfe00 && codePoint <= 0xfe0f)
		|| (codePoint >= 0x1f3fb && codePoint <= 0x1f3ff)
		|| (codePoint >= 0xe0020 && codePoint <= 0xe007f))
		return true;
	const HarfBuzzLibrary* harfBuzz = HarfBuzzLibrary::Get();
	if (harfBuzz == nullptr) {
		// The combining blocks, for want of the full table.
		return (codePoint >= 0x300 && codePoint <= 0x36f)
			|| (codePoint >= 0x1ab0 && codePoint <= 0x1aff)
			|| (codePoint >= 0x1dc0 && codePoint <= 0x1dff)
			|| (codePoint >= 0x20d0 && codePoint <= 0x20ff)
			|| (codePoint >= 0xfe20 && codePoint <= 0xfe2f);
	}
	switch (harfBuzz->unicodeGeneralCategory(harfBuzz->unicodeFuncsGetDefault(), codePoint)) {
		case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
		case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
		case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
			return true;
		default:
			return false;
	}
}


bool
PrintableAscii(const uint32_t* text, size_t length)
{
	for (size_t i = 0; i < length; i++) {
		if (text[i] < 0x20 || text[i] > 0x7e)
			return false;
	}
	return true;
}

}	// namespace


void
FontEngine::_LayOut(SizedFont& sized, const char* text, size_t length, Pen& pen)
{
	const char* end = text + length;
	// Bytes below 0xd6 start no character from U+0590 on.
	bool bidi = false;
	for (const char* scan = text; scan < end && !bidi;) {
		if (static_cast<uint8_t>(*scan) < 0xd6) {
			scan++;
			continue;
		}
		bidi = IsRightToLeft(DecodeUtf8(scan, end));
	}

	std::vector<uint32_t>& codePoints = fCodePoints;
	if (bidi) {
		codePoints.clear();
		for (const char* at = text; at < end;)
			codePoints.push_back(DecodeUtf8(at, end));
		for (const BidiRun& run : VisualRuns(codePoints))
			_Shape(sized, codePoints.data() + run.start, run.length, run.rightToLeft, pen);
		pen.consumed = length;
		return;
	}

	// Words, pieces that end after a space, or after a bounded count of
	// characters, never inside a cluster: shaping stops with the pen. The
	// fonts shape a space and what follows it alike whether or not they
	// are shaped together.
	const char* at = text;
	while (at < end && pen.x64 <= pen.stop64) {
		const char* start = at;
		if (_PlaceKeptAsciiWord(sized, at, end, pen))
			continue;
		codePoints.clear();
		while (at < end) {
			uint32_t codePoint = DecodeUtf8(at, end);
			codePoints.push_back(codePoint);
			// The text "a cat" gives "a " and "cat"; 300 letters without a space give four pieces
			// of 64 and one of 44. A mark after the cut extends the piece, up to 256 code points,
			// where it ends even inside a cluster.
			if (at < end && (codePoint == ' ' || codePoints.size() >= 64)) {
				const char* next = at;
				if (!ContinuesCluster(DecodeUtf8(next, end)) || codePoints.size() >= 256)
					break;
			}
		}
		_ShapeWord(sized, std::string_view(start, static_cast<size_t>(at - start)),
			codePoints.data(), codePoints.size(), pen);
	}
	pen.consumed = static_cast<size_t>(at - text);
}


bool
FontEngine::_PlaceKeptAsciiWord(SizedFont& sized, const char*& at, const char* end, Pen& pen)
{
	// The same bounds as for any word (no ASCII character continues a
	// cluster), found on the bytes: a word already kept needs no decoding.
	const char* scan = at;
	while (scan < end) {
		auto byte = static_cast<uint8_t>(*scan);
		if (byte >= 0x80)
			return false;
		scan++;
		// These limits must match those in _LayOut, or the bytes looked up here would not be the
		// words kept there.
		if (scan < end && (byte == ' ' || scan - at >= 64)) {
			// A character beyond ASCII after the cut may be a mark that belongs to this word, so
			// the decoding path decides; at is still unmoved.
			if (static_cast<uint8_t>(*scan) >= 0x80)
				return false;
			break;
		}
	}
	auto length = static_cast<size_t>(scan - at);
	const std::vector<ShapedGlyph>* kept = sized.KeptWord(std::string_view(at, length));
	if (kept == nullptr)
		return false;
	_Place(*kept, pen);
	pen.count += length;
	at = scan;
	return true;
}


void
FontEngine::_ShapeWord(SizedFont& sized, std::string_view bytes, const uint32_t* text,
	size_t length, Pen& pen)
{
	if (length == 0)
		return;
	if (bytes.size() > kLongestKeptWord) {
		_Shape(sized, text, length, false, pen);
		return;
	}
	const std::vector<ShapedGlyph>* kept = sized.KeptWord(bytes);
	if (kept == nullptr) {
		// Room is made before the new word goes in. ForgetWords also drops the front slots, which
		// point into words.
		if (sized.words.size() >= kWordsKept)
			sized.ForgetWords();
		std::vector<ShapedGlyph> shaped;
		_ShapeInto(sized, text, length, false, shaped);
		// Elements of an unordered_map keep their address when it grows, so kept and the front
		// slot may point at the stored vector.
		kept = &sized.words.emplace(std::string(bytes), std::move(shaped)).first->second;
		sized.Remember(bytes, *kept);
	}
	_Place(*kept, pen);
	pen.count += length;
}


void
FontEngine::_Place(const std::vector<ShapedGlyph>& shaped, Pen& pen)
{
	for (const ShapedGlyph& one : shaped) {
		const Glyph* glyph = one.glyph;
		if (pen.placements != nullptr && glyph->width > 0) {
			int64_t x64 = pen.x64 + one.xOffset64;
			// Adding 32 rounds to the nearest pixel: 100, or 1.56 pixels, becomes 132 >> 6 = 2.
			// The pen itself keeps its fraction, so rounding errors do not add up along the line.
			int32_t x = static_cast<int32_t>((x64 + 32) >> 6) + glyph->left;
			int32_t y = pen.baseline - static_cast<int32_t>((one.yOffset64 + 32) >> 6)
				- glyph->top;
			if (x < pen.clipRight && x + glyph->width > pen.clipLeft)
				pen.placements->push_back(GlyphPlacement{glyph, x, y});
		}
		pen.x64 += one.advance64;
	}
}


void
FontEngine::_Shape(SizedFont& sized, const uint32_t* text, size_t length, bool rightToLeft,
	Pen& pen)
{
	if (length == 0)
		return;
	fShaped.clear();
	_ShapeInto(sized, text, length, rightToLeft, fShaped);
	_Place(fShaped, pen);
	pen.count += length;
}


void
FontEngine::_ShapeInto(SizedFont& sized, const uint32_t* text, size_t length,
	bool rightToLeft, std::vector<ShapedGlyph>& shaped)
{
	Font& font = *fFonts[sized.font];
	std::vector<Segment>& segments = fSegments;
	segments.clear();
	for (size_t i = 0; i < length; i++) {
		int32_t face;
		// A mark stays with the face before it when that face has it; joiners stay regardless, so
		// that they do not split a sequence between faces. A mark the face lacks gets its face
		// from _FaceFor like any other character.
		if (!segments.empty() && ContinuesCluster(text[i])
			&& (text[i] == 0x200d || text[i] == 0x200c
				|| FT_Get_Char_Index(fFaces[segments.back().face]->face, text[i]) != 0))
			face = segments.back().face;
		else
			face = _FaceFor(font, text[i]);
		if (segments.empty() || segments.back().face != face)
			segments.push_back(Segment{i, face});
	}

	const HarfBuzzLibrary* harfBuzz = nullptr;
	std::vector<AsciiShaper::Glyph>& glyphs = fGlyphs;
	for (size_t s = 0; s < segments.size(); s++) {
		// Right to left, the last segment is leftmost.
		size_t index = rightToLeft ? segments.size() - 1 - s : s;
		// Faces 0, 0, 2, 2, 0 make segments that start at 0, 2 and 4, so the second one stops at 4
		// and the last at the length, 5.
		size_t start = segments[index].start;
		size_t stop = index + 1 < segments.size() ? segments[index + 1].start : length;
		Face& face = *fFaces[segments[index].face];
		glyphs.clear();
		const AsciiShaper* ascii = rightToLeft || !PrintableAscii(text + start, stop - start)
			? nullptr : _AsciiShaper(face);
		if (ascii == nullptr || !_SetSize(face, sized.size64)
			|| !ascii->Shape(face.face, text + start, stop - start, glyphs)) {
			if (harfBuzz == nullptr)
				harfBuzz = HarfBuzzLibrary::Get();
			if (harfBuzz != nullptr) {
				if (!_ShapeWithHarfBuzz(*harfBuzz, face, sized.size64, text, length, start, stop,
						rightToLeft, glyphs))
					continue;
			} else if (_SetSize(face, sized.size64)) {
				AsciiShaper::LayOutUnshaped(face.face, _LoadFlags(face), text + start,
					stop - start, glyphs);
			}
		}
		shaped.reserve(shaped.size() + glyphs.size());
		if (!face.color || face.strike64 <= 0) {
			// Outline faces are shaped at the size asked for: nothing to scale.
			for (const AsciiShaper::Glyph& glyph : glyphs) {
				// _Glyph renders at first use, so measuring a text fills the glyph cache just as
				// drawing it does.
				shaped.push_back(ShapedGlyph{_Glyph(sized, segments[index].face, glyph.index),
					glyph.xOffset64, glyph.yOffset64, glyph.advance64});
			}
			continue;
		}
		// Positions are still in the strike's size here: for 16 pixel text on a 64 pixel strike
		// the scale is 0.25, and an advance of 5120 becomes 1280, or 20 pixels.
		double scale = double(sized.size64) / face.strike64;
		for (const AsciiShaper::Glyph& glyph : glyphs) {
			shaped.push_back(ShapedGlyph{_Glyph(sized, segments[index].face, glyph.index),
				static_cast<int32_t>(std::lround(glyph.xOffset64 * scale)),
				static_cast<int32_t>(std::lround(glyph.yOffset64 * scale)),
				static_cast<int32_t>(std::lround(glyph.advance64 * scale))});
		}
	}
}


bool
FontEngine::_ShapeWithHarfBuzz(const HarfBuzzLibrary& harfBuzz, Face& face, int32_t size64,
	const uint32_t* text, size_t length, size_t start, size_t stop, bool rightToLeft,
	std::vector<AsciiShaper::Glyph>& glyphs)
{
	auto* shaper = static_cast<hb_font_t*>(_HarfBuzzFont(harfBuzz, face, size64));
	if (shaper == nullptr)
		return false;
	if (fBuffer == nullptr)
		fBuffer = harfBuzz.bufferCreate();
	auto* buffer = static_cast<hb_buffer_t*>(fBuffer);
	harfBuzz.bufferReset(buffer);
	// The whole text is handed over with the stretch marked inside it, so that letters at its
	// edges can join as their neighbours require.
	harfBuzz.bufferAddUtf32(buffer, text, static_cast<int>(length), static_cast<unsigned>(start),
		static_cast<int>(stop - start));
	harfBuzz.bufferSetDirection(buffer, rightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
	// Guessing fills in just what is unset, here script and language, so the direction must be set
	// before it.
	harfBuzz.bufferGuessSegmentProperties(buffer);
	harfBuzz.shape(shaper, buffer, nullptr, 0);
	unsigned count = 0;
	hb_glyph_info_t* infos = harfBuzz.bufferGetGlyphInfos(buffer, &count);
	hb_glyph_position_t* positions = harfBuzz.bufferGetGlyphPositions(buffer, &count);
	// After shaping, codepoint holds a glyph index, and right-to-left glyphs already come leftmost
	// first, as _Place needs them.
	for (unsigned g = 0; g < count; g++) {
		glyphs.push_back(AsciiShaper::Glyph{infos[g].codepoint, positions[g].x_offset,
			positions[g].y_offset, positions[g].x_advance});
	}
	return true;
}


const AsciiShaper*
FontEngine::_AsciiShaper(Face& face)
{
	// The flag is separate because a null ascii is also the lasting answer for a face without such
	// a shaper.
	if (!face.asciiChecked) {
		face.asciiChecked = true;
		face.ascii = AsciiShaper::ForFace(face.face);
	}
	return face.ascii.get();
}


int32_t
FontEngine::_LoadFlags(const Face& face)
{
	// The advances of the glyphs as they are rendered.
	return face.color ? FT_LOAD_COLOR : AsciiShaper::kLoadFlags;
}


void*
FontEngine::_HarfBuzzFont(const HarfBuzzLibrary& harfBuzz, Face& face, int32_t size64)
{
	if (!_SetSize(face, size64))
		return nullptr;
	if (face.shaper == nullptr) {
		face.shaper = harfBuzz.ftFontCreateReferenced(face.face);
		harfBuzz.ftFontSetLoadFlags(face.shaper, _LoadFlags(face));
		face.shaperSize64 = face.size64;
	} else if (face.shaperSize64 != face.size64) {
		// HarfBuzz keeps values taken from the FT_Face at its earlier size and must be told that
		// the size has changed.
		harfBuzz.ftFontChanged(face.shaper);
		face.shaperSize64 = face.size64;
	}
	return face.shaper;
}


FontEngine::SizedFont*
FontEngine::_Sized(int32_t font, float pixelSize)
{
	// The size test is written as a negation so that NaN is turned away too.
	if (font < 0 || font >= static_cast<int32_t>(fFonts.size()) || !(pixelSize > 0))
		return nullptr;
	// Sizes are kept to 1/64 pixel, and capped so that a hostile size
	// cannot ask FreeType for giant bitmaps.
	int32_t size64 = static_cast<int32_t>(std::lround(std::min(pixelSize, 1024.0f) * 64));
	if (size64 <= 0)
		return nullptr;
	// Sizes of 13.3 and 13.301 pixels both round to 851 and so share one entry.
	uint64_t key = (uint64_t(uint32_t(font)) << 32) | uint32_t(size64);
	auto found = fSized.find(key);
	if (found != fSized.end())
		return found->second.get();

	auto sized = std::make_unique<SizedFont>();
	sized->font = font;
	sized->size64 = size64;
	FT_Face face = fFaces[fFonts[font]->face]->face;
	float size = size64 / 64.0f;
	if (FT_IS_SCALABLE(face) && face->units_per_EM > 0) {
		// With 1000 units per em, ascender 800, descender -200 and height 1200, a size of 20
		// pixels scales by 0.02 to an ascent of 16, a descent of 4 and a leading of 24 - 16 - 4 =
		// 4.
		float scale = size / face->units_per_EM;
		sized->metrics.ascent = face->ascender * scale;
		sized->metrics.descent = -face->descender * scale;
		sized->metrics.leading = std::max(0.0f,
			face->height * scale - sized->metrics.ascent - sized->metrics.descent);
	} else if (_SetSize(*fFaces[fFonts[font]->face], size64)) {
		sized->metrics.ascent = face->size->metrics.ascender / 64.0f;
		sized->metrics.descent = -face->size->metrics.descender / 64.0f;
		sized->metrics.leading = std::max(0.0f, face->size->metrics.height / 64.0f
			- sized->metrics.ascent - sized->metrics.descent);
	}
	SizedFont* result = sized.get();
	fSized.emplace(key, std::move(sized));
	return result;
}

}	// namespace kserver
