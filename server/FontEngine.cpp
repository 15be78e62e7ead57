#include "FontEngine.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "Utf8.h"

namespace kserver {

struct FontEngine::Face {
	FT_Face face = nullptr;
	std::string file;
	int index = 0;
	int32_t size64 = 0;

	~Face()
	{
		if (face != nullptr)
			FT_Done_Face(face);
	}
};

struct FontEngine::Font {
	std::string pattern;
	FcPattern* request = nullptr;	// as asked, before substitution
	int32_t face = -1;
	// Code point -> face that has it, or -1 when none has.
	std::unordered_map<uint32_t, int32_t> fallback;

	~Font()
	{
		if (request != nullptr)
			FcPatternDestroy(request);
	}
};

struct FontEngine::SizedFont {
	int32_t font = 0;
	int32_t size64 = 0;
	FontMetrics metrics;
	const Glyph* ascii[128] = {};
	std::unordered_map<uint32_t, const Glyph*> others;
	std::vector<std::unique_ptr<Glyph>> storage;
};


FontEngine&
FontEngine::Default()
{
	// Never destroyed: window threads may still measure text while the
	// process exits.
	static FontEngine* engine = [] {
		auto* created = new FontEngine;
		// Fontconfig keeps its configuration until FcFini; give it back at
		// exit. Faces stay, so late measuring still works.
		std::atexit([] { engine->_ReleaseFontconfig(); });
		return created;
	}();
	return *engine;
}


FontEngine::FontEngine()
{
	FT_Library library = nullptr;
	if (FT_Init_FreeType(&library) == 0)
		fLibrary = library;
	fFontconfigReady = FcInit() == FcTrue;
}


void
FontEngine::_ReleaseFontconfig()
{
	std::lock_guard<std::mutex> lock(fLock);
	if (!fFontconfigReady)
		return;
	for (auto& font : fFonts) {
		if (font->request != nullptr)
			FcPatternDestroy(font->request);
		font->request = nullptr;
	}
	fFontconfigReady = false;
	FcFini();
}


FontEngine::~FontEngine()
{
	fSized.clear();
	fFonts.clear();
	fFaces.clear();
	if (fLibrary != nullptr)
		FT_Done_FreeType(static_cast<FT_Library>(fLibrary));
}


int32_t
FontEngine::FindFont(const std::string& pattern)
{
	std::lock_guard<std::mutex> lock(fLock);
	auto found = fFontsByPattern.find(pattern);
	if (found != fFontsByPattern.end())
		return found->second;
	if (fLibrary == nullptr || !fFontconfigReady)
		return -1;

	FcPattern* request = FcNameParse(reinterpret_cast<const FcChar8*>(pattern.c_str()));
	if (request == nullptr)
		return -1;
	FcPattern* configured = FcPatternDuplicate(request);
	FcConfigSubstitute(nullptr, configured, FcMatchPattern);
	FcDefaultSubstitute(configured);
	FcResult result = FcResultNoMatch;
	FcPattern* match = FcFontMatch(nullptr, configured, &result);
	FcPatternDestroy(configured);

	int32_t face = -1;
	if (match != nullptr) {
		FcChar8* file = nullptr;
		int index = 0;
		if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
			FcPatternGetInteger(match, FC_INDEX, 0, &index);
			face = _LoadFace(reinterpret_cast<const char*>(file), index);
		}
		FcPatternDestroy(match);
	}
	if (face < 0) {
		FcPatternDestroy(request);
		return -1;
	}

	auto font = std::make_unique<Font>();
	font->pattern = pattern;
	font->request = request;
	font->face = face;
	int32_t id = static_cast<int32_t>(fFonts.size());
	fFonts.push_back(std::move(font));
	fFontsByPattern.emplace(pattern, id);
	return id;
}


std::string
FontEngine::FamilyName(int32_t font)
{
	std::lock_guard<std::mutex> lock(fLock);
	if (font < 0 || font >= static_cast<int32_t>(fFonts.size()))
		return std::string();
	FT_Face face = fFaces[fFonts[font]->face]->face;
	return face->family_name != nullptr ? face->family_name : "";
}


