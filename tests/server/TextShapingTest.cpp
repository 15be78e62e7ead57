// Text as the font engine shapes and orders it: marks on their letters,
// kerning and ligatures, right-to-left scripts in visual order, joining
// Arabic, CJK and emoji from the faces fontconfig offers for them, and a
// face chosen for a character whatever was drawn before.

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <FontEngine.h>

using kserver::FontEngine;
using kserver::GlyphPlacement;

namespace {

const float kSize = 20;

class TextShapingTest : public testing::Test {
protected:
	void SetUp() override
	{
		fFont = fEngine.FindFont("sans-serif");
		if (fFont < 0)
			GTEST_SKIP() << "no sans-serif font";
	}

	float Width(const std::string& text)
	{
		return fEngine.Advance(fFont, kSize, text.data(), text.size());
	}

	// The glyphs drawn, left to right on the screen.
	std::vector<GlyphPlacement> Glyphs(const std::string& text)
	{
		std::vector<GlyphPlacement> placements;
		fEngine.Layout(fFont, kSize, text.data(), text.size(), 0, 30, -1000, 100000, placements);
		return placements;
	}

	// The single glyph that text alone draws.
	const kserver::Glyph* Alone(const std::string& text)
	{
		std::vector<GlyphPlacement> placements = Glyphs(text);
		EXPECT_EQ(placements.size(), 1u) << text;
		return placements.empty() ? nullptr : placements[0].glyph;
	}

	// The process's engine: it gives fontconfig's configuration back at
	// exit.
	FontEngine& fEngine = FontEngine::Default();
	int32_t fFont = -1;
};

}	// namespace


TEST_F(TextShapingTest, CombiningMarksSitOnTheirLettersAndTakeNoRoom)
{
	// Letters without a precomposed form: x + COMBINING ACUTE, q +
	// COMBINING DIAERESIS + COMBINING ACUTE.
	struct Case {
		const char* decomposed;
		const char* base;
		size_t glyphs;
	} cases[] = {
		{"x\xcc\x81", "x", 2},
		{"q\xcc\x88\xcc\x81", "q", 3},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.base);
		EXPECT_FLOAT_EQ(Width(c.decomposed), Width(c.base));
		std::vector<GlyphPlacement> glyphs = Glyphs(c.decomposed);
		ASSERT_EQ(glyphs.size(), c.glyphs);
		const GlyphPlacement& letter = glyphs[0];
		for (size_t i = 1; i < glyphs.size(); i++) {
			// Above the letter, over its columns.
			EXPECT_LT(glyphs[i].y, letter.y);
			EXPECT_LT(glyphs[i].x, letter.x + letter.glyph->width);
			EXPECT_GT(glyphs[i].x + glyphs[i].glyph->width, letter.x);
		}
	}
	// Where the face has the precomposed letter, the pair becomes it.
	EXPECT_EQ(Alone("e\xcc\x81"), Alone("\xc3\xa9"));
}


TEST_F(TextShapingTest, KerningAndLigaturesApply)
{
	EXPECT_LT(Width("AV"), Width("A") + Width("V"));
	EXPECT_LT(Width("To"), Width("T") + Width("o"));
	// Plain pairs keep their sum.
	EXPECT_FLOAT_EQ(Width("xx"), 2 * Width("x"));
	// f + i make one glyph where the face has the ligature.
	std::vector<GlyphPlacement> fi = Glyphs("fi");
	if (fi.size() == 1)
		EXPECT_NE(fi[0].glyph, Alone("f"));
	else
		EXPECT_EQ(fi.size(), 2u);
}


TEST_F(TextShapingTest, RightToLeftTextIsInVisualOrder)
{
	// Hebrew shalom: shin, lamed, vav, final mem; on the screen final mem
	// comes first from the left.
	const std::string shin = "\xd7\xa9";
	const std::string finalMem = "\xd7\x9d";
	std::vector<GlyphPlacement> hebrew = Glyphs(shin + "\xd7\x9c\xd7\x95" + finalMem);
	ASSERT_EQ(hebrew.size(), 4u);
	EXPECT_EQ(hebrew.front().glyph, Alone(finalMem));
	EXPECT_EQ(hebrew.back().glyph, Alone(shin));
	for (size_t i = 1; i < hebrew.size(); i++)
		EXPECT_GT(hebrew[i].x, hebrew[i - 1].x);

	// In a left-to-right line the Latin comes first, then the Hebrew word
	// reversed; the width is that of the parts.
	std::vector<GlyphPlacement> mixed = Glyphs("ab " + shin + finalMem);
	ASSERT_EQ(mixed.size(), 4u);
	EXPECT_EQ(mixed[0].glyph, Alone("a"));
	EXPECT_EQ(mixed[2].glyph, Alone(finalMem));
	EXPECT_EQ(mixed[3].glyph, Alone(shin));
	EXPECT_NEAR(Width("ab " + shin + finalMem), Width("ab ") + Width(shin) + Width(finalMem), 1);

	// A Hebrew line keeps its file extension on the left: ".txt" after the
	// name in memory, before it on the screen.
	std::vector<GlyphPlacement> name = Glyphs(shin + finalMem + ".txt");
	ASSERT_GE(name.size(), 6u);
	EXPECT_EQ(name.back().glyph, Alone(shin));
}


