/*
 * Loads a font table into memory and answers coverage and class lookups on it by binary search.
 * Reads go through U16(), which returns 0 and sets fBad when out of range; a bad table ends the
 * searches, so a result counts only while Bad() is false. Load() comes first and resets this state
 * for each table.
 */
#include "OpenTypeTable.h"

#include FT_TRUETYPE_TABLES_H

namespace kserver {

uint16_t
OpenTypeTable::U16(size_t at) const
{
	// The second test catches an offset so large that adding 2 wraps round to a small number.
	// Values are big-endian: bytes 01 02 give 258.
	if (at + 2 > fBytes.size() || at + 2 < at) {
		fBad = true;
		return 0;
	}
	return static_cast<uint16_t>(fBytes[at] << 8 | fBytes[at + 1]);
}


uint32_t
OpenTypeTable::U32(size_t at) const
{
	return uint32_t(U16(at)) << 16 | U16(at + 2);
}


bool
OpenTypeTable::Has(FT_Face face, uint32_t tag)
{
	FT_ULong length = 0;
	// A null buffer with length 0 makes FreeType report just the table's size.
	return FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) == 0 && length > 0;
}


bool
OpenTypeTable::Load(FT_Face face, uint32_t tag)
{
	fBytes.clear();
	fBad = false;
	// Offsets checked in the previous table say nothing about this one.
	fCheckedOrder.clear();
	FT_ULong length = 0;
	if (FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) != 0 || length == 0)
		return false;
	fBytes.resize(length);
	if (FT_Load_Sfnt_Table(face, tag, 0, fBytes.data(), &length) != 0) {
		fBytes.clear();
		return false;
	}
	return true;
}


size_t
OpenTypeTable::_RangeOf(size_t records, uint16_t count, uint16_t glyph, bool check) const
{
	if (check) {
		for (uint16_t i = 0; i < count; i++) {
			size_t range = records + 6 * i;
			// range - 4 is the previous record's last glyph, so ranges may neither overlap nor run
			// backwards.
			if (U16(range + 2) < U16(range) || (i > 0 && U16(range) <= U16(range - 4)))
				fBad = true;
		}
	}
	uint16_t low = 0;
	uint16_t high = count;
	while (low < high && !fBad) {
		uint16_t middle = static_cast<uint16_t>((low + high) / 2);
		size_t range = records + 6 * middle;
		if (glyph < U16(range))
			high = middle;
		else if (glyph > U16(range + 2))
			low = static_cast<uint16_t>(middle + 1);
		else
			return range;
	}
	return 0;
}


int32_t
OpenTypeTable::CoverageIndex(size_t coverage, uint16_t glyph) const
{
	uint16_t format = U16(coverage);
	uint16_t count = U16(coverage + 2);
	// True only at the first lookup of this offset, so the linear order check is paid for once.
	bool check = fCheckedOrder.insert(coverage).second;
	if (format == 1) {
		if (check) {
			for (uint16_t i = 1; i < count; i++) {
				if (U16(coverage + 4 + 2 * i) <= U16(coverage + 2 + 2 * i))
					fBad = true;
			}
		}
		uint16_t low = 0;
		uint16_t high = count;
		while (low < high && !fBad) {
			uint16_t middle = static_cast<uint16_t>((low + high) / 2);
			uint16_t here = U16(coverage + 4 + 2 * middle);
			if (here == glyph)
				return middle;
			if (here < glyph)
				low = static_cast<uint16_t>(middle + 1);
			else
				high = middle;
		}
		return -1;
	}
	if (format == 2) {
		size_t range = _RangeOf(coverage + 4, count, glyph, check);
		// The record's value is the index of its first glyph: for glyphs 10 to 19 with value 5,
		// glyph 12 gives 5 + 2 = 7.
		return range != 0 ? U16(range + 4) + (glyph - U16(range)) : -1;
	}
	fBad = true;
	return -1;
}


uint16_t
OpenTypeTable::ClassOf(size_t classDef, uint16_t glyph) const
{
	uint16_t format = U16(classDef);
	if (format == 1) {
		uint16_t start = U16(classDef + 2);
		uint16_t count = U16(classDef + 4);
		if (glyph < start || glyph - start >= count)
			return 0;
		// One class per glyph from start on: with start 30, glyph 32 reads at classDef + 10.
		return U16(classDef + 6 + 2 * (glyph - start));
	}
	if (format == 2) {
		size_t range = _RangeOf(classDef + 4, U16(classDef + 2), glyph,
			fCheckedOrder.insert(classDef).second);
		return range != 0 ? U16(range + 4) : 0;
	}
	fBad = true;
	return 0;
}


}	// namespace kserver
