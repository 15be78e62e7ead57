/*
 * Walks GSUB and GPOS subtables as raw 16-bit reads and rewrites what reachable glyphs can use
 * into tables indexed by reachable glyph instead of glyph id. _KeepSubtable does so for single and
 * ligature substitution and for single and pair positioning, taking value records through
 * _ReadValue. Contextual and other types are not rewritten: they are accepted only when shown
 * unable to apply, with _RulesInert judging rules given by glyph or class. Both fGlyphs and fReach
 * must be complete before this runs, since kept indices are positions among the reachable glyphs.
 */
#include "AsciiShaperBuilder.h"

#include <map>

#include "AsciiShaperParts.h"

// The builder's half that cuts one subtable down to the reachable glyphs,
// or finds that it cannot touch them.

namespace kserver {

namespace {

// Bytes in a value record: the low byte of the format has one bit for each 16-bit field present,
// so 0x0005 gives 4 and 0 gives 0.
int
ValueSize(uint16_t format)
{
	return 2 * __builtin_popcount(format & 0xff);
}

}	// namespace


// Positioning types arrive as 100 plus their GPOS number, so one switch serves both tables.
// touches is set when something is kept and is never cleared here, so a true value the caller
// brings in survives. A false result means the subtable cannot be shaped.
bool
AsciiShaperBuilder::_KeepSubtable(const Layout& layout, uint16_t type, size_t at,
	AsciiShaper::Subtable& kept, bool& touches)
{
	using Subtable = AsciiShaper::Subtable;
	const OpenTypeTable& table = layout.table;
	uint16_t format = table.U16(at);
	// Format 3 contexts have a glyph count at this place, so coverage means nothing for them and
	// their branches below do not use it.
	size_t coverage = at + table.U16(at + 2);
	size_t reachable = fGlyphs.size();
	kept.first.assign(reachable, -1);
	auto covered = [&](size_t r) { return table.CoverageIndex(coverage, fGlyphs[r]); };

	switch (type) {
		case 1: {	// single substitution
			kept.kind = Subtable::Kind::Single;
			for (size_t r = 0; r < reachable; r++) {
				int32_t i = covered(r);
				if (i < 0)
					continue;
				int32_t output = -1;
				// Format 1 adds a delta modulo 65536, which the cast provides: glyph 40 with delta
				// 0xfffd gives 37.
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
				// Offsets nest: the set's counts from the subtable, each ligature's from its set.
				size_t set = at + table.U16(at + 6 + 2 * i);
				std::vector<Subtable::Ligature> ligatures;
				uint16_t count = table.U16(set);
				for (uint16_t l = 0; l < count && !table.Bad(); l++) {
					size_t ligature = set + table.U16(set + 2 + 2 * l);
					uint16_t components = table.U16(ligature + 2);
					if (components == 0)
						continue;
					Subtable::Ligature one;
					bool all = true;
					// The count includes the first glyph, which the coverage gives, so a count of
					// 3 reads two components, at bytes 4 and 6 of the ligature.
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
					// Font order is kept, because OpenType lists the preferred ligature of a set
					// first.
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
				// Format 1 has one record for all covered glyphs, format 2 one for each coverage
				// index: with 2-byte records, index 3 lies at byte 14.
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
					for (uint16_t p = 0; p < count && !table.Bad(); p++) {
						size_t record = set + 2 + p * recordSize;
						uint16_t second = table.U16(record);
						// Second glyphs must rise strictly; a repeat or a step back marks the
						// table bad. As the reachable glyphs are sorted too, the kept pairs stay
						// sorted by reachable index.
						if (p > 0 && second <= table.U16(record - recordSize))
							table.MarkBad();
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
					// A first glyph without a matching pair falls through to the lookup's next
					// subtable, so leaving it at -1 changes nothing.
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
				uint16_t c = table.ClassOf(classDef1, fGlyphs[r]);
				if (c >= classes1)
					continue;
				// Classes are renumbered in the order met, so only rows in use are kept: glyphs of
				// classes 7, 0 and 7 get rows 0, 1 and 0.
				auto [found, added] = rowOf.emplace(c, static_cast<int32_t>(rows.size()));
				if (added)
					rows.push_back(c);
				kept.first[r] = found->second;
				touches = true;
			}
			kept.second.assign(reachable, -1);
			// The second glyph needs no coverage: its class alone picks the column, and class 0
			// takes in the glyphs that the definition leaves out.
			for (size_t r = 0; r < reachable && touches; r++) {
				uint16_t c = table.ClassOf(classDef2, fGlyphs[r]);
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
					// The font's matrix goes by the original class numbers: with 5 second classes
					// and 2-byte cells, row 2 and column 3 is cell 13, at byte 42.
					size_t record = at + 16 + (size_t(row) * classes2 + column) * (size1 + size2);
					AsciiShaper::Value first;
					AsciiShaper::Value other;
					if (!_ReadValue(table, record, format1, first)
						|| !_ReadValue(table, record + size1, format2, other))
						return false;
					// Two values for each cell, so the kept cell of row r and column c starts at 2
					// * (r * secondClasses + c).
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
		// The coverage offsets start at byte 6, after the glyph count and the count of lookup
		// records.
		uint16_t count = table.U16(at + 2);
		for (uint16_t i = 0; i < count; i++) {
			if (!_Covers(table, at + table.U16(at + 6 + 2 * i)))
				return true;
		}
	} else if ((type == 6 || type == 108) && format == 3) {
		size_t list = at + 2;
		// Backtrack, input and lookahead follow one another, each a count and its offsets; one
		// backtrack coverage puts the input count at byte 6. An empty list rules nothing out.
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

// Errs towards false: a rule counts as matchable once every value it lists is known in its part,
// without asking whether the combination can occur or what the rule would apply.
bool
AsciiShaperBuilder::_RulesInert(const OpenTypeTable& table, bool chained, size_t at,
	uint16_t format)
{
	// Rules by glyphs (format 1) or by classes (format 2), each a
	// sequence of glyphs or classes before, at and after the glyph. A rule
	// naming a glyph or class that no reachable glyph is never matches.
	size_t coverage = at + table.U16(at + 2);
	// 0 stands for an absent class definition, which puts every glyph in class 0.
	size_t definitions[3] = {0, 0, 0};	// backtrack, input, lookahead
	std::set<uint16_t> reachableClasses[3];
	size_t sets = at + (chained ? 10 : 6);
	if (format == 1) {
		sets = at + 4;
	} else {
		for (int part = 0; part < 3; part++) {
			// A plain context has only the input definition, at byte 4; a chained one has three
			// offsets, at bytes 4, 6 and 8.
			if (!chained && part != 1)
				continue;
			size_t offset = table.U16(at + (chained ? 4 + 2 * part : 4));
			definitions[part] = offset != 0 ? at + offset : 0;
			for (uint16_t glyph : fReach) {
				reachableClasses[part].insert(definitions[part] != 0
					? table.ClassOf(definitions[part], glyph) : 0);
			}
		}
	}
	auto known = [&](int part, uint16_t value) {
		return format == 1 ? fReach.count(value) != 0 : reachableClasses[part].count(value) != 0;
	};
	uint16_t setCount = table.U16(sets);
	for (uint16_t glyph : fReach) {
		int32_t covered = table.CoverageIndex(coverage, glyph);
		if (covered < 0)
			continue;
		// Format 1 files its rule sets by coverage index, format 2 by the class of the first
		// glyph. A set offset of 0 means there are no rules for it.
		int32_t set = format == 1 ? covered
			: (definitions[1] != 0 ? table.ClassOf(definitions[1], glyph) : 0);
		if (set >= setCount || table.U16(sets + 2 + 2 * set) == 0)
			continue;
		size_t rules = at + table.U16(sets + 2 + 2 * set);
		uint16_t ruleCount = table.U16(rules);
		for (uint16_t r = 0; r < ruleCount && !table.Bad(); r++) {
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
					// Stepping by the entries listed, not by the count, lands on the next part: an
					// input count of 3 takes 2 + 4 bytes.
					field += 2 + 2 * size_t(listed);
				}
			} else {
				uint16_t count = table.U16(rule);
				// Entry 0 is the covered glyph itself and is not listed; the others start at byte
				// 4, after the rule's two counts.
				for (uint16_t i = 1; i < count && matchable; i++)
					matchable = known(1, table.U16(rule + 4 + 2 * (i - 1)));
			}
			if (matchable)
				return false;
		}
	}
	// A bad table may have cut the loops short, so it proves nothing.
	return !table.Bad();
}

// Fields are present only where their bit is set and lie packed in bit order: format 0x0005 has
// xPlacement at byte 0 and xAdvance at byte 2. Format 0 reads nothing and leaves value as it was.
bool
AsciiShaperBuilder::_ReadValue(const OpenTypeTable& table, size_t at, uint16_t format,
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
	// The vertical advance is not kept, but has to be read to reach the device offsets behind it.
	if (format & 0x8)
		next();
	// Each of the four device bits brings an offset; a zero offset means no device table and is
	// accepted.
	for (uint16_t device = 0x10; device <= 0x80; device <<= 1) {
		if ((format & device) && next() != 0)
			return _Fail("a device table touches ASCII");
	}
	return true;
}


}	// namespace kserver
