// The ASCII shaper against HarfBuzz itself, called as the font engine
// calls it: for every installed face the shaper takes, every pair of
// printable ASCII characters and a fixed set of longer texts must come out
// with the same glyphs, offsets and advances at whole and fractional
// sizes. Faces with a lookup the shaper does not do, made by hand from
// DejaVu Sans with a GSUB of our own, must be declined; the ones it does
// do must still match.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <hb-ft.h>
#include <hb.h>

#include "AsciiShaper.h"

using kserver::AsciiShaper;

namespace {

const float kSizes[] = {9, 12, 12.5f, 13.25f, 17, 24};

bool
Same(const std::vector<AsciiShaper::Glyph>& ours, const std::vector<AsciiShaper::Glyph>& theirs)
{
	return std::equal(ours.begin(), ours.end(), theirs.begin(), theirs.end(),
		[](const AsciiShaper::Glyph& a, const AsciiShaper::Glyph& b) {
			return a.index == b.index && a.xOffset64 == b.xOffset64
				&& a.yOffset64 == b.yOffset64 && a.advance64 == b.advance64;
		});
}


std::string
Describe(const std::vector<AsciiShaper::Glyph>& glyphs)
{
	std::string text;
	for (const AsciiShaper::Glyph& glyph : glyphs) {
		text += std::to_string(glyph.index) + "@" + std::to_string(glyph.xOffset64) + ","
			+ std::to_string(glyph.yOffset64) + "+" + std::to_string(glyph.advance64) + " ";
	}
	return text;
}


std::vector<uint32_t>
CodePoints(const std::string& text)
{
	return std::vector<uint32_t>(text.begin(), text.end());
}


// Texts like the ones the program shows, from a fixed seed.
std::vector<std::string>
LongerTexts()
{
	std::vector<std::string> texts = {"user.haiku.attr000123", "Hello, attributes 8337",
		"office", "AVAToWa", "0123456789abcdef", "de ad be ef 00 ff", "  ", "fi fl ffi ffl",
		"Type: B_STRING_TYPE", "T.V.A. 1/2 (x) [y] {z} <w> \"q\" 'r' `s` ~t^ |u|"};
	const std::string alphabet =
		"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,:;_-/()'\"fiflT";
	std::mt19937 random(20261225);
	for (int i = 0; i < 200; i++) {
		std::string text;
		size_t length = 3 + random() % 30;
		for (size_t c = 0; c < length; c++)
			text += alphabet[random() % alphabet.size()];
		texts.push_back(text);
	}
	for (int i = 0; i < 100; i++) {
		std::string text;
		size_t length = 2 + random() % 12;
		for (size_t c = 0; c < length; c++)
			text += static_cast<char>(0x20 + random() % 95);
		texts.push_back(text);
	}
	return texts;
}


class AsciiShaperTest : public testing::Test {
protected:
	void SetUp() override { ASSERT_EQ(FT_Init_FreeType(&fLibrary), 0); }
	void TearDown() override { FT_Done_FreeType(fLibrary); }

	// HarfBuzz's glyphs for text, as the font engine asks for them.
	static std::vector<AsciiShaper::Glyph> HarfBuzz(hb_font_t* font, hb_buffer_t* buffer,
		const std::vector<uint32_t>& text)
	{
		hb_buffer_reset(buffer);
		hb_buffer_add_utf32(buffer, text.data(), static_cast<int>(text.size()), 0,
			static_cast<int>(text.size()));
		hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
		hb_buffer_guess_segment_properties(buffer);
		hb_shape(font, buffer, nullptr, 0);
		unsigned count = 0;
		hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
		hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
		std::vector<AsciiShaper::Glyph> glyphs;
		for (unsigned i = 0; i < count; i++) {
			glyphs.push_back(AsciiShaper::Glyph{infos[i].codepoint, positions[i].x_offset,
				positions[i].y_offset, positions[i].x_advance});
		}
		return glyphs;
	}

