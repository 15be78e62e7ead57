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
#include <hb-ft.h>
#include <hb.h>

#include "BidiRuns.h"
#include "Utf8.h"

namespace kserver {

struct FontEngine::Face {
	FT_Face face = nullptr;
	std::string file;
	int index = 0;
	int32_t size64 = 0;
	hb_font_t* shaper = nullptr;
	int32_t shaperSize64 = -1;
	// A colour font of fixed sizes (emoji): drawn from its nearest strike,
	// scaled.
	bool color = false;
	int32_t strike64 = 0;

	~Face()
	{
		if (shaper != nullptr)
			hb_font_destroy(shaper);
		if (face != nullptr)
			FT_Done_Face(face);
	}
};


struct FontEngine::Pen {
	int64_t x64 = 0;
	int64_t stop64 = INT64_MAX;
	int32_t baseline = 0;
	int32_t clipLeft = 0;
	int32_t clipRight = 0;
	std::vector<GlyphPlacement>* placements = nullptr;	// nullptr: measuring
	uint64_t count = 0;		// code points laid out
	size_t consumed = 0;	// bytes laid out
};

struct FontEngine::Font {
	std::string pattern;
	FcPattern* request = nullptr;	// as asked, before substitution
	int32_t face = -1;
	// Code point -> face that has it, or -1 when none has.
	std::unordered_map<uint32_t, int32_t> fallback;
	// Fontconfig's faces for the request, best first, taken once: the face
	// for a character depends on the font alone, not on what was drawn.
	FcFontSet* fallbacks = nullptr;
	bool fallbacksSorted = false;
	// The face of each ASCII character once asked (-2: not yet): nearly
	// every character drawn, each asked once per character laid out.
	int32_t asciiFaces[128];

	Font() { std::fill(std::begin(asciiFaces), std::end(asciiFaces), -2); }

	~Font()
	{
		if (fallbacks != nullptr)
			FcFontSetDestroy(fallbacks);
		if (request != nullptr)
			FcPatternDestroy(request);
	}
};

// One glyph of shaped text: where it goes from the pen, in 26.6 units
// (HarfBuzz's positions, scaled for a colour face's strike).
struct FontEngine::ShapedGlyph {
	const Glyph* glyph;
	int32_t xOffset64;
	int32_t yOffset64;
	int32_t advance64;
};

namespace {

struct WordHash {
	using is_transparent = void;
	size_t operator()(std::string_view word) const { return std::hash<std::string_view>()(word); }
};

// Words longer than this are shaped each time; at most kWordsKept are kept
// per size of a font (a dump's pairs, a list's column texts: a few hundred;
// a list of unique names fills it and it starts over, a few hundred KB at
// most).
constexpr size_t kLongestKeptWord = 32;
constexpr size_t kWordsKept = 1024;

}	// namespace

struct FontEngine::SizedFont {
	int32_t font = 0;
	int32_t size64 = 0;
	FontMetrics metrics;
	// (face << 32 | glyph index) -> glyph.
	std::unordered_map<uint64_t, const Glyph*> glyphs;
	std::vector<std::unique_ptr<Glyph>> storage;
	// UTF-8 word -> its glyphs as shaped: text is shaped word by word, and
	// words repeat (row texts, the hex pairs of a dump).
	std::unordered_map<std::string, std::vector<ShapedGlyph>, WordHash, std::equal_to<>> words;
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
		if (font->fallbacks != nullptr)
			FcFontSetDestroy(font->fallbacks);
		font->fallbacks = nullptr;
	}
	fFontconfigReady = false;
	FcFini();
}


FontEngine::~FontEngine()
{
	if (fBuffer != nullptr)
		hb_buffer_destroy(static_cast<hb_buffer_t*>(fBuffer));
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
	if (FT_Get_Char_Index(fFaces[face]->face, codePoint) == 0)
		return std::string();
	return fFaces[face]->file;
}


