/*
 * Decides whether a face can be shaped without HarfBuzz and, if so, builds its AsciiShaper. Build
 * maps ASCII to glyphs, reads GSUB and GPOS, selects the lookups for text with and without
 * letters, and grows the set of glyphs those substitutions can produce. Only then can it number
 * the glyphs and cut the lookups down to them, since the kept tables are indexed by that
 * numbering. Failures meet in fWhy, where the first reason stays, and damage found while reading
 * marks the table bad for a later check.
 */
#include "AsciiShaperBuilder.h"

#include <algorithm>
#include <map>

#include "AsciiShaperParts.h"

namespace kserver {

namespace {

// Packs the letters with the first in the top byte, so that a tag compares directly with a 32-bit
// value from the font: "kern" is 0x6b65726e.
constexpr uint32_t
Tag(const char (&name)[5])
{
	return uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16
		| uint32_t(uint8_t(name[2])) << 8 | uint32_t(uint8_t(name[3]));
}

// The features HarfBuzz turns on for all horizontal left-to-right text of
// the default shaper (Latin, and text of no script). rvrn comes first in a
// stage of its own; frac, numr and dnom only apply around a fraction
// slash, which ASCII has not.
constexpr uint32_t kFeatures[] = {
	Tag("ltra"), Tag("ltrm"), Tag("rand"), Tag("trak"), Tag("Harf"), Tag("HARF"),
	Tag("Buzz"), Tag("BUZZ"), Tag("abvm"), Tag("blwm"), Tag("ccmp"), Tag("locl"),
	Tag("mark"), Tag("mkmk"), Tag("rlig"), Tag("calt"), Tag("clig"), Tag("curs"),
	Tag("dist"), Tag("kern"), Tag("liga"), Tag("rclt"),
};

// Tables that make HarfBuzz shape otherwise, or move glyphs by rules not
// kept here: AAT layout, variations.
constexpr uint32_t kForeignTables[] = {
	Tag("morx"), Tag("mort"), Tag("kerx"), Tag("trak"), Tag("fvar"), Tag("avar"),
};

// Bounds the work in _Reach and the size of the tables indexed by reachable glyph. A face that
// goes beyond it is declined.
constexpr size_t kMostReachable = 2048;

}	// namespace


// Returns false in every case, so callers can record a reason and leave in one statement. A later,
// more general reason does not replace the first.
bool
AsciiShaperBuilder::_Fail(const std::string& reason)
{
	if (fWhy.empty())
		fWhy = reason;
	return false;
}


std::unique_ptr<AsciiShaper>
AsciiShaperBuilder::Build(std::string* why)
{
	auto shaper = std::make_unique<AsciiShaper>();
	fShaper = shaper.get();
	// Run on the spot, so that each early return comes out at the one place that reports why and
	// drops the half-built shaper.
	bool built = [&] {
		if (!FT_IS_SFNT(fFace) || !FT_IS_SCALABLE(fFace) || FT_HAS_COLOR(fFace)
			|| FT_HAS_MULTIPLE_MASTERS(fFace) || fFace->units_per_EM == 0)
			return _Fail("not a scalable plain sfnt face");
		if (fFace->charmap == nullptr || fFace->charmap->encoding != FT_ENCODING_UNICODE)
			return _Fail("no Unicode cmap");
		for (uint32_t tag : kForeignTables) {
			if (OpenTypeTable::Has(fFace, tag))
				return _Fail("has an AAT or variation table");
		}
		uint16_t ascii[95];
		for (uint32_t c = 0x20; c <= 0x7e; c++) {
			FT_UInt glyph = FT_Get_Char_Index(fFace, c);
			// Glyph 0 means the cmap has no entry, and ids are kept in 16 bits.
			if (glyph == 0 || glyph > 0xffff)
				return _Fail("cmap misses printable ASCII");
			ascii[c - 0x20] = static_cast<uint16_t>(glyph);
			fReach.insert(ascii[c - 0x20]);
		}

		Layout substitution;
		Layout positioning;
		// A face without GSUB or GPOS passes here with an empty layout; only a table that cannot
		// be handled fails.
		if (!_ReadLayout(Tag("GSUB"), false, substitution)
			|| !_ReadLayout(Tag("GPOS"), true, positioning))
			return false;
		std::vector<Selected> selected[2][2];	// [latin][positioning]
		for (int latin = 0; latin < 2; latin++) {
			selected[latin][0] = _SelectAll(substitution, latin);
			selected[latin][1] = _SelectAll(positioning, latin);
		}
		// The selection steps return no error of their own, so damage they marked is looked for
		// here, before the offsets they found are used.
		if (substitution.table.Bad() || positioning.table.Bad())
			return _Fail("layout table out of bounds or out of order");

		// HarfBuzz applies a kern table unless GPOS has a kern feature.
		if (OpenTypeTable::Has(fFace, Tag("kern"))) {
			// Each kind of text is checked by itself: a kern feature found for Latin does not help
			// text without letters.
			for (int latin = 0; latin < 2; latin++) {
				if (positioning.table.Empty())
					return _Fail("kern table without GPOS");
				for (const Selected& one : selected[latin][1]) {
					if (!one.kern)
						return _Fail("kern table without a GPOS kern feature");
				}
			}
		}

		// One set for both kinds of text, because both plans share the glyph numbering and the
		// kept lookups. Variant lookups count too, as whether they touch ASCII is still to be
		// tested.
		std::set<uint16_t> substitutions;
		for (int latin = 0; latin < 2; latin++) {
			for (const Selected& one : selected[latin][0]) {
				substitutions.insert(one.lookups.begin(), one.lookups.end());
				substitutions.insert(one.variants.begin(), one.variants.end());
			}
		}
		_Reach(substitution, substitutions);
		if (substitution.table.Bad())
			return _Fail("layout table out of bounds or out of order");
		// _Reach stops growing once past the limit, so the set may be incomplete and must not be
		// used.
		if (fReach.size() > kMostReachable)
			return _Fail("too many glyphs reachable");
		// The set iterates in ascending order, which _Reachable needs for its binary search.
		fGlyphs.assign(fReach.begin(), fReach.end());
		fShaper->fGlyphs = fGlyphs;
		for (int i = 0; i < 95; i++)
			fShaper->fAscii[i] = static_cast<uint16_t>(_Reachable(ascii[i]));

		OpenTypeTable definitions;
		if (definitions.Load(fFace, Tag("GDEF"))) {
			uint32_t version = definitions.U32(0);
			size_t classes = definitions.U16(4);
			if ((version >> 16) != 1 || definitions.Bad())
				return _Fail("unknown GDEF");
			// A GDEF without a class table leaves this false, and Shape then treats each
			// character's glyph as a base glyph.
			fShaper->fGdefClasses = classes != 0;
			fShaper->fClasses.assign(fGlyphs.size(), 0);
			for (size_t i = 0; classes != 0 && i < fGlyphs.size(); i++) {
				switch (definitions.ClassOf(classes, fGlyphs[i])) {
					case 1: fShaper->fClasses[i] = kBaseGlyph; break;
					case 2: fShaper->fClasses[i] = kLigatureGlyph; break;
					// The class bits tell only base and ligature apart, so a mark cannot be
					// represented. Other classes keep 0 and are never skipped by a lookup's flags.
					case 3: return _Fail("a reachable glyph is a mark");
					default: break;
				}
			}
			if (definitions.Bad())
				return _Fail("GDEF out of bounds or out of order");
		}

		// Each lookup kept once, and what each language system applies of
		// them; every language system must agree, as which one HarfBuzz
		// picks for our language is not ours to guess.
		std::map<std::pair<int, uint16_t>, int32_t> kept;
		// Remembers the result, -1 included, so a lookup used by both plans is stored once. The
		// key includes which, as GSUB and GPOS number their lookups separately.
		auto keep = [&](int which, uint16_t index) {
			auto found = kept.find({which, index});
			if (found != kept.end())
				return found->second;
			int32_t result = _Keep(which == 0 ? substitution : positioning, index);
			kept.emplace(std::make_pair(which, index), result);
			return result;
		};
		for (int latin = 0; latin < 2; latin++) {
			auto plan = std::make_unique<AsciiShaper::Plan>();
			for (int which = 0; which < 2; which++) {
				std::vector<uint16_t> first;
				bool firstSet = false;
				for (const Selected& one : selected[latin][which]) {
					for (uint16_t index : one.variants) {
						// These lookups are not carried into a plan, so they are acceptable only
						// when they touch no reachable glyph: -1 with no reason recorded.
						if (keep(which, index) != -1 || !fWhy.empty())
							return _Fail("rvrn or a required feature touches ASCII");
					}
					std::vector<uint16_t> applied;
					for (uint16_t index : one.lookups) {
						int32_t at = keep(which, index);
						// A -1 can mean irrelevant or failed; the recorded reason tells them
						// apart.
						if (!fWhy.empty())
							return false;
						// Order is preserved: the indices arrive in lookup list order, and Shape
						// applies them as listed.
						if (at >= 0)
							applied.push_back(static_cast<uint16_t>(at));
					}
					if (firstSet && applied != first)
						return _Fail("language systems differ on ASCII");
					first = applied;
					firstSet = true;
				}
				(which == 0 ? plan->substitutions : plan->positionings) = first;
			}
			(latin ? fShaper->fLatin : fShaper->fPlain) = std::move(plan);
		}
		return true;
	}();
	// Written on success too, when it becomes empty.
	if (why != nullptr)
		*why = fWhy;
	if (!built) {
		if (why != nullptr && why->empty())
			*why = "declined";
		return nullptr;
	}
	return shaper;
}


// Reduces a layout table to its script and feature offsets and, for each lookup, its flags and the
// real type and position of its subtables. Positions are counted from the start of the table.
bool
AsciiShaperBuilder::_ReadLayout(uint32_t tag, bool positioning, Layout& layout)
{
	layout.positioning = positioning;
	if (!layout.table.Load(fFace, tag))
		return true;
	const OpenTypeTable& table = layout.table;
	uint32_t version = table.U32(0);
	if ((version >> 16) != 1)
		return _Fail("unknown GSUB or GPOS version");
	// Only minor version 1 and up has this 32-bit field; reading it in a 1.0 table would hit other
	// data.
	if ((version & 0xffff) >= 1 && table.U32(10) != 0)
		return _Fail("has feature variations");
	layout.scripts = table.U16(4);
	layout.features = table.U16(6);
	size_t list = table.U16(8);
	// The type that merely wraps another subtable to give it a 32-bit offset.
	uint16_t extension = positioning ? 9 : 7;
	uint16_t count = list != 0 ? table.U16(list) : 0;
	layout.lookups.resize(count);
	for (uint16_t i = 0; i < count && !table.Bad(); i++) {
		size_t lookup = list + table.U16(list + 2 + 2 * i);
		LookupInfo& info = layout.lookups[i];
		uint16_t type = table.U16(lookup);
		info.flags = table.U16(lookup + 2);
		uint16_t subtables = table.U16(lookup + 4);
		for (uint16_t s = 0; s < subtables && !table.Bad(); s++) {
			size_t at = lookup + table.U16(lookup + 6 + 2 * s);
			uint16_t real = type;
			if (type == extension) {
				if (table.U16(at) != 1)
					return _Fail("unknown extension format");
				real = table.U16(at + 2);
				// The wrapped offset counts from the extension subtable, not from the lookup. A
				// lookup at 100 with subtable offset 20 and extension offset 5000 leads to 5120.
				at = at + table.U32(at + 4);
			}
			info.subtables.emplace_back(real, at);
		}
	}
	if (table.Bad())
		return _Fail("layout table out of bounds");
	return true;
}


// Returns table offsets of the language systems to apply. An offset of 0 says that none applies,
// which is unambiguous because the table's header is at 0; an empty result means there is no table
// or no script list.
std::vector<size_t>
AsciiShaperBuilder::_LanguageSystems(const Layout& layout,
	std::initializer_list<uint32_t> scripts)
{
	const OpenTypeTable& table = layout.table;
	if (table.Empty() || layout.scripts == 0)
		return {};
	size_t list = layout.scripts;
	uint16_t count = table.U16(list);
	uint32_t previous = 0;
	for (uint16_t i = 0; i < count; i++) {
		uint32_t tag = table.U32(list + 2 + 6 * i);
		// HarfBuzz looks scripts and languages up by binary search.
		if (i > 0 && tag <= previous)
			table.MarkBad();
		previous = tag;
	}
	// The order of scripts is the order of preference. The first one present settles the matter,
	// even if it turns out to have no usable language system.
	for (uint32_t wanted : scripts) {
		for (uint16_t i = 0; i < count && !table.Bad(); i++) {
			if (table.U32(list + 2 + 6 * i) != wanted)
				continue;
			size_t script = list + table.U16(list + 6 + 6 * i);
			// Our language is HarfBuzz's default, "c" (the program never
			// sets a locale), which names no OpenType language: HarfBuzz
			// takes the dflt language system, else the default one.
			std::vector<size_t> systems;
			uint16_t languages = table.U16(script + 2);
			previous = 0;
			for (uint16_t l = 0; l < languages; l++) {
				uint32_t language = table.U32(script + 4 + 6 * l);
				if (l > 0 && language <= previous)
					table.MarkBad();
				previous = language;
				if (language == Tag("dflt"))
					systems.push_back(script + table.U16(script + 8 + 6 * l));
			}
			// Unlike the listed languages, the default system has its own offset at the start of
			// the script table, 0 when absent.
			size_t defaultSystem = table.U16(script);
			if (systems.empty())
				systems.push_back(defaultSystem != 0 ? script + defaultSystem : 0);
			return systems;
		}
	}
	// No script found: nothing applies.
	return {0};
}


std::vector<AsciiShaperBuilder::Selected>
AsciiShaperBuilder::_SelectAll(const Layout& layout, bool latin)
{
	// Text with a letter is Latin; text without one has no script, which
	// HarfBuzz looks up as DFLT. Either falls back to DFLT, dflt, latn.
	std::vector<size_t> systems = latin
		? _LanguageSystems(layout, {Tag("latn"), Tag("DFLT"), Tag("dflt")})
		: _LanguageSystems(layout, {Tag("DFLT"), Tag("dflt"), Tag("latn")});
	std::vector<Selected> selected;
	for (size_t system : systems)
		selected.push_back(_Select(layout, system));
	// Build's loops need at least one selection per kind of text; an empty one applies no lookups
	// and reports no kern feature.
	if (selected.empty())
		selected.emplace_back();
	return selected;
}


// Gathers the lookups a language system turns on. Those of the required feature and rvrn go to
// variants, which Build wants to be without effect on ASCII; the rest go to lookups.
AsciiShaperBuilder::Selected
AsciiShaperBuilder::_Select(const Layout& layout, size_t system)
{
	Selected selected;
	if (system == 0)
		return selected;
	const OpenTypeTable& table = layout.table;
	size_t features = layout.features;
	uint16_t featureCount = table.U16(features);
	auto lookupsOf = [&](uint16_t feature, std::vector<uint16_t>& into) {
		size_t at = features + table.U16(features + 2 + 6 * feature + 4);
		uint16_t count = table.U16(at + 2);
		for (uint16_t i = 0; i < count && !table.Bad(); i++) {
			uint16_t lookup = table.U16(at + 4 + 2 * i);
			// Dropping indices beyond the lookup list here is what lets _Reach and _Keep index
			// layout.lookups without a check.
			if (lookup < layout.lookups.size())
				into.push_back(lookup);
		}
	};
	auto tagOf = [&](uint16_t feature) { return table.U32(features + 2 + 6 * feature); };

	uint16_t required = table.U16(system + 2);
	// 0xffff stands for no required feature.
	if (required != 0xffff && required < featureCount)
		lookupsOf(required, selected.variants);
	uint16_t count = table.U16(system + 4);
	std::vector<uint16_t> indices;
	for (uint16_t i = 0; i < count && !table.Bad(); i++)
		indices.push_back(table.U16(system + 6 + 2 * i));
	// The first feature of each tag in the language system.
	auto find = [&](uint32_t tag) -> int32_t {
		for (uint16_t feature : indices) {
			if (feature < featureCount && tagOf(feature) == tag)
				return feature;
		}
		return -1;
	};
	int32_t variants = find(Tag("rvrn"));
	if (variants >= 0)
		lookupsOf(static_cast<uint16_t>(variants), selected.variants);
	for (uint32_t tag : kFeatures) {
		int32_t feature = find(tag);
		if (feature < 0)
			continue;
		if (tag == Tag("kern"))
			selected.kern = true;
		lookupsOf(static_cast<uint16_t>(feature), selected.lookups);
	}
	// Lookups run in lookup list order, whatever feature named them, and once each even if several
	// do: 4, 2 and 4 become 2 and 4.
	std::sort(selected.lookups.begin(), selected.lookups.end());
	selected.lookups.erase(std::unique(selected.lookups.begin(), selected.lookups.end()),
		selected.lookups.end());
	return selected;
}


bool
AsciiShaperBuilder::_Covers(const OpenTypeTable& table, size_t coverage)
{
	for (uint16_t glyph : fReach) {
		if (table.CoverageIndex(coverage, glyph) >= 0)
			return true;
	}
	// A damaged table counts as covering, so that it is not passed over as irrelevant.
	return table.Bad();
}


// Turns a glyph id into its position in fGlyphs, or -1 if ASCII cannot lead to it. Useful only
// once Build has filled fGlyphs.
int32_t
AsciiShaperBuilder::_Reachable(uint32_t glyph) const
{
	auto found = std::lower_bound(fGlyphs.begin(), fGlyphs.end(), glyph);
	if (found == fGlyphs.end() || *found != glyph)
		return -1;
	return static_cast<int32_t>(found - fGlyphs.begin());
}


// Adds to fReach whatever the lookups can make of it, round after round, until a round adds
// nothing. Lookup order and flags are ignored, so the set may hold glyphs no text produces, which
// costs space but loses nothing.
void
AsciiShaperBuilder::_Reach(const Layout& layout, const std::set<uint16_t>& lookups)
{
	const OpenTypeTable& table = layout.table;
	for (bool grew = true; grew && !table.Bad() && fReach.size() <= kMostReachable;) {
		grew = false;
		// A copy, so that each round works through a fixed list; glyphs added meanwhile get their
		// turn in the next round.
		std::vector<uint16_t> reached(fReach.begin(), fReach.end());
		for (uint16_t index : lookups) {
			for (auto [type, at] : layout.lookups[index].subtables) {
				if (type != 1 && type != 4)
					continue;
				size_t coverage = at + table.U16(at + 2);
				uint16_t format = table.U16(at);
				for (uint16_t glyph : reached) {
					int32_t covered = table.CoverageIndex(coverage, glyph);
					if (covered < 0)
						continue;
					if (type == 1 && format == 1) {
						// The delta is added modulo 65536, which is how it goes down: glyph 40
						// with delta 65530 gives 34.
						grew |= fReach.insert(static_cast<uint16_t>(
							glyph + table.U16(at + 4))).second;
					} else if (type == 1 && format == 2) {
						// The coverage index picks the substitute, so an index beyond the array's
						// count is passed over.
						if (covered < table.U16(at + 4))
							grew |= fReach.insert(table.U16(at + 6 + 2 * covered)).second;
					} else if (type == 4 && format == 1 && covered < table.U16(at + 4)) {
						size_t set = at + table.U16(at + 6 + 2 * covered);
						uint16_t count = table.U16(set);
						for (uint16_t l = 0; l < count && !table.Bad(); l++) {
							size_t ligature = set + table.U16(set + 2 + 2 * l);
							uint16_t components = table.U16(ligature + 2);
							bool all = true;
							// The component count includes the first glyph, already matched by
							// coverage, so the list starts with component 1 at offset 4. The
							// ligature is reachable only when the others are too.
							for (uint16_t c = 1; c < components && all; c++)
								all = fReach.count(table.U16(ligature + 2 + 2 * c)) != 0;
							if (all && components > 0)
								grew |= fReach.insert(table.U16(ligature)).second;
						}
					}
				}
			}
		}
	}
}


// Copies the parts of a lookup that touch reachable glyphs into the shaper and returns its
// position in fLookups, or -1 when nothing is left or it cannot be kept. Substitutions and
// positionings share that list; the plans hold the order in which they apply.
int32_t
AsciiShaperBuilder::_Keep(const Layout& layout, uint16_t index)
{
	const LookupInfo& info = layout.lookups[index];
	AsciiShaper::Lookup lookup;
	lookup.flags = info.flags;
	bool relevant = false;
	for (auto [type, at] : info.subtables) {
		AsciiShaper::Subtable kept;
		bool touches = false;
		// Positionings are told apart from substitutions by 100 on their
		// type: a damaged type of 100 or more is unknown (0), so that it
		// can pass for neither.
		uint16_t kind = type == 0 || type >= 100 ? 0
			: static_cast<uint16_t>(layout.positioning ? type + 100 : type);
		if (!_KeepSubtable(layout, kind, at, kept, touches))
			return -1;
		if (layout.table.Bad()) {
			_Fail("layout table out of bounds or out of order");
			return -1;
		}
		// Subtables without effect on ASCII are left out, and the rest keep their order, as the
		// first that applies wins.
		if (!touches)
			continue;
		relevant = true;
		lookup.subtables.push_back(std::move(kept));
	}
	if (!relevant)
		return -1;
	fShaper->fLookups.push_back(std::move(lookup));
	return static_cast<int32_t>(fShaper->fLookups.size()) - 1;
}


}	// namespace kserver
