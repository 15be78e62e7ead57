#include "AppIcon.h"

#include <algorithm>
#include <cmath>

namespace kserver {

namespace {

// Coverage of a rounded square of side 1 at (x, y) in [0, 1], sampled at
// the pixel's centre with a soft edge one pixel wide.
float
TileCoverage(float x, float y, float radius, float pixel)
{
	float dx = std::max({radius - x, x - (1 - radius), 0.0f});
	float dy = std::max({radius - y, y - (1 - radius), 0.0f});
	float outside = std::sqrt(dx * dx + dy * dy) - radius;
	return std::clamp(0.5f - outside / pixel, 0.0f, 1.0f);
}

}	// namespace


std::vector<uint32_t>
AppIconPixels(int size)
{
	std::vector<uint32_t> pixels(size_t(std::max(0, size)) * size_t(std::max(0, size)), 0);
	if (size <= 0)
		return pixels;
	const float pixel = 1.0f / size;
	for (int row = 0; row < size; row++) {
		for (int column = 0; column < size; column++) {
			float x = (column + 0.5f) * pixel;
			float y = (row + 0.5f) * pixel;
			float alpha = TileCoverage(x, y, 0.18f, pixel);
			if (alpha <= 0)
				continue;
			uint32_t red = 0x2a;
			uint32_t green = 0x6f;
			uint32_t blue = 0x97;
			// Three rows: a name (light) and a value (white) each.
			for (int line = 0; line < 3; line++) {
				float top = 0.24f + line * 0.2f;
				if (y < top || y >= top + 0.12f)
					continue;
				if (x >= 0.18f && x < 0.42f) {
					red = 0xb8; green = 0xd8; blue = 0xea;
				} else if (x >= 0.48f && x < 0.82f) {
					red = green = blue = 0xff;
				}
			}
			uint32_t a = static_cast<uint32_t>(std::lround(alpha * 255));
			pixels[size_t(row) * size + column] = a << 24 | red << 16 | green << 8 | blue;
		}
	}
	return pixels;
}

}	// namespace kserver
