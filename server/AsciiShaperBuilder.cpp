#include "AsciiShaperBuilder.h"

#include <algorithm>
#include <map>

#include FT_TRUETYPE_TABLES_H

#include "AsciiShaperParts.h"

namespace kserver {

namespace {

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

constexpr size_t kMostReachable = 2048;

int
ValueSize(uint16_t format)
{
	return 2 * __builtin_popcount(format & 0xff);
}

}	// namespace


uint16_t
AsciiShaperBuilder::Table::U16(size_t at) const
{
	if (at + 2 > bytes.size() || at + 2 < at) {
		bad = true;
		return 0;
	}
	return static_cast<uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}


uint32_t
AsciiShaperBuilder::Table::U32(size_t at) const
{
	return uint32_t(U16(at)) << 16 | U16(at + 2);
}


bool
AsciiShaperBuilder::_Fail(const std::string& reason)
{
	if (fWhy.empty())
		fWhy = reason;
	return false;
}


bool
AsciiShaperBuilder::_Load(uint32_t tag, Table& table)
{
	FT_ULong length = 0;
	if (FT_Load_Sfnt_Table(fFace, tag, 0, nullptr, &length) != 0 || length == 0)
		return false;
	table.bytes.resize(length);
	if (FT_Load_Sfnt_Table(fFace, tag, 0, table.bytes.data(), &length) != 0) {
		table.bytes.clear();
		return false;
	}
	return true;
}


std::unique_ptr<AsciiShaper>
AsciiShaperBuilder::Build(std::string* why)
{
	auto shaper = std::make_unique<AsciiShaper>();
	fShaper = shaper.get();
	bool built = [&] {
		if (!FT_IS_SFNT(fFace) || !FT_IS_SCALABLE(fFace) || FT_HAS_COLOR(fFace)
			|| FT_HAS_MULTIPLE_MASTERS(fFace) || fFace->units_per_EM == 0)
			return _Fail("not a scalable plain sfnt face");
		if (fFace->charmap == nullptr || fFace->charmap->encoding != FT_ENCODING_UNICODE)
			return _Fail("no Unicode cmap");
		Table probe;
		for (uint32_t tag : kForeignTables) {
			if (_Load(tag, probe))
				return _Fail("has an AAT or variation table");
		}
		uint16_t ascii[95];
		for (uint32_t c = 0x20; c <= 0x7e; c++) {
			FT_UInt glyph = FT_Get_Char_Index(fFace, c);
			if (glyph == 0 || glyph > 0xffff)
				return _Fail("cmap misses printable ASCII");
			ascii[c - 0x20] = static_cast<uint16_t>(glyph);
			fReach.insert(ascii[c - 0x20]);
		}

		Layout substitution;
		Layout positioning;
		if (!_ReadLayout(Tag("GSUB"), false, substitution)
			|| !_ReadLayout(Tag("GPOS"), true, positioning))
			return false;
		std::vector<Selected> selected[2][2];	// [latin][positioning]
		for (int latin = 0; latin < 2; latin++) {
			selected[latin][0] = _SelectAll(substitution, latin);
			selected[latin][1] = _SelectAll(positioning, latin);
		}
		if (substitution.table.bad || positioning.table.bad)
			return _Fail("layout table out of bounds or out of order");

		// HarfBuzz applies a kern table unless GPOS has a kern feature.
		Table kern;
		if (_Load(Tag("kern"), kern)) {
			for (int latin = 0; latin < 2; latin++) {
				if (positioning.table.bytes.empty())
					return _Fail("kern table without GPOS");
				for (const Selected& one : selected[latin][1]) {
					if (!one.kern)
						return _Fail("kern table without a GPOS kern feature");
				}
			}
		}

		std::set<uint16_t> substitutions;
		for (int latin = 0; latin < 2; latin++) {
			for (const Selected& one : selected[latin][0]) {
				substitutions.insert(one.lookups.begin(), one.lookups.end());
				substitutions.insert(one.variants.begin(), one.variants.end());
			}
		}
		_Reach(substitution, substitutions);
		if (substitution.table.bad)
			return _Fail("layout table out of bounds or out of order");
		if (fReach.size() > kMostReachable)
			return _Fail("too many glyphs reachable");
		fGlyphs.assign(fReach.begin(), fReach.end());
		fShaper->fGlyphs = fGlyphs;
		for (int i = 0; i < 95; i++)
			fShaper->fAscii[i] = static_cast<uint16_t>(_Reachable(ascii[i]));

		Table definitions;
		if (_Load(Tag("GDEF"), definitions)) {
			uint32_t version = definitions.U32(0);
			size_t classes = definitions.U16(4);
			if ((version >> 16) != 1 || definitions.bad)
				return _Fail("unknown GDEF");
			fShaper->fGdefClasses = classes != 0;
			fShaper->fClasses.assign(fGlyphs.size(), 0);
			for (size_t i = 0; classes != 0 && i < fGlyphs.size(); i++) {
				switch (_ClassOf(definitions, classes, fGlyphs[i])) {
					case 1: fShaper->fClasses[i] = kBaseGlyph; break;
					case 2: fShaper->fClasses[i] = kLigatureGlyph; break;
					case 3: return _Fail("a reachable glyph is a mark");
					default: break;
				}
			}
			if (definitions.bad)
				return _Fail("GDEF out of bounds or out of order");
		}

		// Each lookup kept once, and what each language system applies of
		// them; every language system must agree, as which one HarfBuzz
		// picks for our language is not ours to guess.
		std::map<std::pair<int, uint16_t>, int32_t> kept;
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
						if (keep(which, index) != -1 || !fWhy.empty())
							return _Fail("rvrn or a required feature touches ASCII");
					}
					std::vector<uint16_t> applied;
					for (uint16_t index : one.lookups) {
						int32_t at = keep(which, index);
						if (!fWhy.empty())
							return false;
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
	if (why != nullptr)
		*why = fWhy;
	if (!built) {
		if (why != nullptr && why->empty())
			*why = "declined";
		return nullptr;
	}
	return shaper;
}


bool
AsciiShaperBuilder::_ReadLayout(uint32_t tag, bool positioning, Layout& layout)
{
	layout.positioning = positioning;
	if (!_Load(tag, layout.table))
		return true;
	const Table& table = layout.table;
	uint32_t version = table.U32(0);
	if ((version >> 16) != 1)
		return _Fail("unknown GSUB or GPOS version");
	if ((version & 0xffff) >= 1 && table.U32(10) != 0)
		return _Fail("has feature variations");
	layout.scripts = table.U16(4);
	layout.features = table.U16(6);
	size_t list = table.U16(8);
	uint16_t extension = positioning ? 9 : 7;
	uint16_t count = list != 0 ? table.U16(list) : 0;
	layout.lookups.resize(count);
	for (uint16_t i = 0; i < count && !table.bad; i++) {
		size_t lookup = list + table.U16(list + 2 + 2 * i);
		LookupInfo& info = layout.lookups[i];
		uint16_t type = table.U16(lookup);
		info.flags = table.U16(lookup + 2);
		uint16_t subtables = table.U16(lookup + 4);
		for (uint16_t s = 0; s < subtables && !table.bad; s++) {
			size_t at = lookup + table.U16(lookup + 6 + 2 * s);
			uint16_t real = type;
			if (type == extension) {
				if (table.U16(at) != 1)
					return _Fail("unknown extension format");
				real = table.U16(at + 2);
				at = table.Offset32(at, at + 4);
			}
			info.subtables.emplace_back(real, at);
		}
	}
	if (table.bad)
		return _Fail("layout table out of bounds");
	return true;
}


std::vector<size_t>
AsciiShaperBuilder::_LanguageSystems(const Layout& layout,
	std::initializer_list<uint32_t> scripts)
{
	const Table& table = layout.table;
	if (table.bytes.empty() || layout.scripts == 0)
		return {};
	size_t list = layout.scripts;
	uint16_t count = table.U16(list);
	uint32_t previous = 0;
	for (uint16_t i = 0; i < count; i++) {
		uint32_t tag = table.U32(list + 2 + 6 * i);
		// HarfBuzz looks scripts and languages up by binary search.
		if (i > 0 && tag <= previous)
			table.bad = true;
		previous = tag;
	}
	for (uint32_t wanted : scripts) {
		for (uint16_t i = 0; i < count && !table.bad; i++) {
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
					table.bad = true;
				previous = language;
				if (language == Tag("dflt"))
					systems.push_back(script + table.U16(script + 8 + 6 * l));
			}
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
	if (selected.empty())
		selected.emplace_back();
	return selected;
}


AsciiShaperBuilder::Selected
AsciiShaperBuilder::_Select(const Layout& layout, size_t system)
{
	Selected selected;
	if (system == 0)
		return selected;
	const Table& table = layout.table;
	size_t features = layout.features;
	uint16_t featureCount = table.U16(features);
	auto lookupsOf = [&](uint16_t feature, std::vector<uint16_t>& into) {
		size_t at = features + table.U16(features + 2 + 6 * feature + 4);
		uint16_t count = table.U16(at + 2);
		for (uint16_t i = 0; i < count && !table.bad; i++) {
			uint16_t lookup = table.U16(at + 4 + 2 * i);
			if (lookup < layout.lookups.size())
				into.push_back(lookup);
		}
	};
	auto tagOf = [&](uint16_t feature) { return table.U32(features + 2 + 6 * feature); };

	uint16_t required = table.U16(system + 2);
	if (required != 0xffff && required < featureCount)
		lookupsOf(required, selected.variants);
	uint16_t count = table.U16(system + 4);
	std::vector<uint16_t> indices;
	for (uint16_t i = 0; i < count && !table.bad; i++)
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
	std::sort(selected.lookups.begin(), selected.lookups.end());
	selected.lookups.erase(std::unique(selected.lookups.begin(), selected.lookups.end()),
		selected.lookups.end());
	return selected;
}


int32_t
AsciiShaperBuilder::_CoverageIndex(const Table& table, size_t coverage, uint16_t glyph)
{
	uint16_t format = table.U16(coverage);
	uint16_t count = table.U16(coverage + 2);
	bool check = fCheckedOrder.insert(coverage).second;
	if (format == 1) {
		if (check) {
			for (uint16_t i = 1; i < count; i++) {
				if (table.U16(coverage + 4 + 2 * i) <= table.U16(coverage + 2 + 2 * i))
					table.bad = true;
			}
		}
		uint16_t low = 0;
		uint16_t high = count;
		while (low < high && !table.bad) {
			uint16_t middle = static_cast<uint16_t>((low + high) / 2);
			uint16_t here = table.U16(coverage + 4 + 2 * middle);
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
		if (check) {
			for (uint16_t i = 0; i < count; i++) {
				size_t range = coverage + 4 + 6 * i;
				if (table.U16(range + 2) < table.U16(range)
					|| (i > 0 && table.U16(range) <= table.U16(range - 4)))
					table.bad = true;
			}
		}
		uint16_t low = 0;
		uint16_t high = count;
		while (low < high && !table.bad) {
			uint16_t middle = static_cast<uint16_t>((low + high) / 2);
			size_t range = coverage + 4 + 6 * middle;
			if (glyph < table.U16(range))
				high = middle;
			else if (glyph > table.U16(range + 2))
				low = static_cast<uint16_t>(middle + 1);
			else
				return table.U16(range + 4) + (glyph - table.U16(range));
		}
		return -1;
	}
	table.bad = true;
	return -1;
}


uint16_t
AsciiShaperBuilder::_ClassOf(const Table& table, size_t classDef, uint16_t glyph)
{
	uint16_t format = table.U16(classDef);
	if (format == 1) {
		uint16_t start = table.U16(classDef + 2);
		uint16_t count = table.U16(classDef + 4);
		if (glyph < start || glyph - start >= count)
			return 0;
		return table.U16(classDef + 6 + 2 * (glyph - start));
	}
	if (format == 2) {
		uint16_t count = table.U16(classDef + 2);
		if (fCheckedOrder.insert(classDef).second) {
			for (uint16_t i = 0; i < count; i++) {
				size_t range = classDef + 4 + 6 * i;
				if (table.U16(range + 2) < table.U16(range)
					|| (i > 0 && table.U16(range) <= table.U16(range - 4)))
					table.bad = true;
			}
		}
		uint16_t low = 0;
		uint16_t high = count;
		while (low < high && !table.bad) {
			uint16_t middle = static_cast<uint16_t>((low + high) / 2);
			size_t range = classDef + 4 + 6 * middle;
			if (glyph < table.U16(range))
				high = middle;
			else if (glyph > table.U16(range + 2))
				low = static_cast<uint16_t>(middle + 1);
			else
				return table.U16(range + 4);
		}
		return 0;
	}
	table.bad = true;
	return 0;
}


bool
AsciiShaperBuilder::_Covers(const Table& table, size_t coverage)
{
	for (uint16_t glyph : fReach) {
		if (_CoverageIndex(table, coverage, glyph) >= 0)
			return true;
	}
	return table.bad;
}


int32_t
AsciiShaperBuilder::_Reachable(uint32_t glyph) const
{
	auto found = std::lower_bound(fGlyphs.begin(), fGlyphs.end(), glyph);
	if (found == fGlyphs.end() || *found != glyph)
		return -1;
	return static_cast<int32_t>(found - fGlyphs.begin());
}


void
AsciiShaperBuilder::_Reach(const Layout& layout, const std::set<uint16_t>& lookups)
{
	const Table& table = layout.table;
	for (bool grew = true; grew && !table.bad && fReach.size() <= kMostReachable;) {
		grew = false;
		std::vector<uint16_t> reached(fReach.begin(), fReach.end());
		for (uint16_t index : lookups) {
			for (auto [type, at] : layout.lookups[index].subtables) {
				if (type != 1 && type != 4)
					continue;
				size_t coverage = at + table.U16(at + 2);
				uint16_t format = table.U16(at);
				for (uint16_t glyph : reached) {
					int32_t covered = _CoverageIndex(table, coverage, glyph);
					if (covered < 0)
						continue;
					if (type == 1 && format == 1) {
						grew |= fReach.insert(static_cast<uint16_t>(
							glyph + table.U16(at + 4))).second;
					} else if (type == 1 && format == 2) {
						if (covered < table.U16(at + 4))
							grew |= fReach.insert(table.U16(at + 6 + 2 * covered)).second;
					} else if (type == 4 && format == 1 && covered < table.U16(at + 4)) {
						size_t set = at + table.U16(at + 6 + 2 * covered);
						uint16_t count = table.U16(set);
						for (uint16_t l = 0; l < count && !table.bad; l++) {
							size_t ligature = set + table.U16(set + 2 + 2 * l);
							uint16_t components = table.U16(ligature + 2);
							bool all = true;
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


bool
AsciiShaperBuilder::_ReadValue(const Table& table, size_t at, uint16_t format,
	AsciiShaper::Value& value)
{
	size_t field = at;
	auto next = [&]() {
		auto read = static_cast<int16_t>(table.U16(field));
		field += 2;
		return read;
	};
	if (format & 0x1)
		value.xPlacement = next();
	if (format & 0x2)
		value.yPlacement = next();
	if (format & 0x4)
		value.xAdvance = next();
	if (format & 0x8)
		next();
	for (uint16_t device = 0x10; device <= 0x80; device <<= 1) {
		if ((format & device) && next() != 0)
			return _Fail("a device table touches ASCII");
	}
	return true;
}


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
		if (!_KeepSubtable(layout, layout.positioning ? type + 100 : type, at, kept, touches))
			return -1;
		if (layout.table.bad) {
			_Fail("layout table out of bounds or out of order");
			return -1;
		}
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


bool
AsciiShaperBuilder::_KeepSubtable(const Layout& layout, uint16_t type, size_t at,
	AsciiShaper::Subtable& kept, bool& touches)
{
	using Subtable = AsciiShaper::Subtable;
	const Table& table = layout.table;
	uint16_t format = table.U16(at);
	size_t coverage = at + table.U16(at + 2);
	size_t reachable = fGlyphs.size();
	kept.first.assign(reachable, -1);
	auto covered = [&](size_t r) { return _CoverageIndex(table, coverage, fGlyphs[r]); };

	switch (type) {
		case 1: {	// single substitution
			kept.kind = Subtable::Kind::Single;
			for (size_t r = 0; r < reachable; r++) {
				int32_t i = covered(r);
				if (i < 0)
					continue;
				int32_t output = -1;
				if (format == 1)
					output = _Reachable(static_cast<uint16_t>(fGlyphs[r] + table.U16(at + 4)));
				else if (format == 2 && i < table.U16(at + 4))
					output = _Reachable(table.U16(at + 6 + 2 * i));
				else if (format != 2)
					return _Fail("unknown single substitution");
				if (output < 0 && format == 1)
					return _Fail("substitution leaves the reachable glyphs");
				kept.first[r] = output;
				touches |= output >= 0;
			}
			return true;
		}
		case 4: {	// ligature substitution
			if (format != 1)
				return _Fail("unknown ligature substitution");
			kept.kind = Subtable::Kind::Ligature;
			for (size_t r = 0; r < reachable; r++) {
				int32_t i = covered(r);
				if (i < 0 || i >= table.U16(at + 4))
					continue;
				size_t set = at + table.U16(at + 6 + 2 * i);
				std::vector<Subtable::Ligature> ligatures;
				uint16_t count = table.U16(set);
				for (uint16_t l = 0; l < count && !table.bad; l++) {
					size_t ligature = set + table.U16(set + 2 + 2 * l);
					uint16_t components = table.U16(ligature + 2);
					if (components == 0)
						continue;
					Subtable::Ligature one;
					bool all = true;
					for (uint16_t c = 1; c < components && all; c++) {
						int32_t component = _Reachable(table.U16(ligature + 2 + 2 * c));
						all = component >= 0;
						one.components.push_back(static_cast<uint16_t>(component));
					}
					// A ligature of a glyph never met never forms.
					if (!all)
						continue;
					int32_t glyph = _Reachable(table.U16(ligature));
					if (glyph < 0)
						return _Fail("ligature leaves the reachable glyphs");
					one.glyph = static_cast<uint16_t>(glyph);
					ligatures.push_back(std::move(one));
				}
				if (ligatures.empty())
					continue;
				kept.first[r] = static_cast<int32_t>(kept.ligatures.size());
				kept.ligatures.push_back(std::move(ligatures));
				touches = true;
			}
			return true;
		}
		case 101: {	// single positioning
			kept.kind = Subtable::Kind::SinglePosition;
			uint16_t valueFormat = table.U16(at + 4);
			if (format != 1 && format != 2)
				return _Fail("unknown single positioning");
			for (size_t r = 0; r < reachable; r++) {
				int32_t i = covered(r);
				if (i < 0 || (format == 2 && i >= table.U16(at + 6)))
					continue;
				AsciiShaper::Value value;
				size_t record = format == 1 ? at + 6 : at + 8 + size_t(i) * ValueSize(valueFormat);
				if (!_ReadValue(table, record, valueFormat, value))
					return false;
				kept.first[r] = static_cast<int32_t>(kept.values.size());
				kept.values.push_back(value);
				touches = true;
			}
			return true;
		}
		case 102: {	// pair positioning
			uint16_t format1 = table.U16(at + 4);
			uint16_t format2 = table.U16(at + 6);
			int size1 = ValueSize(format1);
			int size2 = ValueSize(format2);
			kept.secondHasValue = size2 != 0;
			if (format == 1) {
				kept.kind = Subtable::Kind::GlyphPairs;
				uint16_t sets = table.U16(at + 8);
				for (size_t r = 0; r < reachable; r++) {
					int32_t i = covered(r);
					if (i < 0 || i >= sets)
						continue;
					size_t set = at + table.U16(at + 10 + 2 * i);
					uint16_t count = table.U16(set);
					size_t recordSize = 2 + size1 + size2;
					std::vector<Subtable::Pair> pairs;
					for (uint16_t p = 0; p < count && !table.bad; p++) {
						size_t record = set + 2 + p * recordSize;
						uint16_t second = table.U16(record);
						if (p > 0 && second <= table.U16(record - recordSize))
							table.bad = true;
						int32_t reached = _Reachable(second);
						if (reached < 0)
							continue;
						Subtable::Pair pair;
						pair.second = static_cast<uint16_t>(reached);
						if (!_ReadValue(table, record + 2, format1, pair.first)
							|| !_ReadValue(table, record + 2 + size1, format2, pair.other))
							return false;
						pairs.push_back(pair);
					}
					if (pairs.empty())
						continue;
					kept.first[r] = static_cast<int32_t>(kept.pairs.size());
					kept.pairs.push_back(std::move(pairs));
					touches = true;
				}
				return true;
			}
			if (format != 2)
				return _Fail("unknown pair positioning");
			kept.kind = Subtable::Kind::ClassPairs;
			size_t classDef1 = at + table.U16(at + 8);
			size_t classDef2 = at + table.U16(at + 10);
			uint16_t classes1 = table.U16(at + 12);
			uint16_t classes2 = table.U16(at + 14);
			std::vector<uint16_t> rows;
			std::vector<uint16_t> columns;
			std::map<uint16_t, int32_t> rowOf;
			std::map<uint16_t, int32_t> columnOf;
			for (size_t r = 0; r < reachable; r++) {
				if (covered(r) < 0)
					continue;
				uint16_t c = _ClassOf(table, classDef1, fGlyphs[r]);
				if (c >= classes1)
					continue;
				auto [found, added] = rowOf.emplace(c, static_cast<int32_t>(rows.size()));
				if (added)
					rows.push_back(c);
				kept.first[r] = found->second;
				touches = true;
			}
			kept.second.assign(reachable, -1);
			for (size_t r = 0; r < reachable && touches; r++) {
				uint16_t c = _ClassOf(table, classDef2, fGlyphs[r]);
				if (c >= classes2)
					continue;
				auto [found, added] = columnOf.emplace(c, static_cast<int32_t>(columns.size()));
				if (added)
					columns.push_back(c);
				kept.second[r] = found->second;
			}
			kept.secondClasses = static_cast<int32_t>(columns.size());
			for (uint16_t row : rows) {
				for (uint16_t column : columns) {
					size_t record = at + 16 + (size_t(row) * classes2 + column) * (size1 + size2);
					AsciiShaper::Value first;
					AsciiShaper::Value other;
					if (!_ReadValue(table, record, format1, first)
						|| !_ReadValue(table, record + size1, format2, other))
						return false;
					kept.values.push_back(first);
					kept.values.push_back(other);
				}
			}
			return true;
		}
		default:
			break;
	}

	// Any other kind must not touch a reachable glyph where it starts. A
	// context given by coverages touches nothing when one of them holds no
	// reachable glyph (a mark after a letter, say).
	if ((type == 5 || type == 107) && format == 3) {
		uint16_t count = table.U16(at + 2);
		for (uint16_t i = 0; i < count; i++) {
			if (!_Covers(table, at + table.U16(at + 6 + 2 * i)))
				return true;
		}
	} else if ((type == 6 || type == 108) && format == 3) {
		size_t list = at + 2;
		for (int part = 0; part < 3; part++) {
			uint16_t count = table.U16(list);
			for (uint16_t i = 0; i < count; i++) {
				if (!_Covers(table, at + table.U16(list + 2 + 2 * i)))
					return true;
			}
			list += 2 + 2 * size_t(count);
		}
	} else if ((type == 5 || type == 107 || type == 6 || type == 108) && format <= 2) {
		if (_RulesInert(table, type == 6 || type == 108, at, format))
			return true;
	} else if (format > 2) {
		return _Fail("unknown lookup format");
	} else if (!_Covers(table, coverage)) {
		return true;
	}
	return _Fail("lookup of type " + std::to_string(type % 100) + " format "
		+ std::to_string(format) + " touches ASCII");
}

bool
AsciiShaperBuilder::_RulesInert(const Table& table, bool chained, size_t at, uint16_t format)
{
	// Rules by glyphs (format 1) or by classes (format 2), each a
	// sequence of glyphs or classes before, at and after the glyph. A rule
	// naming a glyph or class that no reachable glyph is never matches.
	size_t coverage = at + table.U16(at + 2);
	size_t definitions[3] = {0, 0, 0};	// backtrack, input, lookahead
	std::set<uint16_t> reachableClasses[3];
	size_t sets = at + (chained ? 10 : 6);
	if (format == 1) {
		sets = at + 4;
	} else {
		for (int part = 0; part < 3; part++) {
			if (!chained && part != 1)
				continue;
			size_t offset = table.U16(at + (chained ? 4 + 2 * part : 4));
			definitions[part] = offset != 0 ? at + offset : 0;
			for (uint16_t glyph : fReach) {
				reachableClasses[part].insert(definitions[part] != 0
					? _ClassOf(table, definitions[part], glyph) : 0);
			}
		}
	}
	auto known = [&](int part, uint16_t value) {
		return format == 1 ? fReach.count(value) != 0 : reachableClasses[part].count(value) != 0;
	};
	uint16_t setCount = table.U16(sets);
	for (uint16_t glyph : fReach) {
		int32_t covered = _CoverageIndex(table, coverage, glyph);
		if (covered < 0)
			continue;
		int32_t set = format == 1 ? covered
			: (definitions[1] != 0 ? _ClassOf(table, definitions[1], glyph) : 0);
		if (set >= setCount || table.U16(sets + 2 + 2 * set) == 0)
			continue;
		size_t rules = at + table.U16(sets + 2 + 2 * set);
		uint16_t ruleCount = table.U16(rules);
		for (uint16_t r = 0; r < ruleCount && !table.bad; r++) {
			size_t rule = rules + table.U16(rules + 2 + 2 * r);
			bool matchable = true;
			if (chained) {
				size_t field = rule;
				for (int part = 0; part < 3 && matchable; part++) {
					uint16_t count = table.U16(field);
					// The input count includes the glyph itself.
					uint16_t listed = part == 1 && count > 0 ? count - 1 : count;
					for (uint16_t i = 0; i < listed && matchable; i++)
						matchable = known(part, table.U16(field + 2 + 2 * i));
					field += 2 + 2 * size_t(listed);
				}
			} else {
				uint16_t count = table.U16(rule);
				for (uint16_t i = 1; i < count && matchable; i++)
					matchable = known(1, table.U16(rule + 4 + 2 * (i - 1)));
			}
			if (matchable)
				return false;
		}
	}
	return !table.bad;
}

}	// namespace kserver