namespace {

// Characters that belong to the cluster before them and so to its face:
// marks, joiners, variation selectors, emoji modifiers and tags.
bool
ContinuesCluster(uint32_t codePoint)
{
	if (codePoint < 0x300)
		return false;
	if (codePoint == 0x200c || codePoint == 0x200d || (codePoint >= 0xfe00 && codePoint <= 0xfe0f)
		|| (codePoint >= 0x1f3fb && codePoint <= 0x1f3ff)
		|| (codePoint >= 0xe0020 && codePoint <= 0xe007f))
		return true;
	switch (hb_unicode_general_category(hb_unicode_funcs_get_default(), codePoint)) {
		case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
		case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
		case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
			return true;
		default:
			return false;
	}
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
		codePoints.clear();
		const char* start = at;
		while (at < end) {
			uint32_t codePoint = DecodeUtf8(at, end);
			codePoints.push_back(codePoint);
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
	auto found = sized.words.find(bytes);
	if (found == sized.words.end()) {
		if (sized.words.size() >= kWordsKept)
			sized.words.clear();
		std::vector<ShapedGlyph> shaped;
		_ShapeInto(sized, text, length, false, shaped);
		found = sized.words.emplace(std::string(bytes), std::move(shaped)).first;
	}
	_Place(found->second, pen);
	pen.count += length;
}


void
FontEngine::_Place(const std::vector<ShapedGlyph>& shaped, Pen& pen)
{
	for (const ShapedGlyph& one : shaped) {
		const Glyph* glyph = one.glyph;
		if (pen.placements != nullptr && glyph->width > 0) {
			int64_t x64 = pen.x64 + one.xOffset64;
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
	struct Segment {
		size_t start;
		int32_t face;
	};
	std::vector<Segment> segments;
	for (size_t i = 0; i < length; i++) {
		int32_t face;
		if (!segments.empty() && ContinuesCluster(text[i])
			&& (text[i] == 0x200d || text[i] == 0x200c
				|| FT_Get_Char_Index(fFaces[segments.back().face]->face, text[i]) != 0))
			face = segments.back().face;
		else
			face = _FaceFor(font, text[i]);
		if (segments.empty() || segments.back().face != face)
			segments.push_back(Segment{i, face});
	}

	if (fBuffer == nullptr)
		fBuffer = hb_buffer_create();
	auto* buffer = static_cast<hb_buffer_t*>(fBuffer);
	for (size_t s = 0; s < segments.size(); s++) {
		// Right to left, the last segment is leftmost.
		size_t index = rightToLeft ? segments.size() - 1 - s : s;
		size_t start = segments[index].start;
		size_t stop = index + 1 < segments.size() ? segments[index + 1].start : length;
		Face& face = *fFaces[segments[index].face];
		auto* shaper = static_cast<hb_font_t*>(_HarfBuzzFont(face, sized.size64));
		if (shaper == nullptr)
			continue;
		hb_buffer_reset(buffer);
		hb_buffer_add_utf32(buffer, text, static_cast<int>(length), static_cast<unsigned>(start),
			static_cast<int>(stop - start));
		hb_buffer_set_direction(buffer, rightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
		hb_buffer_guess_segment_properties(buffer);
		hb_shape(shaper, buffer, nullptr, 0);
		unsigned count = 0;
		hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
		hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
		double scale = face.color && face.strike64 > 0 ? double(sized.size64) / face.strike64 : 1;
		for (unsigned g = 0; g < count; g++) {
			shaped.push_back(ShapedGlyph{_Glyph(sized, segments[index].face, infos[g].codepoint),
				static_cast<int32_t>(std::lround(positions[g].x_offset * scale)),
				static_cast<int32_t>(std::lround(positions[g].y_offset * scale)),
				static_cast<int32_t>(std::lround(positions[g].x_advance * scale))});
		}
	}
}


void*
FontEngine::_HarfBuzzFont(Face& face, int32_t size64)
{
	if (!_SetSize(face, size64))
		return nullptr;
	if (face.shaper == nullptr) {
		face.shaper = hb_ft_font_create_referenced(face.face);
		// The advances of the glyphs as they are rendered.
		hb_ft_font_set_load_flags(face.shaper, face.color ? FT_LOAD_COLOR
			: FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP);
		face.shaperSize64 = face.size64;
	} else if (face.shaperSize64 != face.size64) {
		hb_ft_font_changed(face.shaper);
		face.shaperSize64 = face.size64;
	}
	return face.shaper;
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
	return result;
}


namespace {

// A colour bitmap (premultiplied BGRA) scaled by scale with a box filter.
void
ScaleColorBitmap(const FT_Bitmap& bitmap, double scale, Glyph& glyph)
{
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
			for (int32_t row = 0; row < glyph->height; row++) {
				std::memcpy(glyph->coverage.get() + size_t(row) * glyph->width,
					bitmap.buffer + ptrdiff_t(row) * bitmap.pitch, glyph->width);
			}
		}
	}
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
	font.fallbacksSorted = true;
	if (!fFontconfigReady || font.request == nullptr)
		return;
	FcPattern* pattern = FcPatternDuplicate(font.request);
	FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
	FcDefaultSubstitute(pattern);
	FcResult result = FcResultNoMatch;
	font.fallbacks = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
	FcPatternDestroy(pattern);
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
	if (FT_Set_Char_Size(face.face, 0, size64, 72, 72) != 0)
		return false;
	face.size64 = size64;
	return true;
}

}	// namespace kserver
