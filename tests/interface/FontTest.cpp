// Fonts as the kit measures them: metrics, widths, fallback faces,
// replacement glyphs for invalid UTF-8, truncation.

#include <cstring>
#include <thread>
#include <vector>

#include <Font.h>
#include <FontEngine.h>

#include <gtest/gtest.h>

#include "HeadlessDisplay.h"

// Measures text through the global plain and bold fonts and compares widths with one another more
// than with fixed numbers, so small differences between font versions pass. The tests then move
// from plain sums to harder input: glyphs laid out directly by the engine, malformed bytes,
// shortened strings, and several threads measuring at once.
TEST(FontTest, ThePlainFontIsASansSerifOfAbout12Units)
{
	kestrine_test::UseHeadlessDisplay();
	font_family family;
	font_style style;
	be_plain_font->GetFamilyAndStyle(&family, &style);
	EXPECT_STREQ(family, "DejaVu Sans");
	EXPECT_EQ(be_plain_font->Size(), 12);
	font_height height;
	be_plain_font->GetHeight(&height);
	EXPECT_NEAR(height.ascent + height.descent, 14, 1.5);
	EXPECT_GT(height.ascent, 2 * height.descent);

	be_bold_font->GetFamilyAndStyle(&family, &style);
	EXPECT_STREQ(style, "Bold");
	EXPECT_GT(be_bold_font->StringWidth("Attributes"), be_plain_font->StringWidth("Attributes"));
}


TEST(FontTest, WidthsAddUpAndScaleWithSize)
{
	const BFont& font = *be_plain_font;
	float hello = font.StringWidth("Hello");
	float world = font.StringWidth(", world");
	EXPECT_GT(hello, 20);
	// Equality holds only if nothing is kerned across the join between "o" and the comma.
	EXPECT_FLOAT_EQ(font.StringWidth("Hello, world"), hello + world);
	// The second argument limits the bytes measured: 5 stops after "Hello".
	EXPECT_FLOAT_EQ(font.StringWidth("Hello, world", 5), hello);
	EXPECT_EQ(font.StringWidth(""), 0);
	EXPECT_EQ(font.StringWidth(nullptr), 0);
	BFont big(font);
	big.SetSize(24);
	EXPECT_NEAR(big.StringWidth("Hello"), 2 * hello, hello * 0.15);
}


TEST(FontTest, MissingGlyphsComeFromFallbackFacesAndBadBytesAsReplacements)
{
	auto& engine = kserver::FontEngine::Default();
	int32 font = be_plain_font->EngineFont();
	ASSERT_GE(font, 0);
	std::vector<kserver::GlyphPlacement> cjk;
	std::vector<kserver::GlyphPlacement> box;
	engine.Layout(font, 12, "\xe4\xb8\xad", 3, 0, 12, 0, 100, cjk);
	// U+10FFFD is private use: no face has it, so it draws the missing box.
	engine.Layout(font, 12, "\xf4\x8f\xbf\xbd", 4, 0, 12, 0, 100, box);
	ASSERT_EQ(cjk.size(), 1u);
	ASSERT_EQ(box.size(), 1u);
	// Both characters give one placement each, so only the area of the glyph's bitmap tells a real
	// ideograph from the missing box.
	EXPECT_GT(cjk[0].glyph->width * cjk[0].glyph->height,
		box[0].glyph->width * box[0].glyph->height) << "a CJK glyph, not a box";

	float replacement = be_plain_font->StringWidth("\xef\xbf\xbd");
	EXPECT_GT(replacement, 0);
	// Widths reveal the number of replacements: "\xed\xa0\x80" must measure three times U+FFFD,
	// because 0xA0 cannot follow 0xED and each byte is then bad by itself.
	struct Case {
		const char* bytes;
		int replacements;
	} cases[] = {
		{"\xff", 1},
		{"\xc3", 1},				// truncated
		{"\xe2\x82", 1},			// truncated, one subsequence
		{"\xc0\xaf", 2},			// overlong
		{"\xed\xa0\x80", 3},		// surrogate
		{"\xf5\x80\x80\x80", 4},	// past U+10FFFF
	};
	for (const Case& c : cases) {
		EXPECT_FLOAT_EQ(be_plain_font->StringWidth(c.bytes), c.replacements * replacement)
			<< "bytes of length " << std::strlen(c.bytes);
	}
}


TEST(FontTest, TruncationFitsTheWidthAndMarksTheCut)
{
	const char* text = "Attributes of /home/user/a rather long path/file.txt";
	for (uint32 mode : {B_TRUNCATE_END, B_TRUNCATE_BEGINNING, B_TRUNCATE_MIDDLE}) {
		BString truncated(text);
		be_plain_font->TruncateString(&truncated, mode, 100);
		EXPECT_LE(be_plain_font->StringWidth(truncated.String()), 100);
		EXPECT_NE(truncated.FindFirst("\xe2\x80\xa6"), -1) << mode;
		// Length counts bytes and the ellipsis takes 3, so at least 3 bytes of the text must
		// survive.
		EXPECT_GT(truncated.Length(), 5) << mode;
	}
	BString fits("short");
	be_plain_font->TruncateString(&fits, B_TRUNCATE_END, 100);
	EXPECT_EQ(fits, "short");
}


TEST(FontTest, MeasuringFromManyThreadsAgrees)
{
	float expected = be_plain_font->StringWidth("\xe4\xb8\xad\xe6\x96\x87 text");
	std::vector<std::thread> threads;
	// Sized before the threads start, so each writes its own element without a lock or a
	// reallocation.
	std::vector<float> results(8);
	for (int i = 0; i < 8; i++) {
		threads.emplace_back([&, i] {
			BFont font(be_plain_font);
			// Sizes 10 to 17 make the threads measure at different sizes at the same time before
			// all return to 12.
			font.SetSize(10 + i);
			font.StringWidth("warm up \xce\xb1\xce\xb2");
			font.SetSize(12);
			results[i] = font.StringWidth("\xe4\xb8\xad\xe6\x96\x87 text");
		});
	}
	for (auto& thread : threads)
		thread.join();
	for (float result : results)
		EXPECT_FLOAT_EQ(result, expected);
}
