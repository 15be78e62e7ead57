#pragma once

// A block of 32-bit pixels, 0x00RRGGBB (the byte order of a little-endian
// 24-bit TrueColor X visual), rows packed without padding. A window thread
// draws into its own; the server keeps a copy of each window's last frame.

#include <cstdint>
#include <vector>

#include "Geometry.h"

namespace kserver {

class FrameBuffer {
public:
	FrameBuffer() = default;
	// Empty when the memory for that size cannot be had.
	FrameBuffer(int32_t width, int32_t height, uint32_t fill = 0);

	int32_t Width() const { return fWidth; }
	int32_t Height() const { return fHeight; }
	IntRect Bounds() const { return IntRect{0, 0, fWidth, fHeight}; }
	bool IsEmpty() const { return fWidth <= 0 || fHeight <= 0; }

	uint32_t* Row(int32_t y) { return fPixels.data() + static_cast<size_t>(y) * fWidth; }
	const uint32_t* Row(int32_t y) const
	{
		return fPixels.data() + static_cast<size_t>(y) * fWidth;
	}
	uint32_t PixelAt(int32_t x, int32_t y) const { return Row(y)[x]; }
	uint32_t* Data() { return fPixels.data(); }
	const uint32_t* Data() const { return fPixels.data(); }

	// Keeps the overlapping top-left pixels; new ones get fill. False,
	// leaving the buffer empty, when the memory cannot be had: what it
	// held is then undrawn, not a reason to end the program.
	bool Resize(int32_t width, int32_t height, uint32_t fill = 0);
	void Fill(const IntRect& rect, uint32_t color);
	// Copies rect of source to the same place here; both are clipped.
	void CopyFrom(const FrameBuffer& source, const IntRect& rect);

private:
	void _MakeEmpty();

	int32_t fWidth = 0;
	int32_t fHeight = 0;
	std::vector<uint32_t> fPixels;
};

inline uint32_t
PackColor(uint8_t red, uint8_t green, uint8_t blue)
{
	return (uint32_t(red) << 16) | (uint32_t(green) << 8) | blue;
}

}	// namespace kserver