std::string
FontEngine::StyleName(int32_t font)
{
	std::lock_guard<std::mutex> lock(fLock);
	if (font < 0 || font >= static_cast<int32_t>(fFonts.size()))
		return std::string();
	FT_Face face = fFaces[fFonts[font]->face]->face;
	return face->style_name != nullptr ? face->style_name : "";
}


FontMetrics
FontEngine::Metrics(int32_t font, float pixelSize)
{
	std::lock_guard<std::mutex> lock(fLock);
	SizedFont* sized = _Sized(font, pixelSize);
	return sized != nullptr ? sized->metrics : FontMetrics();
}


float
FontEngine::Advance(int32_t font, float pixelSize, const char* text, size_t length)
{
	std::lock_guard<std::mutex> lock(fLock);
	SizedFont* sized = _Sized(font, pixelSize);
	if (sized == nullptr || text == nullptr)
		return 0;
	int64_t advance = 0;
	const char* end = text + length;
	while (text < end) {
		auto byte = static_cast<uint8_t>(*text);
		const Glyph* glyph;
		if (byte < 0x80 && sized->ascii[byte] != nullptr) {
			glyph = sized->ascii[byte];
			text++;
		} else
			glyph = _Glyph(*sized, DecodeUtf8(text, end));
		advance += glyph->advance;
	}
	return advance / 64.0f;
}


TextRun
FontEngine::Layout(int32_t font, float pixelSize, const char* text, size_t length,
	float originX, float baseline, int32_t clipLeft, int32_t clipRight,
	std::vector<GlyphPlacement>& placements)
{
	TextRun run;
	std::lock_guard<std::mutex> lock(fLock);
	SizedFont* sized = _Sized(font, pixelSize);
	if (sized == nullptr || text == nullptr)
		return run;

	int64_t origin64 = std::llround(originX * 64.0);
	int64_t pen64 = origin64;
	int64_t stop64 = (int64_t(clipRight) + int64_t(std::ceil(pixelSize)) + 1) * 64;
	int32_t y = static_cast<int32_t>(std::lround(baseline));
	const char* start = text;
	const char* end = text + length;
	uint64_t count = 0;
	while (text < end && pen64 <= stop64) {
		auto byte = static_cast<uint8_t>(*text);
		const Glyph* glyph;
		if (byte < 0x80 && sized->ascii[byte] != nullptr) {
			glyph = sized->ascii[byte];
			text++;
		} else
			glyph = _Glyph(*sized, DecodeUtf8(text, end));
		count++;
		if (glyph->width > 0) {
			int32_t x = static_cast<int32_t>((pen64 + 32) >> 6) + glyph->left;
			if (x < clipRight && x + glyph->width > clipLeft)
				placements.push_back(GlyphPlacement{glyph, x, y - glyph->top});
		}
		pen64 += glyph->advance;
	}
	fLaidOut.fetch_add(count, std::memory_order_relaxed);
	run.advance = (pen64 - origin64) / 64.0f;
	run.consumed = static_cast<size_t>(text - start);
	return run;
}


FontEngine::SizedFont*
FontEngine::_Sized(int32_t font, float pixelSize)
{
	if (font < 0 || font >= static_cast<int32_t>(fFonts.size()) || !(pixelSize > 0))
		return nullptr;
	// Sizes are kept to 1/64 pixel, and capped so that a hostile size
	// cannot ask FreeType for giant bitmaps.
	int32_t size64 = static_cast<int32_t>(std::lround(std::min(pixelSize, 1024.0f) * 64));
	if (size64 <= 0)
		return nullptr;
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
	for (uint32_t c = 0x20; c < 0x7f; c++)
		_Glyph(*result, c);
	return result;
}


