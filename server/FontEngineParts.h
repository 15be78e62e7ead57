#pragma once

// The font engine's own records, shared by its source files.

#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include "AsciiShaper.h"
#include "FontEngine.h"
#include "HarfBuzzLibrary.h"

namespace kserver {

struct FontEngine::Face {
	FT_Face face = nullptr;
	std::string file;
	int index = 0;
	int32_t size64 = 0;
	hb_font_t* shaper = nullptr;	// made only once HarfBuzz is loaded
	int32_t shaperSize64 = -1;
	// Shapes the face's ASCII text without HarfBuzz, when it can.
	std::unique_ptr<AsciiShaper> ascii;
	bool asciiChecked = false;
	// A colour font of fixed sizes (emoji): drawn from its nearest strike,
	// scaled.
	bool color = false;
	int32_t strike64 = 0;

	~Face()
	{
		if (shaper != nullptr)
			HarfBuzzLibrary::Get()->fontDestroy(shaper);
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

struct WordHash {
	using is_transparent = void;
	size_t operator()(std::string_view word) const { return std::hash<std::string_view>()(word); }
};

// Words longer than this are shaped each time; at most kWordsKept are kept
// per size of a font (a dump's pairs, a list's column texts: a few hundred;
// a list of unique names fills it and it starts over, a few hundred KB at
// most).
inline constexpr size_t kLongestKeptWord = 32;
inline constexpr size_t kWordsKept = 1024;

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
	// A word's place in front of words, by a hash of its bytes: the bytes
	// and the glyphs side by side, so that finding a word met before reads
	// one slot instead of the map's buckets, node and key. Two slots a
	// hash, the word met last first: a dump's few hundred pairs would
	// otherwise push each other out of their slots at every line. Made
	// when the first word is kept; longer words go to the map alone.
	struct FrontSlot {
		uint8_t length = 0;	// 0: empty
		char bytes[23];
		const std::vector<ShapedGlyph>* glyphs = nullptr;

		bool Holds(std::string_view word) const
		{
			return length == word.size() && std::memcmp(bytes, word.data(), word.size()) == 0;
		}
	};
	static constexpr size_t kFrontSets = 1024;
	std::unique_ptr<FrontSlot[]> front;

	// The word's kept glyphs, or nullptr.
	const std::vector<ShapedGlyph>* KeptWord(std::string_view word)
	{
		if (word.empty() || word.size() > kLongestKeptWord)
			return nullptr;
		if (front != nullptr && word.size() <= sizeof(FrontSlot::bytes)) {
			FrontSlot* set = &front[2 * FrontIndex(word)];
			if (set[0].Holds(word))
				return set[0].glyphs;
			if (set[1].Holds(word))
				return set[1].glyphs;
		}
		auto found = words.find(word);
		if (found == words.end())
			return nullptr;
		Remember(word, found->second);
		return &found->second;
	}

	void Remember(std::string_view word, const std::vector<ShapedGlyph>& glyphs)
	{
		if (word.empty() || word.size() > sizeof(FrontSlot::bytes))
			return;
		if (front == nullptr)
			front = std::make_unique<FrontSlot[]>(2 * kFrontSets);
		FrontSlot* set = &front[2 * FrontIndex(word)];
		set[1] = set[0];
		set[0].length = static_cast<uint8_t>(word.size());
		std::memcpy(set[0].bytes, word.data(), word.size());
		set[0].glyphs = &glyphs;
	}

	// Before words is cleared: its glyphs go with it.
	void ForgetWords()
	{
		front.reset();
		words.clear();
	}

	static size_t FrontIndex(std::string_view word)
	{
		uint32_t hash = 2166136261u;
		for (char c : word)
			hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
		return (hash ^ (hash >> 16)) & (kFrontSets - 1);
	}
};



}	// namespace kserver
