#pragma once

// Fonts for every window of the process: fontconfig finds the faces (and,
// once per font, the sorted list of faces to fall back on), HarfBuzz shapes
// the text (marks, ligatures, kerning, joining scripts) but for runs of
// printable ASCII in faces the ASCII shaper takes, FriBidi puts lines
// with right-to-left text in visual order, FreeType renders 8-bit coverage
// (colour for colour fonts' glyphs), and one glyph cache serves all windows.
//
// Thread contract: every member may be called from any thread. One mutex
// guards the faces and the cache; it is taken once per call, never while
// blending. Cached glyphs live as long as the engine, so the placements a
// layout returns stay valid after the lock is released.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "AsciiShaper.h"
#include "FontService.h"
#include "TextLayout.h"

namespace kserver {

struct HarfBuzzLibrary;

class FontEngine : public FontService {
public:
	static FontEngine& Default();

	FontEngine();
	~FontEngine();
	FontEngine(const FontEngine&) = delete;
	FontEngine& operator=(const FontEngine&) = delete;

	// A font for a fontconfig pattern ("sans-serif", "sans-serif:bold",
	// "monospace"), or -1 when fontconfig finds no usable face.
	int32_t FindFont(const std::string& pattern) override;
	std::string FamilyName(int32_t font) override;
	std::string StyleName(int32_t font) override;

	FontMetrics Metrics(int32_t font, float pixelSize) override;
	// The advance of text in pixels.
	float Advance(int32_t font, float pixelSize, const char* text, size_t length) override;
	// Lays text out from originX on the baseline and appends the glyphs
	// that touch columns [clipLeft, clipRight), left to right on the
	// screen. Left-to-right text is shaped in pieces that break after
	// spaces, and layout stops once the pen has passed clipRight by more
	// than an em, so the cost of a long string is what is visible plus the
	// advances before it; a line with right-to-left text is laid out whole.
	TextRun Layout(int32_t font, float pixelSize, const char* text, size_t length,
		float originX, float baseline, int32_t clipLeft, int32_t clipRight,
		std::vector<GlyphPlacement>& placements);

	// Characters laid out by Layout since start (for tests of clipping).
	uint64_t LaidOutCount() const { return fLaidOut.load(std::memory_order_relaxed); }
	// The file of the face that draws codePoint in font, "" for none.
	std::string FaceFile(int32_t font, uint32_t codePoint);

private:
	struct Face;
	struct Font;
	struct SizedFont;

	struct Pen;
	struct ShapedGlyph;

	// The font's own face's style name when style, else its family name.
	std::string _FaceName(int32_t font, bool style);
	SizedFont* _Sized(int32_t font, float pixelSize);
	const Glyph* _Glyph(SizedFont& sized, int32_t face, uint32_t glyphIndex);
	int32_t _FaceFor(Font& font, uint32_t codePoint);
	int32_t _FindFace(Font& font, uint32_t codePoint);
	// The first face of the font's sorted fallbacks that has codePoint.
	int32_t _FallbackWith(Font& font, uint32_t codePoint, bool colorOnly);
	void _SortFallbacks(Font& font);
	int32_t _LoadFace(const std::string& file, int index);
	bool _SetSize(Face& face, int32_t size64);
	void* _HarfBuzzFont(const HarfBuzzLibrary& harfBuzz, Face& face, int32_t size64);
	bool _ShapeWithHarfBuzz(const HarfBuzzLibrary& harfBuzz, Face& face,
		int32_t size64, const uint32_t* text, size_t length, size_t start, size_t stop,
		bool rightToLeft, std::vector<AsciiShaper::Glyph>& glyphs);
	const AsciiShaper* _AsciiShaper(Face& face);
	static int32_t _LoadFlags(const Face& face);
	void _Shape(SizedFont& sized, const uint32_t* text, size_t length, bool rightToLeft,
		Pen& pen);
	void _ShapeInto(SizedFont& sized, const uint32_t* text, size_t length, bool rightToLeft,
		std::vector<ShapedGlyph>& shaped);
	// Lays out one word (a piece of text ending after its space) as shaped
	// the first time it was met in sized.
	void _ShapeWord(SizedFont& sized, std::string_view bytes, const uint32_t* text,
		size_t length, Pen& pen);
	// Lays out the ASCII word at at as kept, if it is, and moves at past it.
	bool _PlaceKeptAsciiWord(SizedFont& sized, const char*& at, const char* end, Pen& pen);
	static void _Place(const std::vector<ShapedGlyph>& shaped, Pen& pen);
	void _LayOut(SizedFont& sized, const char* text, size_t length, Pen& pen);
	void _ReleaseFontconfig();

	std::mutex fLock;
	void* fLibrary = nullptr;	// FT_Library
	bool fFontconfigReady = false;
	std::vector<std::unique_ptr<Face>> fFaces;
	std::vector<std::unique_ptr<Font>> fFonts;
	std::unordered_map<std::string, int32_t> fFontsByPattern;
	std::unordered_map<uint64_t, std::unique_ptr<SizedFont>> fSized;
	std::atomic<uint64_t> fLaidOut{0};
	void* fBuffer = nullptr;	// hb_buffer_t, reused under the lock
	std::vector<uint32_t> fCodePoints;
	std::vector<ShapedGlyph> fShaped;
	std::vector<AsciiShaper::Glyph> fGlyphs;
	// Runs of one face in the text being shaped, reused under the lock.
	struct Segment {
		size_t start;
		int32_t face;
	};
	std::vector<Segment> fSegments;
};

}	// namespace kserver
