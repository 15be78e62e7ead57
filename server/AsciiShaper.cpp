/*
 * Shapes printable ASCII by replaying the lookups AsciiShaperBuilder kept from the font. Shape
 * turns code points into items holding dense indices into fGlyphs, runs the plan's substitutions,
 * fills in advances, runs the positionings, and then maps the indices back to the face's glyph ids
 * as it appends. Whatever declines does so before that append, so a false result leaves the
 * caller's vector as it was. After the build, shaping changes nothing in the shaper but the
 * per-size advance cache.
 */
#include "AsciiShaper.h"

#include <algorithm>
#include <climits>

#include FT_ADVANCES_H

#include "AsciiShaperBuilder.h"
#include "AsciiShaperParts.h"

namespace kserver {

namespace {

// A 16.16 advance in 26.6, rounded as HarfBuzz's FreeType font does.
int32_t
Advance64(FT_Face face, FT_UInt glyph, FT_Int32 loadFlags = AsciiShaper::kLoadFlags)
{
	FT_Fixed advance = 0;
	if (FT_Get_Advance(face, glyph, loadFlags, &advance) != 0)
		return 0;
	// Going from 16 to 6 fraction bits drops 10; adding half of 1 << 10 first rounds to nearest.
	// 10.5 pixels is 688128 in 16.16 and gives 672, which is 10.5 * 64.
	return static_cast<int32_t>((advance + (1 << 9)) >> 10);
}


// HarfBuzz's font scale for a FreeType size, and font units scaled by it.
int64_t
ScaleMultiplier(FT_Fixed ftScale, FT_UShort unitsPerEm)
{
	// First the em in 26.6, rounded, then a 16.16 factor per font unit. With ftScale 67109 and
	// 1000 units per em, scale is 1024 (16 pixels) and the factor 67108. Using ftScale directly
	// would skip this rounding and could differ in the last unit.
	int64_t scale = static_cast<int64_t>(
		(uint64_t(ftScale) * uint64_t(unitsPerEm) + (1u << 15)) >> 16);
	return (scale << 16) / unitsPerEm;
}


int32_t
Scaled(int16_t value, int64_t multiplier)
{
	// The product is 64 bits wide, and adding half before the shift rounds to nearest for negative
	// values too: -50 * 67108 gives -51.
	return static_cast<int32_t>((value * multiplier + 32768) >> 16);
}


// Adds to what earlier lookups left, so several positionings of one glyph sum up.
void
Apply(const AsciiShaper::Value& value, AsciiShaper::Item& item, int64_t xMult, int64_t yMult)
{
	item.xOffset64 += Scaled(value.xPlacement, xMult);
	item.yOffset64 += Scaled(value.yPlacement, yMult);
	item.advance64 += Scaled(value.xAdvance, xMult);
}


// Marks a cache slot not asked for yet. Zero would not do, as it is a real advance and also what a
// failed load gives.
constexpr int32_t kUnknownAdvance = INT32_MIN;


// Class bits sit at the same positions as the lookup flags that ignore those classes, so one AND
// decides.
bool
Skipped(const AsciiShaper::Item& item, uint16_t flags)
{
	return (item.classBits & flags & kIgnoreClasses) != 0;
}

}	// namespace


// Defined here rather than in the header, where Plan and Lookup are still incomplete and could not
// be destroyed.
AsciiShaper::AsciiShaper() = default;
AsciiShaper::~AsciiShaper() = default;


std::unique_ptr<AsciiShaper>
AsciiShaper::ForFace(FT_Face face, std::string* why)
{
	return AsciiShaperBuilder(face).Build(why);
}


bool
AsciiShaper::Shape(FT_Face face, const uint32_t* text, size_t length,
	std::vector<Glyph>& glyphs) const
{
	// ScaleMultiplier divides by units_per_EM, and the metrics are read through size.
	if (face->size == nullptr || face->units_per_EM == 0)
		return false;
	std::vector<Item> items;
	items.reserve(length);
	bool letters = false;
	for (size_t i = 0; i < length; i++) {
		uint32_t c = text[i];
		if (c < 0x20 || c > 0x7e)
			return false;
		// Setting bit 0x20 folds upper case onto lower; '[' becomes '{' and '@' becomes '`', both
		// outside a to z.
		letters |= (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
		uint16_t glyph = fAscii[c - 0x20];
		items.push_back(Item{glyph, fGdefClasses ? fClasses[glyph] : kBaseGlyph, 0, 0, 0});
	}

	// HarfBuzz gives text with a letter the Latin script, and other ASCII
	// none.
	const Plan& plan = letters ? *fLatin : *fPlain;
	bool declined = false;
	for (uint16_t lookup : plan.substitutions) {
		_Substitute(fLookups[lookup], items, declined);
		if (declined)
			return false;
	}
	// Advances wait until substitution has settled the glyphs, and must be in place before the
	// positionings add to them.
	std::vector<int32_t>& advances = _Advances(face);
	for (Item& item : items) {
		int32_t& advance = advances[item.glyph];
		if (advance == kUnknownAdvance)
			advance = Advance64(face, fGlyphs[item.glyph]);
		item.advance64 = advance;
	}
	int64_t xMult = ScaleMultiplier(face->size->metrics.x_scale, face->units_per_EM);
	int64_t yMult = ScaleMultiplier(face->size->metrics.y_scale, face->units_per_EM);
	for (uint16_t lookup : plan.positionings)
		_Position(fLookups[lookup], items, xMult, yMult);

	for (const Item& item : items)
		glyphs.push_back(Glyph{fGlyphs[item.glyph], item.xOffset64, item.yOffset64, item.advance64});
	return true;
}


// Reads at one index and writes at another that never overtakes it. Three items matched by one
// ligature leave kept at 1 and at at 3. The first subtable that applies ends the lookup for that
// glyph.
void
AsciiShaper::_Substitute(const Lookup& lookup, std::vector<Item>& items, bool& declined) const
{
	// In place: a ligature only ever shortens the text.
	size_t kept = 0;
	size_t at = 0;
	while (at < items.size()) {
		Item item = items[at];
		size_t next = at + 1;
		if (!Skipped(item, lookup.flags)) {
			for (const Subtable& subtable : lookup.subtables) {
				int32_t entry = subtable.first[item.glyph];
				if (entry < 0)
					continue;
				if (subtable.kind == Subtable::Kind::Single) {
					item.glyph = static_cast<uint16_t>(entry);
					if (fGdefClasses)
						item.classBits = fClasses[item.glyph];
					break;
				}
				if (subtable.kind != Subtable::Kind::Ligature)
					continue;
				const Subtable::Ligature* formed = nullptr;
				// The first ligature that matches wins, so the stored order matters.
				for (const Subtable::Ligature& ligature : subtable.ligatures[entry]) {
					size_t component = at + 1;
					bool matched = true;
					for (uint16_t glyph : ligature.components) {
						if (component < items.size() && Skipped(items[component], lookup.flags)) {
							// Glyphs skipped inside a ligature are moved
							// about by rules not kept here.
							declined = true;
							return;
						}
						if (component >= items.size() || items[component].glyph != glyph) {
							matched = false;
							break;
						}
						component++;
					}
					if (matched) {
						formed = &ligature;
						next = component;
						break;
					}
				}
				if (formed == nullptr)
					continue;
				item.glyph = formed->glyph;
				// Later lookups test the new glyph's class. Without GDEF classes, a glyph formed
				// from several counts as a ligature.
				if (fGdefClasses)
					item.classBits = fClasses[item.glyph];
				else if (!formed->components.empty())
					item.classBits = kLigatureGlyph;
				break;
			}
		}
		items[kept++] = item;
		at = next;
	}
	items.resize(kept);
}


void
AsciiShaper::_Position(const Lookup& lookup, std::vector<Item>& items, int64_t xMult,
	int64_t yMult) const
{
	size_t at = 0;
	while (at < items.size()) {
		Item& item = items[at];
		if (Skipped(item, lookup.flags)) {
			at++;
			continue;
		}
		size_t second = at + 1;
		// The pair partner is the next glyph this lookup does not ignore, not always the
		// neighbour.
		while (second < items.size() && Skipped(items[second], lookup.flags))
			second++;
		bool applied = false;
		for (const Subtable& subtable : lookup.subtables) {
			int32_t entry = subtable.first[item.glyph];
			if (entry < 0)
				continue;
			if (subtable.kind == Subtable::Kind::SinglePosition) {
				Apply(subtable.values[entry], item, xMult, yMult);
				at++;
				applied = true;
				break;
			}
			if (second >= items.size())
				continue;
			const Value* first = nullptr;
			const Value* other = nullptr;
			if (subtable.kind == Subtable::Kind::GlyphPairs) {
				const std::vector<Subtable::Pair>& pairs = subtable.pairs[entry];
				// The search needs each pair list sorted by second glyph.
				auto found = std::lower_bound(pairs.begin(), pairs.end(), items[second].glyph,
					[](const Subtable::Pair& pair, uint16_t glyph) { return pair.second < glyph; });
				if (found == pairs.end() || found->second != items[second].glyph)
					continue;
				first = &found->first;
				other = &found->other;
			} else {
				int32_t secondClass = subtable.second[items[second].glyph];
				if (secondClass < 0)
					continue;
				// Each cell holds two values, one per glyph. Row 1, column 2 of a table with 3
				// second classes starts at 2 * (1 * 3 + 2) = 10.
				size_t cell = 2 * (size_t(entry) * size_t(subtable.secondClasses)
					+ size_t(secondClass));
				first = &subtable.values[cell];
				other = &subtable.values[cell + 1];
			}
			Apply(*first, item, xMult, yMult);
			Apply(*other, items[second], xMult, yMult);
			// A second glyph without a value of its own stays available as the first of the next
			// pair: in "AVA" the V is used twice.
			at = subtable.secondHasValue ? second + 1 : second;
			applied = true;
			break;
		}
		if (!applied)
			at++;
	}
}


// The reference holds only until the next call, which may erase or move entries. The oldest size
// goes first.
std::vector<int32_t>&
AsciiShaper::_Advances(FT_Face face) const
{
	FT_Fixed scale = face->size->metrics.x_scale;
	for (auto& [size, advances] : fAdvances) {
		if (size == scale)
			return advances;
	}
	// A few sizes at a time: the program draws in one or two.
	if (fAdvances.size() >= 4)
		fAdvances.erase(fAdvances.begin());
	fAdvances.emplace_back(scale, std::vector<int32_t>(fGlyphs.size(), kUnknownAdvance));
	return fAdvances.back().second;
}


void
AsciiShaper::LayOutUnshaped(FT_Face face, FT_Int32 loadFlags, const uint32_t* text,
	size_t length, std::vector<Glyph>& glyphs)
{
	for (size_t i = 0; i < length; i++) {
		// A code point the face lacks gets glyph 0, which is still appended with its advance.
		FT_UInt glyph = FT_Get_Char_Index(face, text[i]);
		glyphs.push_back(Glyph{glyph, 0, 0, Advance64(face, glyph, loadFlags)});
	}
}

}	// namespace kserver
