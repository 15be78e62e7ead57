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

struct Glyph {
	// The coverage bitmap goes at pen + left, baseline - top.
	int32_t left = 0;
	int32_t top = 0;
	int32_t width = 0;
	int32_t height = 0;
	std::unique_ptr<uint8_t[]> coverage;
	// A colour glyph (emoji): premultiplied 0xAARRGGBB instead of coverage.
	std::unique_ptr<uint32_t[]> color;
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
