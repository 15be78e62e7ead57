/*
 * Holds the engine's public entry points, its start and its shutdown. A caller turns a fontconfig
 * pattern into a font id with FindFont; the measuring and layout calls take fLock, resolve the id
 * and a pixel size to a SizedFont and hand the text to _LayOut with a Pen that says whether to
 * measure or to place glyphs. An id is an index into fFonts, and a font names its face by an index
 * into fFaces, so entries may be appended but not moved or removed.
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
		// Cleared so that ~Font does not destroy the same pattern again after FcFini.
		font->request = nullptr;
		if (font->fallbacks != nullptr)
			FcFontSetDestroy(font->fallbacks);
		font->fallbacks = nullptr;
	}
	// From now on FindFont knows just the patterns it has already resolved, and a fallback search
	// ends with no face.
	fFontconfigReady = false;
	FcFini();
}


FontEngine::~FontEngine()
{
	if (fBuffer != nullptr)
		HarfBuzzLibrary::Get()->bufferDestroy(static_cast<hb_buffer_t*>(fBuffer));
	// Faces must be closed before the library: FT_Done_FreeType destroys the faces it still owns,
	// and ~Face would then close them a second time.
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
	// The substitutions edit a pattern in place, so they run on a copy; the request as asked is
	// kept for _SortFallbacks.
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
		// file points into match, so the match can go only after _LoadFace has copied the path.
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
	return _FaceName(font, false);
}


std::string
FontEngine::StyleName(int32_t font)
{
	return _FaceName(font, true);
}


std::string
FontEngine::_FaceName(int32_t font, bool style)
{
	std::lock_guard<std::mutex> lock(fLock);
	if (font < 0 || font >= static_cast<int32_t>(fFonts.size()))
		return std::string();
	FT_Face face = fFaces[fFonts[font]->face]->face;
	const char* name = style ? face->style_name : face->family_name;
	return name != nullptr ? name : "";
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
	// A default pen has no placements and no stop, so the whole text is measured and nothing is
	// emitted.
	Pen pen;
	_LayOut(*sized, text, length, pen);
	return pen.x64 / 64.0f;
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

	Pen pen;
	int64_t origin64 = std::llround(originX * 64.0);
	pen.x64 = origin64;
	// A glyph may reach left of its pen position, so the pen runs an em past the clip. With
	// clipRight 100 and a size of 12.5 the stop is (100 + 13 + 1) * 64 = 7296, or 114 pixels.
	pen.stop64 = (int64_t(clipRight) + int64_t(std::ceil(pixelSize)) + 1) * 64;
	pen.baseline = static_cast<int32_t>(std::lround(baseline));
	pen.clipLeft = clipLeft;
	pen.clipRight = clipRight;
	pen.placements = &placements;
	_LayOut(*sized, text, length, pen);
	fLaidOut.fetch_add(pen.count, std::memory_order_relaxed);
	run.advance = (pen.x64 - origin64) / 64.0f;
	run.consumed = pen.consumed;
	return run;
}


std::string
FontEngine::FaceFile(int32_t font, uint32_t codePoint)
{
	std::lock_guard<std::mutex> lock(fLock);
	if (font < 0 || font >= static_cast<int32_t>(fFonts.size()))
		return std::string();
	int32_t face = _FaceFor(*fFonts[font], codePoint);
	// _FaceFor answers with the font's own face when no face has the character, so the glyph is
	// looked up once more to tell the two cases apart.
	if (FT_Get_Char_Index(fFaces[face]->face, codePoint) == 0)
		return std::string();
	return fFaces[face]->file;
}

}	// namespace kserver
