#pragma once

// The fonts the kits draw and measure with. FontEngine implements it.
//
// Thread contract: any thread may call any member.

#include <cstddef>
#include <cstdint>
#include <string>

#include "TextLayout.h"

namespace kserver {

class FontService {
public:
	static FontService& Default();

	// A font for a fontconfig pattern ("sans-serif", "sans-serif:bold",
	// "monospace"), or -1 when no usable face is found.
	virtual int32_t FindFont(const std::string& pattern) = 0;
	virtual std::string FamilyName(int32_t font) = 0;
	virtual std::string StyleName(int32_t font) = 0;
	virtual FontMetrics Metrics(int32_t font, float pixelSize) = 0;
	// The advance of text in pixels.
	virtual float Advance(int32_t font, float pixelSize, const char* text, size_t length) = 0;

protected:
	~FontService() = default;
};

}	// namespace kserver
