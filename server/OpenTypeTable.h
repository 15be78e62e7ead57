#pragma once

// One sfnt table read whole through FreeType, with bounds-checked reads
// and the lookups of coverage and class tables. A read past the end, or a
// coverage or class table out of order (HarfBuzz searches them by
// halves), marks the table bad instead of failing there: the reader
// checks Bad() once it is done.

#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace kserver {

class OpenTypeTable {
public:
	static bool Has(FT_Face face, uint32_t tag);
	// False when the face has no such table.
	bool Load(FT_Face face, uint32_t tag);
	bool Empty() const { return fBytes.empty(); }
	bool Bad() const { return fBad; }
	void MarkBad() const { fBad = true; }

	uint16_t U16(size_t at) const;
	uint32_t U32(size_t at) const;
	// The glyph's index in the coverage table at coverage, or -1.
	int32_t CoverageIndex(size_t coverage, uint16_t glyph) const;
	// The glyph's class in the class table at classDef (0 for none).
	uint16_t ClassOf(size_t classDef, uint16_t glyph) const;

private:
	// Where the range record (first glyph, last glyph, value; 6 bytes each,
	// count of them from records on) holding glyph starts, or 0 if none
	// does. With check, the records' order is checked first: the search
	// halves them, as HarfBuzz's does, so a table out of order is bad.
	size_t _RangeOf(size_t records, uint16_t count, uint16_t glyph, bool check) const;

	std::vector<uint8_t> fBytes;
	mutable bool fBad = false;
	mutable std::unordered_set<size_t> fCheckedOrder;
};

}	// namespace kserver
