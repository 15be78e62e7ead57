/*
 * Finds the face that draws a character, opens it, sets its size and renders its glyphs into the
 * cache. A code point goes through _FaceFor to the font's own face or to one of the fallbacks
 * fontconfig sorted for it; that face and a glyph index then lead _Glyph to a cached or newly
 * rendered bitmap. An FT_Face holds one size at a time and is shared by the fonts and sizes that
 * use it, so _SetSize must run before glyphs are loaded. The callers hold the engine's lock.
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
#include "FontEngineParts.h"

namespace kserver {

namespace {

// A colour bitmap (premultiplied BGRA) scaled by scale with a box filter.
void
ScaleColorBitmap(const FT_Bitmap& bitmap, double scale, Glyph& glyph)
{
	// Rounding up keeps the part pixel at the right and bottom: 10 columns at a scale of 0.25 make
	// 3, and the last one averages just source columns 8 and 9, because right is clamped from 12
	// to 10.
	int32_t width = std::max(1, static_cast<int32_t>(std::ceil(bitmap.width * scale)));
	int32_t height = std::max(1, static_cast<int32_t>(std::ceil(bitmap.rows * scale)));
	glyph.width = width;
	glyph.height = height;
	glyph.color = std::make_unique<uint32_t[]>(size_t(width) * height);
	for (int32_t y = 0; y < height; y++) {
		int32_t top = static_cast<int32_t>(y / scale);
		int32_t bottom = std::clamp(static_cast<int32_t>(std::ceil((y + 1) / scale)), top + 1,
			static_cast<int32_t>(bitmap.rows));
		for (int32_t x = 0; x < width; x++) {
			int32_t left = static_cast<int32_t>(x / scale);
			int32_t right = std::clamp(static_cast<int32_t>(std::ceil((x + 1) / scale)), left + 1,
				static_cast<int32_t>(bitmap.width));
			uint32_t sum[4] = {};
			uint32_t samples = 0;
			for (int32_t sy = top; sy < bottom && sy < static_cast<int32_t>(bitmap.rows); sy++) {
				const uint8_t* row = bitmap.buffer + ptrdiff_t(sy) * bitmap.pitch;
				for (int32_t sx = left; sx < right; sx++) {
					for (int c = 0; c < 4; c++)
						sum[c] += row[sx * 4 + c];
					samples++;
				}
			}
			if (samples == 0)
				continue;
			// The channels are premultiplied, so plain averages stay valid and no colour exceeds
			// its alpha.
			uint32_t b = sum[0] / samples;
			uint32_t g = sum[1] / samples;
			uint32_t r = sum[2] / samples;
			uint32_t a = sum[3] / samples;
			glyph.color[size_t(y) * width + x] = a << 24 | r << 16 | g << 8 | b;
		}
	}
}

}	// namespace


const Glyph*
FontEngine::_Glyph(SizedFont& sized, int32_t faceIndex, uint32_t glyphIndex)
{
	uint64_t key = (uint64_t(uint32_t(faceIndex)) << 32) | glyphIndex;
	auto found = sized.glyphs.find(key);
	if (found != sized.glyphs.end())
		return found->second;

	auto glyph = std::make_unique<Glyph>();
	Face& face = *fFaces[faceIndex];
	if (face.color) {
		if (_SetSize(face, sized.size64) && face.strike64 > 0
			&& FT_Load_Glyph(face.face, glyphIndex, FT_LOAD_COLOR) == 0) {
			FT_GlyphSlot slot = face.face->glyph;
			const FT_Bitmap& bitmap = slot->bitmap;
			if (bitmap.pixel_mode == FT_PIXEL_MODE_BGRA && bitmap.width > 0 && bitmap.rows > 0) {
				// Text of 16 pixels on a 128 pixel strike gives 1024 / 8192 = 0.125, so a bearing
				// of 8 strike pixels becomes 1.
				double scale = double(sized.size64) / face.strike64;
				ScaleColorBitmap(bitmap, scale, *glyph);
				glyph->left = static_cast<int32_t>(std::lround(slot->bitmap_left * scale));
				glyph->top = static_cast<int32_t>(std::lround(slot->bitmap_top * scale));
			}
		}
	} else if (_SetSize(face, sized.size64)
		&& FT_Load_Glyph(face.face, glyphIndex,
			FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP) == 0) {
		// Outlines only: embedded bitmaps may be monochrome, which the
		// coverage blender does not take.
		FT_GlyphSlot slot = face.face->glyph;
		const FT_Bitmap& bitmap = slot->bitmap;
		if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && bitmap.width > 0 && bitmap.rows > 0) {
			glyph->left = slot->bitmap_left;
			glyph->top = slot->bitmap_top;
			glyph->width = static_cast<int32_t>(bitmap.width);
			glyph->height = static_cast<int32_t>(bitmap.rows);
			glyph->coverage = std::make_unique<uint8_t[]>(size_t(glyph->width) * glyph->height);
			// FreeType may pad its rows, so pitch can exceed width; copying row by row leaves
			// coverage packed.
			for (int32_t row = 0; row < glyph->height; row++) {
				std::memcpy(glyph->coverage.get() + size_t(row) * glyph->width,
					bitmap.buffer + ptrdiff_t(row) * bitmap.pitch, glyph->width);
			}
			glyph->FindSpans();
		}
	}
	// Cached even when loading failed, so that a glyph that cannot be rendered is not tried again
	// at each use. storage owns it; the map's raw pointer stays good while storage grows, because
	// the vector moves just the unique_ptr.
	const Glyph* result = glyph.get();
	sized.storage.push_back(std::move(glyph));
	sized.glyphs.emplace(key, result);
	return result;
}


namespace {

// Characters shown as emoji unless asked otherwise (the blocks of
// pictographs, emoticons, transport and flags): a colour face comes first.
bool
PrefersColor(uint32_t codePoint)
{
	return (codePoint >= 0x1f300 && codePoint <= 0x1f64f)
		|| (codePoint >= 0x1f680 && codePoint <= 0x1f6ff)
		|| (codePoint >= 0x1f900 && codePoint <= 0x1f9ff)
		|| (codePoint >= 0x1fa70 && codePoint <= 0x1faff)
		|| (codePoint >= 0x1f1e6 && codePoint <= 0x1f1ff);
}

}	// namespace


int32_t
FontEngine::_FaceFor(Font& font, uint32_t codePoint)
{
	if (codePoint < 0x80) {
		int32_t& known = font.asciiFaces[codePoint];
		if (known == -2)
			known = _FindFace(font, codePoint);
		return known;
	}
	return _FindFace(font, codePoint);
}


int32_t
FontEngine::_FindFace(Font& font, uint32_t codePoint)
{
	bool color = PrefersColor(codePoint);
	bool own = FT_Get_Char_Index(fFaces[font.face]->face, codePoint) != 0;
	if (own && (!color || fFaces[font.face]->color))
		return font.face;
	auto known = font.fallback.find(codePoint);
	if (known != font.fallback.end())
		return known->second >= 0 ? known->second : font.face;

	// Emoji from a colour face first, then the font's own face, then any.
	int32_t chosen = color ? _FallbackWith(font, codePoint, true) : -1;
	if (chosen < 0 && own)
		chosen = font.face;
	if (chosen < 0)
		chosen = _FallbackWith(font, codePoint, false);
	// No face has it: the primary face's missing-glyph box.
	font.fallback.emplace(codePoint, chosen);
	// The -1 stays in the map, so the search through the fallbacks is not repeated, while callers
	// get a valid face index either way.
	return chosen >= 0 ? chosen : font.face;
}


int32_t
FontEngine::_FallbackWith(Font& font, uint32_t codePoint, bool colorOnly)
{
	if (!font.fallbacksSorted)
		_SortFallbacks(font);
	if (font.fallbacks == nullptr || !fFontconfigReady)
		return -1;
	for (int i = 0; i < font.fallbacks->nfont; i++) {
		FcPattern* candidate = font.fallbacks->fonts[i];
		FcCharSet* has = nullptr;
		FcChar8* file = nullptr;
		FcBool isColor = FcFalse;
		int index = 0;
		if (colorOnly && (FcPatternGetBool(candidate, FC_COLOR, 0, &isColor) != FcResultMatch
				|| !isColor))
			continue;
		// The character set comes from fontconfig's own data, so files it lists without the
		// character are not opened; FreeType has the last word once the face is loaded.
		if (FcPatternGetCharSet(candidate, FC_CHARSET, 0, &has) != FcResultMatch
			|| !FcCharSetHasChar(has, codePoint)
			|| FcPatternGetString(candidate, FC_FILE, 0, &file) != FcResultMatch)
			continue;
		FcPatternGetInteger(candidate, FC_INDEX, 0, &index);
		int32_t face = _LoadFace(reinterpret_cast<const char*>(file), index);
		if (face >= 0 && FT_Get_Char_Index(fFaces[face]->face, codePoint) != 0)
			return face;
	}
	return -1;
}


void
FontEngine::_SortFallbacks(Font& font)
{
	// Set first, so that a sort that fails or finds fontconfig released is not attempted again.
	font.fallbacksSorted = true;
	if (!fFontconfigReady || font.request == nullptr)
		return;
	FcPattern* pattern = FcPatternDuplicate(font.request);
	FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
	FcDefaultSubstitute(pattern);
	FcResult result = FcResultNoMatch;
	// FcTrue trims the list: faces that add no characters beyond those before them are left out.
	font.fallbacks = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
	FcPatternDestroy(pattern);
}


int32_t
FontEngine::_LoadFace(const std::string& file, int index)
{
	for (int32_t i = 0; i < static_cast<int32_t>(fFaces.size()); i++) {
		// One Face serves a given file and index, whichever fonts use it, and its position in
		// fFaces is what fonts, segments and glyph keys store.
		if (fFaces[i]->file == file && fFaces[i]->index == index)
			return i;
	}
	FT_Face face = nullptr;
	if (FT_New_Face(static_cast<FT_Library>(fLibrary), file.c_str(), index, &face) != 0)
		return -1;
	auto entry = std::make_unique<Face>();
	entry->face = face;
	entry->file = file;
	entry->index = index;
	// A scalable font with colour glyphs does not count as colour here, so _Glyph renders its
	// outlines as plain coverage.
	entry->color = FT_HAS_COLOR(face) && !FT_IS_SCALABLE(face) && face->num_fixed_sizes > 0;
	fFaces.push_back(std::move(entry));
	return static_cast<int32_t>(fFaces.size()) - 1;
}


bool
FontEngine::_SetSize(Face& face, int32_t size64)
{
	if (face.size64 == size64)
		return true;
	if (face.color) {
		// The smallest strike at least as big, else the biggest.
		int best = -1;
		for (int i = 0; i < face.face->num_fixed_sizes; i++) {
			FT_Pos strike = face.face->available_sizes[i].y_ppem;
			FT_Pos chosen = best >= 0 ? face.face->available_sizes[best].y_ppem : 0;
			// With strikes of 20, 32 and 64 pixels and 24 wanted, 20 is taken first, 32 replaces
			// it for being big enough, and 64 loses to the smaller 32; with 100 wanted the choice
			// climbs to 64.
			if (best < 0 || (strike >= size64 && (chosen < size64 || strike < chosen))
				|| (chosen < size64 && strike > chosen))
				best = i;
		}
		if (best < 0 || FT_Select_Size(face.face, best) != 0)
			return false;
		face.strike64 = static_cast<int32_t>(face.face->available_sizes[best].y_ppem);
		face.size64 = size64;
		return true;
	}
	// At 72 dpi a point is a pixel, so size64 counts 1/64 pixels; a width of 0 means the same as
	// the height.
	if (FT_Set_Char_Size(face.face, 0, size64, 72, 72) != 0)
		return false;
	face.size64 = size64;
	return true;
}

}	// namespace kserver