TEST_F(TextShapingTest, ArabicLettersJoin)
{
	// Seen, lam, alef, meem: salaam. Joined, the letters take other
	// glyphs than alone, and the first letter stands rightmost.
	const std::string seen = "\xd8\xb3";
	std::string salaam = seen + "\xd9\x84\xd8\xa7\xd9\x85";
	std::vector<GlyphPlacement> glyphs = Glyphs(salaam);
	ASSERT_GE(glyphs.size(), 3u);
	const kserver::Glyph* isolated = Alone(seen);
	EXPECT_NE(glyphs.back().glyph, isolated) << "the seen did not take its initial form";
	EXPECT_GT(glyphs.back().x, glyphs.front().x);
	float alone = 0;
	for (const char* letter : {"\xd8\xb3", "\xd9\x84", "\xd8\xa7", "\xd9\x85"})
		alone += Width(letter);
	EXPECT_NE(Width(salaam), alone);
}


TEST_F(TextShapingTest, CjkAndEmojiComeFromTheFacesThatHaveThem)
{
	std::vector<GlyphPlacement> cjk = Glyphs("\xe4\xb8\xad\xe6\x96\x87");
	ASSERT_EQ(cjk.size(), 2u);
	EXPECT_GT(Width("\xe4\xb8\xad\xe6\x96\x87"), kSize * 1.5f);
	EXPECT_NE(fEngine.FaceFile(fFont, 0x4e2d), fEngine.FaceFile(fFont, 'a'));
	EXPECT_NE(fEngine.FaceFile(fFont, 0x4e2d), "");

	std::string emojiFace = fEngine.FaceFile(fFont, 0x1f600);
	if (emojiFace.find("Color") == std::string::npos)
		GTEST_SKIP() << "no colour emoji font: " << emojiFace;
	std::vector<GlyphPlacement> emoji = Glyphs("\xf0\x9f\x98\x80");
	ASSERT_EQ(emoji.size(), 1u);
	const kserver::Glyph& face = *emoji[0].glyph;
	EXPECT_NE(face.color, nullptr);
	// Scaled from its strike to about the size asked.
	EXPECT_GT(face.width, kSize * 0.6f);
	EXPECT_LT(face.width, kSize * 1.6f);
	EXPECT_GT(Width("\xf0\x9f\x98\x80"), kSize * 0.6f);
	EXPECT_LT(Width("\xf0\x9f\x98\x80"), kSize * 1.6f);
}


TEST(TextFallbackTest, TheFaceForACharacterDoesNotDependOnWhatWasDrawnBefore)
{
	const uint32_t characters[] = {0x4e2d, 0x05d0, 0x0627, 0x1f600, 0x2603, 0x0416, 0x3042};
	FontEngine fresh;
	int32_t freshFont = fresh.FindFont("sans-serif");
	if (freshFont < 0)
		GTEST_SKIP() << "no sans-serif font";
	std::vector<std::string> chosen;
	for (uint32_t c : characters)
		chosen.push_back(fresh.FaceFile(freshFont, c));

	// Other fonts and other characters first, in the other order (the
	// process's engine, which gives fontconfig's configuration back at
	// exit).
	FontEngine& used = FontEngine::Default();
	std::vector<GlyphPlacement> ignored;
	for (const char* pattern : {"monospace", "serif", "sans-serif:bold"}) {
		int32_t other = used.FindFont(pattern);
		const std::string text = "\xf0\x9f\x98\x80\xd7\x90\xe4\xb8\xad\xd8\xa7\xe2\x98\x83";
		used.Layout(other, 14, text.data(), text.size(), 0, 20, 0, 1000, ignored);
	}
	int32_t font = used.FindFont("sans-serif");
	for (size_t i = std::size(characters); i-- > 0;)
		EXPECT_EQ(used.FaceFile(font, characters[i]), chosen[i]) << std::hex << characters[i];
}


// Words met before are placed from what the engine kept of them, however
// many collide in its slots: hundreds of distinct words (a dump's pairs),
// laid out twice, land as in an engine that shapes each of them anew.
TEST(TextKeptWordsTest, KeptWordsLandWhereTheyLandShapedAnew)
{
	const char hex[] = "0123456789ABCDEF";
	std::string text;
	for (char prefix : {'a', 'b', 'c'}) {
		for (int byte = 0; byte < 256; byte++) {
			text += prefix;
			text += hex[byte >> 4];
			text += hex[byte & 0x0F];
			text += ' ';
		}
	}
	FontEngine fresh;
	int32_t freshFont = fresh.FindFont("monospace");
	if (freshFont < 0)
		GTEST_SKIP() << "no monospace font";
	std::vector<GlyphPlacement> expected;
	fresh.Layout(freshFont, 12, text.data(), text.size(), 0, 20, -1000, 1000000, expected);

	FontEngine& used = FontEngine::Default();
	int32_t font = used.FindFont("monospace");
	std::vector<GlyphPlacement> placements;
	for (int pass = 0; pass < 3; pass++) {
		SCOPED_TRACE(pass);
		placements.clear();
		used.Layout(font, 12, text.data(), text.size(), 0, 20, -1000, 1000000, placements);
		ASSERT_EQ(placements.size(), expected.size());
		for (size_t i = 0; i < placements.size(); i++) {
			const kserver::Glyph& glyph = *placements[i].glyph;
			const kserver::Glyph& shaped = *expected[i].glyph;
			ASSERT_EQ(placements[i].x, expected[i].x) << i;
			ASSERT_EQ(placements[i].y, expected[i].y) << i;
			ASSERT_EQ(glyph.width, shaped.width) << i;
			ASSERT_EQ(glyph.height, shaped.height) << i;
			ASSERT_EQ(glyph.left, shaped.left) << i;
			ASSERT_EQ(glyph.top, shaped.top) << i;
			ASSERT_EQ(std::memcmp(glyph.coverage.get(), shaped.coverage.get(),
				static_cast<size_t>(glyph.width * glyph.height)), 0) << i;
		}
	}
}
