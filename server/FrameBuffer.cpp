/*
 * Keeps a rectangle of 32-bit pixels, rows packed end to end, and resizes, fills, copies and
 * scrolls it. fData points at the pixels, which live either in a block the frame owns (fPixels) or
 * in one it shares (fShared), so a change of storage has to update pointer, owners and size
 * together. Fill, CopyFrom and scrolling clip their rectangles first, and a failed allocation ends
 * in an empty frame rather than an exception.
 */
#include "FrameBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

namespace kserver {

FrameBuffer::FrameBuffer(int32_t width, int32_t height, uint32_t fill)
{
	Resize(width, height, fill);
}


// A copy of a frame over shared pixels gets a block of its own. An empty source or a failed
// allocation leaves this frame empty.
FrameBuffer::FrameBuffer(const FrameBuffer& other)
{
	fPixels = _Allocate(static_cast<size_t>(other.fWidth) * other.fHeight, 0);
	if (fPixels == nullptr)
		return;
	fData = fPixels.get();
	fWidth = other.fWidth;
	fHeight = other.fHeight;
	std::memcpy(fData, other.fData, sizeof(uint32_t) * static_cast<size_t>(fWidth) * fHeight);
}


// The block itself does not move, so fData stays valid in its new owner. The source's size and
// pointer are reset by hand, as moving plain values only copies them.
FrameBuffer::FrameBuffer(FrameBuffer&& other) noexcept
	:
	fWidth(std::exchange(other.fWidth, 0)),
	fHeight(std::exchange(other.fHeight, 0)),
	fData(std::exchange(other.fData, nullptr)),
	fPixels(std::move(other.fPixels)),
	fShared(std::move(other.fShared))
{
}


FrameBuffer&
FrameBuffer::operator=(FrameBuffer&& other) noexcept
{
	if (this != &other) {
		fWidth = std::exchange(other.fWidth, 0);
		fHeight = std::exchange(other.fHeight, 0);
		fData = std::exchange(other.fData, nullptr);
		fPixels = std::move(other.fPixels);
		fShared = std::move(other.fShared);
	}
	return *this;
}


FrameBuffer
FrameBuffer::Over(std::shared_ptr<SharedPixels> pixels, int32_t width, int32_t height)
{
	FrameBuffer frame;
	if (pixels == nullptr || pixels->Data() == nullptr || width <= 0 || height <= 0)
		return frame;
	// Read before the move below empties pixels. The caller vouches that the block holds width *
	// height packed pixels.
	frame.fData = pixels->Data();
	frame.fShared = std::move(pixels);
	frame.fWidth = width;
	frame.fHeight = height;
	return frame;
}


FrameBuffer&
FrameBuffer::operator=(const FrameBuffer& other)
{
	// The copy is finished before the old block is let go; if its allocation fails, this frame
	// ends up empty.
	if (this != &other)
		*this = FrameBuffer(other);
	return *this;
}


void
FrameBuffer::Free::operator()(uint32_t* pixels) const
{
	std::free(pixels);
}


FrameBuffer::Pixels
FrameBuffer::_Allocate(size_t count, uint32_t fill)
{
	// More than an address space holds is refused before asking for it.
	if (count == 0 || count > std::numeric_limits<ptrdiff_t>::max() / sizeof(uint32_t))
		return nullptr;
	// calloc's memory is already zero, so only another fill has to write to it.
	auto* pixels = static_cast<uint32_t*>(std::calloc(count, sizeof(uint32_t)));
	if (pixels != nullptr && fill != 0)
		std::fill(pixels, pixels + count, fill);
	return Pixels(pixels);
}


bool
FrameBuffer::Resize(int32_t width, int32_t height, uint32_t fill)
{
	width = std::max(width, 0);
	height = std::max(height, 0);
	// An unchanged size keeps its pixels, and fill is ignored.
	if (width == fWidth && height == fHeight)
		return true;
	size_t count = static_cast<size_t>(width) * height;
	Pixels pixels = _Allocate(count, fill);
	// _Allocate returns null for zero pixels too, which is a valid size here; only with a positive
	// count is it a failure.
	if (pixels == nullptr && count > 0) {
		_MakeEmpty();
		return false;
	}
	int32_t keepWidth = std::min(width, fWidth);
	int32_t keepHeight = std::min(height, fHeight);
	// The old storage is read here, so it may be released only after this loop.
	for (int32_t y = 0; y < keepHeight; y++) {
		std::memcpy(pixels.get() + static_cast<size_t>(y) * width, Row(y),
			sizeof(uint32_t) * keepWidth);
	}
	fPixels = std::move(pixels);
	fData = fPixels.get();
	fShared.reset();
	fWidth = width;
	fHeight = height;
	return true;
}


void
FrameBuffer::ResizeInto(FrameBuffer&& other, uint32_t fill)
{
	int32_t keepWidth = std::min(other.fWidth, fWidth);
	int32_t keepHeight = std::min(other.fHeight, fHeight);
	for (int32_t y = 0; y < keepHeight; y++)
		std::memcpy(other.Row(y), Row(y), sizeof(uint32_t) * keepWidth);
	// The rest is black already, and left untouched costs no memory.
	if (fill != 0) {
		// Growing 4x3 to 6x5 fills columns 4 and 5 of rows 0 to 2 here, then rows 3 and 4 over
		// their whole width.
		other.Fill(IntRect{keepWidth, 0, other.fWidth, keepHeight}, fill);
		other.Fill(IntRect{0, keepHeight, other.fWidth, other.fHeight}, fill);
	}
	*this = std::move(other);
}


void
FrameBuffer::_MakeEmpty()
{
	fPixels.reset();
	fShared.reset();
	fData = nullptr;
	fWidth = 0;
	fHeight = 0;
}


void
FrameBuffer::Fill(const IntRect& rect, uint32_t color)
{
	IntRect area = rect.Intersect(Bounds());
	for (int32_t y = area.top; y < area.bottom; y++)
		std::fill(Row(y) + area.left, Row(y) + area.right, color);
}


void
FrameBuffer::CopyFrom(const FrameBuffer& source, const IntRect& rect)
{
	IntRect area = rect.Intersect(Bounds()).Intersect(source.Bounds());
	// Leaves before a width below zero could become a huge byte count in memcpy.
	if (area.IsEmpty())
		return;
	for (int32_t y = area.top; y < area.bottom; y++) {
		std::memcpy(Row(y) + area.left, source.Row(y) + area.left,
			sizeof(uint32_t) * area.Width());
	}
}



void
FrameBuffer::ScrollRect(const IntRect& rect, int32_t dx, int32_t dy)
{
	ScrollPixels(reinterpret_cast<uint8_t*>(Data()), sizeof(uint32_t) * static_cast<size_t>(fWidth),
		Bounds(), rect, dx, dy);
}


void
ScrollPixels(uint8_t* base, size_t stride, const IntRect& bounds, const IntRect& rect,
	int32_t dx, int32_t dy)
{
	IntRect area = rect.Intersect(bounds);
	// Where the pixels land: the area moved by (dx, dy), within the area.
	IntRect target = area.Offset(dx, dy).Intersect(area);
	if (target.IsEmpty() || (dx == 0 && dy == 0))
		return;
	size_t bytes = sizeof(uint32_t) * static_cast<size_t>(target.Width());
	auto at = [base, stride](int32_t x, int32_t y) {
		return base + static_cast<size_t>(y) * stride + sizeof(uint32_t) * static_cast<size_t>(x);
	};
	// Rows are copied away from the direction of the move, so that no
	// source row is overwritten before it is read; memmove covers the
	// overlap within a row.
	if (dy > 0) {
		// With rows 0 to 9 and dy 3, row 9 takes row 6 first and row 3 takes row 0 last; rows 0 to
		// 2 keep their old pixels.
		for (int32_t y = target.bottom - 1; y >= target.top; y--)
			std::memmove(at(target.left, y), at(target.left - dx, y - dy), bytes);
	} else {
		for (int32_t y = target.top; y < target.bottom; y++)
			std::memmove(at(target.left, y), at(target.left - dx, y - dy), bytes);
	}
}

}	// namespace kserver