	// Compares the shaper with HarfBuzz on face; the count of texts that
	// differ (the first few are reported), and of those it left to
	// HarfBuzz.
	static int Compare(FT_Face face, const AsciiShaper& shaper, const std::string& name,
		const std::vector<std::string>& texts, int* declined = nullptr)
	{
		int differences = 0;
		hb_font_t* font = hb_ft_font_create_referenced(face);
		hb_ft_font_set_load_flags(font, AsciiShaper::kLoadFlags);
		hb_buffer_t* buffer = hb_buffer_create();
		for (float size : kSizes) {
			EXPECT_EQ(FT_Set_Char_Size(face, 0, std::lround(size * 64), 72, 72), 0);
			hb_ft_font_changed(font);
			for (const std::string& text : texts) {
				std::vector<uint32_t> codePoints = CodePoints(text);
				std::vector<AsciiShaper::Glyph> ours;
				bool shaped = shaper.Shape(face, codePoints.data(), codePoints.size(), ours);
				std::vector<AsciiShaper::Glyph> theirs = HarfBuzz(font, buffer, codePoints);
				if (!shaped && declined != nullptr)
					(*declined)++;
				// Declining a text is allowed (it goes to HarfBuzz), a
				// different answer is not.
				if (shaped && !Same(ours, theirs)) {
					if (++differences <= 5) {
						ADD_FAILURE() << name << " at " << size << " px, \"" << text
							<< "\":\n ours   " << Describe(ours) << "\n theirs "
							<< Describe(theirs);
					}
				}
			}
		}
		hb_buffer_destroy(buffer);
		hb_font_destroy(font);
		return differences;
	}

	// DejaVu Sans's file as fontconfig finds it, "" when it is not there.
	static std::string DejaVuSans()
	{
		static const std::string file = [] {
			FcConfig* config = FcInitLoadConfigAndFonts();
			FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans"));
			FcConfigSubstitute(config, pattern, FcMatchPattern);
			FcDefaultSubstitute(pattern);
			FcResult result = FcResultNoMatch;
			FcPattern* match = FcFontMatch(config, pattern, &result);
			std::string found;
			FcChar8* path = nullptr;
			FcChar8* family = nullptr;
			if (match != nullptr && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch
				&& FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch
				&& std::strcmp(reinterpret_cast<const char*>(family), "DejaVu Sans") == 0)
				found = reinterpret_cast<const char*>(path);
			if (match != nullptr)
				FcPatternDestroy(match);
			FcPatternDestroy(pattern);
			FcConfigDestroy(config);
			return found;
		}();
		return file;
	}

	FT_Library fLibrary = nullptr;
};


std::vector<std::string>
AllPairsAndLongerTexts()
{
	std::vector<std::string> texts;
	for (char a = 0x20; a <= 0x7e; a++) {
		for (char b = 0x20; b <= 0x7e; b++)
			texts.push_back(std::string{a, b});
	}
	std::vector<std::string> longer = LongerTexts();
	texts.insert(texts.end(), longer.begin(), longer.end());
	return texts;
}

}	// namespace


TEST_F(AsciiShaperTest, EveryInstalledFaceItTakesShapesAsHarfBuzzDoes)
{
	std::string dejaVu = DejaVuSans();
	ASSERT_FALSE(dejaVu.empty()) << "DejaVu Sans is not installed";
	// The language the shaper assumes, as the program never sets a locale.
	ASSERT_STREQ(hb_language_to_string(hb_language_get_default()), "c");
	std::vector<std::string> texts = AllPairsAndLongerTexts();
	int taken = 0;
	bool dejaVuTaken = false;
	std::vector<std::string> files;
	for (const auto& entry : std::filesystem::recursive_directory_iterator("/usr/share/fonts",
			std::filesystem::directory_options::skip_permission_denied)) {
		if (entry.is_regular_file())
			files.push_back(entry.path().string());
	}
	std::sort(files.begin(), files.end());
	for (const std::string& file : files) {
		FT_Long faces = 1;
		for (FT_Long index = 0; index < faces; index++) {
			FT_Face face = nullptr;
			if (FT_New_Face(fLibrary, file.c_str(), index, &face) != 0)
				break;
			faces = face->num_faces;
			std::unique_ptr<AsciiShaper> shaper = AsciiShaper::ForFace(face);
			if (shaper != nullptr) {
				taken++;
				int declined = 0;
				Compare(face, *shaper, file + "#" + std::to_string(index), texts, &declined);
				if (file == dejaVu && index == 0) {
					dejaVuTaken = true;
					EXPECT_EQ(declined, 0) << "texts of DejaVu Sans left to HarfBuzz";
				}
			}
			FT_Done_Face(face);
		}
	}
	EXPECT_TRUE(dejaVuTaken) << dejaVu << " is not taken";
	EXPECT_GT(taken, 0);
}


