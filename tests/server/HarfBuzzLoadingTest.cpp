// HarfBuzz is loaded by the first text that needs it, never by plain
// ASCII in a face the ASCII shaper takes: a window of such text maps
// neither it nor what it pulls in. This test's process does not link it.

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <FontEngine.h>

using kserver::FontEngine;
using kserver::GlyphPlacement;

namespace {

bool
Mapped(const std::string& library)
{
	std::ifstream maps("/proc/self/maps");
	std::string line;
	while (std::getline(maps, line)) {
		if (line.find(library) != std::string::npos)
			return true;
	}
	return false;
}

}	// namespace


TEST(HarfBuzzLoadingTest, AsciiTextDoesNotLoadHarfBuzzAndOtherTextDoes)
{
	ASSERT_FALSE(Mapped("libharfbuzz")) << "linked into the test";
	FontEngine& engine = FontEngine::Default();
	int32_t font = engine.FindFont("DejaVu Sans");
	ASSERT_GE(font, 0);
	ASSERT_EQ(engine.FamilyName(font), "DejaVu Sans");
	std::vector<GlyphPlacement> placements;
	const std::string ascii = "user.haiku.attr000123  B_STRING_TYPE  22 bytes  AVAToWa office";
	for (float size : {12.0f, 12.5f}) {
		engine.Layout(font, size, ascii.data(), ascii.size(), 0, 20, 0, 10000, placements);
		EXPECT_GT(engine.Advance(font, size, ascii.data(), ascii.size()), 0);
	}
	EXPECT_FALSE(placements.empty());
	EXPECT_FALSE(Mapped("libharfbuzz"));
	EXPECT_FALSE(Mapped("libglib-2.0"));

	// A combining mark goes to HarfBuzz, which composes e and the accent
	// into DejaVu's own é.
	placements.clear();
	const std::string marked = "e\xcc\x81t\xc3\xa9";
	engine.Layout(font, 12, marked.data(), marked.size(), 0, 20, 0, 10000, placements);
	EXPECT_EQ(placements.size(), 3u);
	EXPECT_TRUE(Mapped("libharfbuzz"));
}
