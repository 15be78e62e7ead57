// A face's layout tables, as hostile as a font file a user installs can
// make them, read by the ASCII shaper and used to shape text.
//
// Input: patches to DejaVu Sans's own GSUB, GPOS and GDEF (so that the
// tables parse deep before a byte goes wrong): per patch a table choice,
// a 24-bit offset into it and a byte; then a cut of each table; then a
// pixel size and the text. Without DejaVu Sans the input does nothing.
//
// Checked: reading never leaves the tables (AddressSanitizer), and a face
// the shaper takes shapes text into 16-bit glyph ids, at most one per
// character and none for no text. An id a substitution names is passed on
// as the tables say, as HarfBuzz does, even past the face's glyphs: the
// glyph cache then finds nothing to draw for it.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "AsciiShaper.h"

namespace {

constexpr uint32_t kTags[] = {'G' << 24 | 'S' << 16 | 'U' << 8 | 'B',
	'G' << 24 | 'P' << 16 | 'O' << 8 | 'S', 'G' << 24 | 'D' << 16 | 'E' << 8 | 'F'};

void
Check(bool condition)
{
	if (!condition)
		std::abort();
}


uint32_t
Get32(const std::vector<uint8_t>& bytes, size_t at)
{
	return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16
		| uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
}


void
Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
	for (int i = 0; i < 4; i++)
		bytes[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}


struct Font {
	std::vector<uint8_t> header;	// up to the table records
	std::vector<std::pair<uint32_t, std::vector<uint8_t>>> tables;
};


const Font*
DejaVuSans()
{
	static const Font* font = [] {
		std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
		std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
			std::istreambuf_iterator<char>()};
		if (bytes.size() < 12)
			return static_cast<const Font*>(nullptr);
		auto* made = new Font;
		made->header.assign(bytes.begin(), bytes.begin() + 12);
		uint32_t count = uint32_t(bytes[4]) << 8 | bytes[5];
		for (uint32_t i = 0; i < count && 12 + 16 * (i + 1) <= bytes.size(); i++) {
			size_t record = 12 + 16 * i;
			size_t offset = Get32(bytes, record + 8);
			size_t length = Get32(bytes, record + 12);
			if (offset > bytes.size() || length > bytes.size() - offset)
				continue;
			made->tables.emplace_back(Get32(bytes, record), std::vector<uint8_t>(
				bytes.begin() + offset, bytes.begin() + offset + length));
		}
		return static_cast<const Font*>(made);
	}();
	return font;
}


// The sfnt of tables, in tag order with their records.
std::vector<uint8_t>
Assemble(const std::vector<uint8_t>& header,
	const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& tables)
{
	std::vector<uint8_t> out = header;
	out[4] = static_cast<uint8_t>(tables.size() >> 8);
	out[5] = static_cast<uint8_t>(tables.size());
	out.resize(12 + 16 * tables.size());
	for (size_t i = 0; i < tables.size(); i++) {
		size_t record = 12 + 16 * i;
		Put32(out, record, tables[i].first);
		Put32(out, record + 4, 0);
		Put32(out, record + 8, static_cast<uint32_t>(out.size()));
		Put32(out, record + 12, static_cast<uint32_t>(tables[i].second.size()));
		out.insert(out.end(), tables[i].second.begin(), tables[i].second.end());
		out.resize((out.size() + 3) & ~size_t(3));
	}
	return out;
}

}	// namespace


extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static FT_Library library = [] {
		FT_Library made = nullptr;
		return FT_Init_FreeType(&made) == 0 ? made : nullptr;
	}();
	const Font* font = DejaVuSans();
	if (library == nullptr || font == nullptr)
		return 0;

	FuzzedDataProvider input(data, size);
	auto tables = font->tables;
	auto find = [&](uint32_t tag) -> std::vector<uint8_t>* {
		for (auto& [name, bytes] : tables) {
			if (name == tag)
				return &bytes;
		}
		return nullptr;
	};
	int patches = input.ConsumeIntegralInRange(0, 64);
	for (int i = 0; i < patches; i++) {
		std::vector<uint8_t>* table = find(kTags[input.ConsumeIntegralInRange(0, 2)]);
		uint32_t offset = input.ConsumeIntegral<uint32_t>() & 0xffffff;
		uint8_t value = input.ConsumeIntegral<uint8_t>();
		if (table != nullptr && !table->empty())
			(*table)[offset % table->size()] = value;
	}
	for (uint32_t tag : kTags) {
		std::vector<uint8_t>* table = find(tag);
		uint32_t keep = input.ConsumeIntegral<uint32_t>();
		// Mostly whole; sometimes cut short, to end inside a structure.
		if (table != nullptr && (keep & 0xff000000u) == 0 && keep < table->size())
			table->resize(keep);
	}
	std::vector<uint8_t> sfnt = Assemble(font->header, tables);

	FT_Face face = nullptr;
	if (FT_New_Memory_Face(library, sfnt.data(), static_cast<FT_Long>(sfnt.size()), 0, &face)
		!= 0)
		return 0;
	int size64 = input.ConsumeIntegralInRange(6 * 64, 40 * 64);
	std::unique_ptr<kserver::AsciiShaper> shaper;
	if (FT_Set_Char_Size(face, 0, size64, 72, 72) == 0)
		shaper = kserver::AsciiShaper::ForFace(face);
	if (shaper != nullptr) {
		std::string bytes = input.ConsumeRemainingBytesAsString();
		std::vector<std::u32string> texts = {U"office AVAToWa ffi", U"user.haiku.attr000123 "};
		std::u32string text;
		for (char c : bytes)
			text += static_cast<char32_t>(0x20 + static_cast<uint8_t>(c) % 95);
		texts.push_back(text);
		for (const std::u32string& one : texts) {
			std::vector<kserver::AsciiShaper::Glyph> glyphs;
			auto* points = reinterpret_cast<const uint32_t*>(one.data());
			if (!shaper->Shape(face, points, one.size(), glyphs)) {
				Check(glyphs.empty());
				continue;
			}
			Check(glyphs.size() <= one.size() && glyphs.empty() == one.empty());
			for (const kserver::AsciiShaper::Glyph& glyph : glyphs)
				Check(glyph.index <= 0xffff);
		}
	}
	FT_Done_Face(face);
	return 0;
}
