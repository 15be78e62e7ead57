#pragma once

// Shapes runs of printable ASCII (U+0020..U+007E), left to right, in the
// OpenType faces where that is simple enough to do exactly as HarfBuzz
// does through hb-ft with our load flags: the same glyphs, offsets and
// advances. Nearly all text the program shows is such a run, and shaping
// it here means HarfBuzz (and what it pulls in) is never loaded for it.
//
// A face qualifies when every lookup HarfBuzz would apply to horizontal
// Latin or script-less text, and that can touch a glyph reachable from
// ASCII, is a single or ligature substitution or a single or pair
// positioning without device tables, in the language system HarfBuzz
// takes for our language (the program sets no locale, so HarfBuzz's is
// "c", which names none: the dflt one, else the script's default). Only
// those lookups, cut down to the reachable glyphs, are kept.
//
// Thread contract: any thread, one call at a time for a shaper (it keeps
// the advances met at each size), under the lock that guards its face.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace kserver {

class AsciiShaper {
public:
	// The load flags HarfBuzz's FreeType font is given for scalable
	// faces: advances as the glyphs are rendered.
	static constexpr FT_Int32 kLoadFlags = FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP;

	// One glyph, in 26.6 units of the face's current size.
	struct Glyph {
		uint32_t index;
		int32_t xOffset64;
		int32_t yOffset64;
		int32_t advance64;
	};

	// The shaper of face, or nullptr when the face does not qualify
	// (why then says which rule failed, when given).
	static std::unique_ptr<AsciiShaper> ForFace(FT_Face face, std::string* why = nullptr);

	// Appends the glyphs of text, code points of printable ASCII, at the
	// face's current size; false (nothing appended) when this text needs
	// HarfBuzz after all.
	bool Shape(FT_Face face, const uint32_t* text, size_t length,
		std::vector<Glyph>& glyphs) const;

	// Text without shaping: the face's glyph and advance (loaded with
	// loadFlags) for each code point, for when HarfBuzz cannot be loaded.
	static void LayOutUnshaped(FT_Face face, FT_Int32 loadFlags, const uint32_t* text,
		size_t length, std::vector<Glyph>& glyphs);

	struct Value;
	struct Subtable;
	struct Lookup;
	struct Plan;
	struct Item;

	AsciiShaper();
	~AsciiShaper();
	AsciiShaper(const AsciiShaper&) = delete;
	AsciiShaper& operator=(const AsciiShaper&) = delete;

private:
	friend class AsciiShaperBuilder;

	void _Substitute(const Lookup& lookup, std::vector<Item>& items, bool& declined) const;
	// The advances of the reachable glyphs at the face's size, filled in
	// as met.
	std::vector<int32_t>& _Advances(FT_Face face) const;
	void _Position(const Lookup& lookup, std::vector<Item>& items, int64_t xMult,
		int64_t yMult) const;

	// The reachable glyphs, sorted; everything below indexes this.
	std::vector<uint16_t> fGlyphs;
	// Each reachable glyph's class bits as HarfBuzz keeps them (base,
	// ligature), from GDEF, or 0 without GDEF classes.
	std::vector<uint8_t> fClasses;
	bool fGdefClasses = false;
	uint16_t fAscii[95] = {};	// reachable index of U+0020 + i
	std::vector<Lookup> fLookups;
	// For text with a letter (Latin), and for text without one.
	std::unique_ptr<Plan> fLatin;
	std::unique_ptr<Plan> fPlain;
	mutable std::vector<std::pair<FT_Fixed, std::vector<int32_t>>> fAdvances;
};

}	// namespace kserver
