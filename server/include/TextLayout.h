#pragma once

// What laying out a line of text gives: the font's metrics, the glyphs
// and where they go, and how far the pen moved. Glyphs belong to the font
// engine's cache and live as long as it does.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kserver {

struct FontMetrics {
	float ascent = 0;
	float descent = 0;
	float leading = 0;
};

// The columns [begin, end) of a glyph row that hold all of its non-zero
// coverage; begin == end for a row with none.
struct GlyphSpan {
	int32_t begin;
	int32_t end;
};

struct Glyph {
	// The coverage bitmap goes at pen + left, baseline - top.
	int32_t left = 0;
	int32_t top = 0;
	int32_t width = 0;
	int32_t height = 0;
	std::unique_ptr<uint8_t[]> coverage;
	// One a row once coverage is set (FindSpans): blending walks only
	// them, an antialiased glyph's box being a third empty.
	std::unique_ptr<GlyphSpan[]> spans;
	// A colour glyph (emoji): premultiplied 0xAARRGGBB instead of coverage.
	std::unique_ptr<uint32_t[]> color;

	void FindSpans()
	{
		spans = std::make_unique<GlyphSpan[]>(size_t(height));
		for (int32_t y = 0; y < height; y++) {
			const uint8_t* row = coverage.get() + size_t(y) * width;
			int32_t begin = 0;
			int32_t end = width;
			while (begin < end && row[begin] == 0)
				begin++;
			while (end > begin && row[end - 1] == 0)
				end--;
			spans[y] = GlyphSpan{begin, end};
		}
	}
};

struct GlyphPlacement {
	const Glyph* glyph;
	int32_t x;	// where the bitmap's left column goes
	int32_t y;	// where its top row goes
};

struct TextRun {
	float advance = 0;	// pixels from the origin to the pen after the run
	size_t consumed = 0;	// bytes laid out; less than asked when clipped
};

}	// namespace kserver