const Glyph*
FontEngine::_Glyph(SizedFont& sized, uint32_t codePoint)
{
	if (codePoint < 0x80 && sized.ascii[codePoint] != nullptr)
		return sized.ascii[codePoint];
	auto found = sized.others.find(codePoint);
	if (found != sized.others.end())
		return found->second;

	auto glyph = std::make_unique<Glyph>();
	Font& font = *fFonts[sized.font];
	uint32_t glyphIndex = 0;
	int32_t faceIndex = _FaceFor(font, codePoint, &glyphIndex);
	Face& face = *fFaces[faceIndex];
	// Outlines only: embedded bitmaps may be monochrome or colour, which
	// the coverage blender does not take.
	if (_SetSize(face, sized.size64)
		&& FT_Load_Glyph(face.face, glyphIndex,
			FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP) == 0) {
		FT_GlyphSlot slot = face.face->glyph;
		glyph->advance = static_cast<int32_t>(slot->advance.x);
		const FT_Bitmap& bitmap = slot->bitmap;
		if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && bitmap.width > 0 && bitmap.rows > 0) {
			glyph->left = slot->bitmap_left;
			glyph->top = slot->bitmap_top;
			glyph->width = static_cast<int32_t>(bitmap.width);
			glyph->height = static_cast<int32_t>(bitmap.rows);
			glyph->coverage = std::make_unique<uint8_t[]>(size_t(glyph->width) * glyph->height);
			for (int32_t row = 0; row < glyph->height; row++) {
				std::memcpy(glyph->coverage.get() + size_t(row) * glyph->width,
					bitmap.buffer + ptrdiff_t(row) * bitmap.pitch, glyph->width);
			}
		}
	}
	const Glyph* result = glyph.get();
	sized.storage.push_back(std::move(glyph));
	if (codePoint < 0x80)
		sized.ascii[codePoint] = result;
	else
		sized.others.emplace(codePoint, result);
	return result;
}


int32_t
FontEngine::_FaceFor(Font& font, uint32_t codePoint, uint32_t* glyphIndex)
{
	*glyphIndex = FT_Get_Char_Index(fFaces[font.face]->face, codePoint);
	if (*glyphIndex != 0)
		return font.face;

	auto known = font.fallback.find(codePoint);
	if (known != font.fallback.end()) {
		if (known->second < 0)
			return font.face;
		*glyphIndex = FT_Get_Char_Index(fFaces[known->second]->face, codePoint);
		return known->second;
	}

	int32_t chosen = -1;
	for (int32_t i = 0; i < static_cast<int32_t>(fFaces.size()) && chosen < 0; i++) {
		if (FT_Get_Char_Index(fFaces[i]->face, codePoint) != 0)
			chosen = i;
	}
	if (chosen < 0 && fFontconfigReady && font.request != nullptr) {
		FcPattern* pattern = FcPatternDuplicate(font.request);
		FcCharSet* charset = FcCharSetCreate();
		FcCharSetAddChar(charset, codePoint);
		FcPatternAddCharSet(pattern, FC_CHARSET, charset);
		FcCharSetDestroy(charset);
		FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
		FcDefaultSubstitute(pattern);
		FcResult result = FcResultNoMatch;
		FcPattern* match = FcFontMatch(nullptr, pattern, &result);
		FcPatternDestroy(pattern);
		if (match != nullptr) {
			FcCharSet* has = nullptr;
			FcChar8* file = nullptr;
			int index = 0;
			if (FcPatternGetCharSet(match, FC_CHARSET, 0, &has) == FcResultMatch
				&& FcCharSetHasChar(has, codePoint)
				&& FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
				FcPatternGetInteger(match, FC_INDEX, 0, &index);
				int32_t face = _LoadFace(reinterpret_cast<const char*>(file), index);
				if (face >= 0 && FT_Get_Char_Index(fFaces[face]->face, codePoint) != 0)
					chosen = face;
			}
			FcPatternDestroy(match);
		}
	}
	font.fallback.emplace(codePoint, chosen);
	if (chosen < 0) {
		// No face has it: the primary face's missing-glyph box.
		*glyphIndex = 0;
		return font.face;
	}
	*glyphIndex = FT_Get_Char_Index(fFaces[chosen]->face, codePoint);
	return chosen;
}


int32_t
FontEngine::_LoadFace(const std::string& file, int index)
{
	for (int32_t i = 0; i < static_cast<int32_t>(fFaces.size()); i++) {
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
	fFaces.push_back(std::move(entry));
	return static_cast<int32_t>(fFaces.size()) - 1;
}


bool
FontEngine::_SetSize(Face& face, int32_t size64)
{
	if (face.size64 == size64)
		return true;
	if (FT_Set_Char_Size(face.face, 0, size64, 72, 72) != 0)
		return false;
	face.size64 = size64;
	return true;
}

}	// namespace kserver
