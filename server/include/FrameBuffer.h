#pragma once

// A block of 32-bit pixels, 0x00RRGGBB (the byte order of a little-endian
// 24-bit TrueColor X visual), rows packed without padding. A window thread
// draws into its own; the server keeps a copy of each window's last frame,
// unless the window's frame is memory the display reads itself (Shared).

#include <cstddef>
#include <cstdint>
#include <memory>

#include "Geometry.h"

namespace kserver {

// Pixels a frame holds but did not allocate (memory shared with the
// display): they stay as long as any holder does.
class SharedPixels {
public:
	virtual ~SharedPixels() = default;
	virtual uint32_t* Data() const = 0;
};

class FrameBuffer {
public:
	FrameBuffer() = default;
	// Empty when the memory for that size cannot be had.
	FrameBuffer(int32_t width, int32_t height, uint32_t fill = 0);
	FrameBuffer(const FrameBuffer& other);
	FrameBuffer& operator=(const FrameBuffer& other);
	FrameBuffer(FrameBuffer&& other) noexcept;
	FrameBuffer& operator=(FrameBuffer&& other) noexcept;
	// A frame over pixels of width * height, rows packed, that it shares
	// with their maker. A copy of it is a frame of its own memory.
	static FrameBuffer Over(std::shared_ptr<SharedPixels> pixels, int32_t width,
		int32_t height);

	int32_t Width() const { return fWidth; }
	int32_t Height() const { return fHeight; }
	IntRect Bounds() const { return IntRect{0, 0, fWidth, fHeight}; }
	bool IsEmpty() const { return fWidth <= 0 || fHeight <= 0; }

	uint32_t* Row(int32_t y) { return fData + static_cast<size_t>(y) * fWidth; }
	const uint32_t* Row(int32_t y) const { return fData + static_cast<size_t>(y) * fWidth; }
	uint32_t PixelAt(int32_t x, int32_t y) const { return Row(y)[x]; }
	uint32_t* Data() { return fData; }
	const uint32_t* Data() const { return fData; }
	// The shared pixels this frame is (Over), else null.
	const std::shared_ptr<SharedPixels>& Shared() const { return fShared; }
	bool IsShared() const { return fShared != nullptr; }

	// Keeps the overlapping top-left pixels; new ones get fill. False,
	// leaving the buffer empty, when the memory cannot be had: what it
	// held is then undrawn, not a reason to end the program. A shared
	// frame resized is one of its own memory.
	bool Resize(int32_t width, int32_t height, uint32_t fill = 0);
	// As Resize, into the pixels of other (of any size, black; this frame
	// becomes it): the way into a new shared frame.
	void ResizeInto(FrameBuffer&& other, uint32_t fill);
	void Fill(const IntRect& rect, uint32_t color);
	// Copies rect of source to the same place here; both are clipped.
	void CopyFrom(const FrameBuffer& source, const IntRect& rect);
	// Moves the pixels inside rect by (dx, dy), as a scroll does; what
	// comes from outside rect (the newly exposed part) keeps its old pixels.
	void ScrollRect(const IntRect& rect, int32_t dx, int32_t dy);

private:
	struct Free {
		void operator()(uint32_t* pixels) const;
	};
	using Pixels = std::unique_ptr<uint32_t[], Free>;
	// Black frames come from calloc: a large one is fresh zero pages that
	// cost no memory until drawn on (a window that is never shown).
	// Null when the memory cannot be had.
	static Pixels _Allocate(size_t count, uint32_t fill);
	void _MakeEmpty();

	int32_t fWidth = 0;
	int32_t fHeight = 0;
	// fPixels' or fShared's.
	uint32_t* fData = nullptr;
	Pixels fPixels;
	std::shared_ptr<SharedPixels> fShared;
};

// The move of FrameBuffer::ScrollRect over any 32-bit pixels: rows of
// stride bytes from base, bounds the pixels there are.
void ScrollPixels(uint8_t* base, size_t stride, const IntRect& bounds, const IntRect& rect,
	int32_t dx, int32_t dy);

inline uint32_t
PackColor(uint8_t red, uint8_t green, uint8_t blue)
{
	return (uint32_t(red) << 16) | (uint32_t(green) << 8) | blue;
}

}	// namespace kserver
