#pragma once

// The ASCII shaper's kept lookups, shared by the shaper and its builder.
// Glyphs are named by their index in the shaper's sorted reachable glyphs.

#include <cstdint>
#include <vector>

#include "AsciiShaper.h"

namespace kserver {

// Glyph class bits as the lookup flags name them.
inline constexpr uint8_t kBaseGlyph = 0x02;
inline constexpr uint8_t kLigatureGlyph = 0x04;
inline constexpr uint8_t kMarkGlyph = 0x08;
inline constexpr uint16_t kIgnoreClasses = 0x0e;

// A positioning adjustment in font units (what horizontal text uses).
struct AsciiShaper::Value {
	int16_t xPlacement = 0;
	int16_t yPlacement = 0;
	int16_t xAdvance = 0;
};

struct AsciiShaper::Subtable {
	enum class Kind : uint8_t { Single, Ligature, SinglePosition, GlyphPairs, ClassPairs };

	struct Ligature {
		std::vector<uint16_t> components;	// after the first
		uint16_t glyph;
	};

	struct Pair {
		uint16_t second;
		Value first;
		Value other;
	};

	Kind kind = Kind::Single;
	// A pair whose second glyph has a value takes that glyph along.
	bool secondHasValue = false;
	// By reachable glyph, -1 where the subtable does not apply: the glyph
	// substituted (Single), its ligatures or pairs (Ligature, GlyphPairs),
	// its value (SinglePosition), its first class (ClassPairs).
	std::vector<int32_t> first;
	// ClassPairs: the second class of each reachable glyph, -1 for none.
	std::vector<int32_t> second;
	int32_t secondClasses = 0;
	// SinglePosition: the values; ClassPairs: first and second value of
	// each cell, row by first class.
	std::vector<Value> values;
	std::vector<std::vector<Ligature>> ligatures;
	std::vector<std::vector<Pair>> pairs;	// each sorted by second
};

struct AsciiShaper::Lookup {
	uint16_t flags = 0;
	std::vector<Subtable> subtables;
};

// The lookups applied, in order, as indices into the shaper's lookups.
struct AsciiShaper::Plan {
	std::vector<uint16_t> substitutions;
	std::vector<uint16_t> positionings;
};

struct AsciiShaper::Item {
	uint16_t glyph;	// reachable index
	uint8_t classBits;
	int32_t xOffset64;
	int32_t yOffset64;
	int32_t advance64;
};

}	// namespace kserver