namespace {

// DejaVu Sans with its GSUB replaced by one of our own.
class HandMadeGsubTest : public AsciiShaperTest {
protected:
	void SetUp() override
	{
		AsciiShaperTest::SetUp();
		std::string file = DejaVuSans();
		if (file.empty())
			GTEST_SKIP() << "DejaVu Sans is not installed";
		std::ifstream in(file, std::ios::binary);
		fOriginal.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
		FT_Face face = nullptr;
		ASSERT_EQ(FT_New_Memory_Face(fLibrary, fOriginal.data(),
			static_cast<FT_Long>(fOriginal.size()), 0, &face), 0);
		for (char c : std::string("fiabx"))
			fGlyph[static_cast<uint8_t>(c)] = static_cast<uint16_t>(FT_Get_Char_Index(face, c));
		fUnreachable = static_cast<uint16_t>(FT_Get_Char_Index(face, 0x416));	// Cyrillic
		FT_Done_Face(face);
	}

	void TearDown() override
	{
		if (fFace != nullptr)
			FT_Done_Face(fFace);
		AsciiShaperTest::TearDown();
	}

	static void Put16(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
	{
		if (bytes.size() < at + 2)
			bytes.resize(at + 2);
		bytes[at] = static_cast<uint8_t>(value >> 8);
		bytes[at + 1] = static_cast<uint8_t>(value);
	}

	static void Append16(std::vector<uint8_t>& bytes, std::initializer_list<uint32_t> values)
	{
		for (uint32_t value : values)
			Put16(bytes, bytes.size(), value);
	}

	// A GSUB whose latn and DFLT scripts both apply the one feature liga
	// with the one lookup given (type and subtable bytes, offsets from the
	// subtable's start).
	static std::vector<uint8_t> Gsub(uint16_t type, const std::vector<uint8_t>& subtable)
	{
		std::vector<uint8_t> gsub;
		Append16(gsub, {1, 0, 10, 0, 0});	// version, lists' offsets
		// Scripts: DFLT and latn, each a default language system.
		size_t scripts = gsub.size();
		Append16(gsub, {2, 'D' << 8 | 'F', 'L' << 8 | 'T', 14, 'l' << 8 | 'a', 't' << 8 | 'n',
			14});
		Append16(gsub, {4, 0});	// script: default language system at 4, no others
		Append16(gsub, {0, 0xffff, 1, 0});	// language system: feature 0
		size_t features = gsub.size();
		Append16(gsub, {1, 'l' << 8 | 'i', 'g' << 8 | 'a', 8, 0, 1, 0});
		size_t lookups = gsub.size();
		Append16(gsub, {1, 4, type, 0, 1, 8});
		gsub.insert(gsub.end(), subtable.begin(), subtable.end());
		Put16(gsub, 4, static_cast<uint32_t>(scripts));
		Put16(gsub, 6, static_cast<uint32_t>(features));
		Put16(gsub, 8, static_cast<uint32_t>(lookups));
		return gsub;
	}

	// The face with gsub in place of its own.
	FT_Face WithGsub(const std::vector<uint8_t>& gsub)
	{
		const std::vector<uint8_t>& in = fOriginal;
		auto get16 = [&](size_t at) { return uint32_t(in[at]) << 8 | in[at + 1]; };
		auto get32 = [&](size_t at) { return get16(at) << 16 | get16(at + 2); };
		uint32_t tables = get16(4);
		std::vector<std::pair<uint32_t, std::vector<uint8_t>>> kept;
		for (uint32_t i = 0; i < tables; i++) {
			size_t record = 12 + 16 * i;
			uint32_t tag = get32(record);
			if (tag == ('G' << 24 | 'S' << 16 | 'U' << 8 | 'B'))
				continue;
			size_t offset = get32(record + 8);
			size_t length = get32(record + 12);
			kept.emplace_back(tag, std::vector<uint8_t>(in.begin() + offset,
				in.begin() + offset + length));
		}
		kept.emplace_back('G' << 24 | 'S' << 16 | 'U' << 8 | 'B', gsub);
		std::sort(kept.begin(), kept.end(),
			[](const auto& a, const auto& b) { return a.first < b.first; });
		std::vector<uint8_t>& out = fMade;
		out.assign(in.begin(), in.begin() + 12);
		Put16(out, 4, static_cast<uint32_t>(kept.size()));
		size_t data = 12 + 16 * kept.size();
		out.resize(data);
		for (size_t i = 0; i < kept.size(); i++) {
			size_t record = 12 + 16 * i;
			size_t offset = out.size();
			Put16(out, record, kept[i].first >> 16);
			Put16(out, record + 2, kept[i].first & 0xffff);
			Put16(out, record + 8, static_cast<uint32_t>(offset >> 16));
			Put16(out, record + 10, static_cast<uint32_t>(offset & 0xffff));
			Put16(out, record + 12, static_cast<uint32_t>(kept[i].second.size() >> 16));
			Put16(out, record + 14, static_cast<uint32_t>(kept[i].second.size() & 0xffff));
			out.insert(out.end(), kept[i].second.begin(), kept[i].second.end());
			out.resize((out.size() + 3) & ~size_t(3));
		}
		if (fFace != nullptr)
			FT_Done_Face(fFace);
		fFace = nullptr;
		EXPECT_EQ(FT_New_Memory_Face(fLibrary, fMade.data(), static_cast<FT_Long>(fMade.size()),
			0, &fFace), 0);
		return fFace;
	}

	uint16_t Glyph(char c) const { return fGlyph[static_cast<uint8_t>(c)]; }

	std::vector<uint8_t> fOriginal;
	std::vector<uint8_t> fMade;
	FT_Face fFace = nullptr;
	uint16_t fGlyph[128] = {};
	uint16_t fUnreachable = 0;
};

}	// namespace


TEST_F(HandMadeGsubTest, LookupsItDoesNotDoAreDeclinedWhereTheyTouchAscii)
{
	uint16_t f = Glyph('f');
	// Chaining context, format 3, of the one glyph given: it substitutes
	// nothing (no lookup records), but that is not for the shaper to know.
	auto chain = [](uint16_t glyph) {
		std::vector<uint8_t> subtable;
		Append16(subtable, {3, 0, 1, 12, 0, 0, 1, 1, glyph});
		return subtable;
	};
	struct Case {
		const char* name;
		uint16_t type;
		std::vector<uint8_t> subtable;
		bool taken;
	};
	std::vector<uint8_t> alternate;	// a with b as its one alternate
	Append16(alternate, {1, 8, 1, 14, 1, 1, Glyph('a'), 1, Glyph('b')});
	const Case cases[] = {
		{"chaining context from f", 6, chain(f), false},
		{"chaining context from a glyph ASCII never reaches", 6, chain(fUnreachable), true},
		{"alternates of a", 3, alternate, false},
	};
	for (const Case& one : cases) {
		FT_Face face = WithGsub(Gsub(one.type, one.subtable));
		ASSERT_NE(face, nullptr);
		std::string why;
		std::unique_ptr<AsciiShaper> shaper = AsciiShaper::ForFace(face, &why);
		EXPECT_EQ(shaper != nullptr, one.taken) << one.name << ": " << why;
	}
}


TEST_F(HandMadeGsubTest, SubstitutionsItDoesMatchHarfBuzz)
{
	// Single: a -> b (format 2); ligature: f i -> x (a glyph of its own
	// in a real font, any glyph here); positioning stays DejaVu's.
	std::vector<uint8_t> single;
	Append16(single, {2, 8, 1, Glyph('b'), 1, 1, Glyph('a')});
	std::vector<uint8_t> ligature;
	// LigatureSubst: format, coverage offset, set count, set offset.
	Append16(ligature, {1, 8, 1, 14});
	Append16(ligature, {1, 1, Glyph('f')});	// coverage at 8
	Append16(ligature, {1, 4});				// set at 14: one ligature at 4
	Append16(ligature, {Glyph('x'), 2, Glyph('i')});

	const std::pair<uint16_t, std::vector<uint8_t>> gsubs[] = {{1, single}, {4, ligature}};
	std::vector<std::string> texts = {"a", "banana", "fi", "fifi", "ffi", "f i", "office",
		"AVAToWa fia", "xfix"};
	for (const auto& [type, subtable] : gsubs) {
		FT_Face face = WithGsub(Gsub(type, subtable));
		ASSERT_NE(face, nullptr);
		std::string why;
		std::unique_ptr<AsciiShaper> shaper = AsciiShaper::ForFace(face, &why);
		ASSERT_NE(shaper, nullptr) << why;
		EXPECT_EQ(Compare(face, *shaper, "hand-made type " + std::to_string(type), texts), 0);
		// The substitution took place: HarfBuzz and the shaper agree on
		// something other than the plain glyphs.
		std::vector<uint32_t> text = CodePoints(type == 1 ? "a" : "fi");
		std::vector<AsciiShaper::Glyph> glyphs;
		ASSERT_TRUE(shaper->Shape(face, text.data(), text.size(), glyphs));
		ASSERT_EQ(glyphs.size(), 1u);
		EXPECT_EQ(glyphs[0].index, type == 1 ? Glyph('b') : Glyph('x'));
	}
}
