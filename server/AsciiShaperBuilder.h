#pragma once

// Decides once per face whether the ASCII shaper can shape it, reading
// the face's layout tables through FreeType, and keeps only what ASCII
// text can reach. The tables themselves are dropped when it is done.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "AsciiShaper.h"
#include "OpenTypeTable.h"

namespace kserver {

class AsciiShaperBuilder {
public:
	explicit AsciiShaperBuilder(FT_Face face) : fFace(face) {}

	// nullptr when the face does not qualify; why says which rule failed.
	std::unique_ptr<AsciiShaper> Build(std::string* why);

private:
	struct LookupInfo {
		uint16_t flags = 0;
		// Each subtable's type (extensions resolved) and offset.
		std::vector<std::pair<uint16_t, size_t>> subtables;
	};

	// GSUB or GPOS.
	struct Layout {
		OpenTypeTable table;
		bool positioning = false;
		size_t scripts = 0;
		size_t features = 0;
		std::vector<LookupInfo> lookups;
	};

	// What one language system applies.
	struct Selected {
		std::vector<uint16_t> lookups;	// sorted, distinct
		std::vector<uint16_t> variants;	// of rvrn and the required feature
		bool kern = false;
	};

	bool _Fail(const std::string& reason);
	bool _ReadLayout(uint32_t tag, bool positioning, Layout& layout);
	// The language systems HarfBuzz may choose in the first of scripts the
	// table has (0 for an absent default one).
	std::vector<size_t> _LanguageSystems(const Layout& layout,
		std::initializer_list<uint32_t> scripts);
	Selected _Select(const Layout& layout, size_t languageSystem);
	std::vector<Selected> _SelectAll(const Layout& layout, bool latin);
	bool _Covers(const OpenTypeTable& table, size_t coverage);
	void _Reach(const Layout& layout, const std::set<uint16_t>& lookups);
	// Keeps lookup index of layout cut down to the reachable glyphs, or
	// fails when it can touch them in a way not shaped here; -1: it cannot
	// touch them at all.
	int32_t _Keep(const Layout& layout, uint16_t index);
	bool _KeepSubtable(const Layout& layout, uint16_t type, size_t at,
		AsciiShaper::Subtable& kept, bool& touches);
	// Whether a contextual subtable of format 1 or 2 can never match.
	bool _RulesInert(const OpenTypeTable& table, bool chained, size_t at, uint16_t format);
	bool _ReadValue(const OpenTypeTable& table, size_t at, uint16_t format,
		AsciiShaper::Value& value);
	int32_t _Reachable(uint32_t glyph) const;

	FT_Face fFace;
	std::string fWhy;
	std::set<uint16_t> fReach;
	std::vector<uint16_t> fGlyphs;
	AsciiShaper* fShaper = nullptr;
};

}	// namespace kserver
