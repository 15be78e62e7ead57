#include "FrameBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

namespace kserver {

FrameBuffer::FrameBuffer(int32_t width, int32_t height, uint32_t fill)
{
	Resize(width, height, fill);
}


bool
FrameBuffer::Resize(int32_t width, int32_t height, uint32_t fill)
{
	width = std::max(width, 0);
	height = std::max(height, 0);
	if (width == fWidth && height == fHeight)
		return true;
	std::vector<uint32_t> pixels;
	try {
		pixels.assign(static_cast<size_t>(width) * height, fill);
	} catch (const std::bad_alloc&) {
		_MakeEmpty();
		return false;
	} catch (const std::length_error&) {
		_MakeEmpty();
		return false;
	}
	int32_t keepWidth = std::min(width, fWidth);
	int32_t keepHeight = std::min(height, fHeight);
	for (int32_t y = 0; y < keepHeight; y++) {
		std::memcpy(pixels.data() + static_cast<size_t>(y) * width, Row(y),
			sizeof(uint32_t) * keepWidth);
	}
	fPixels.swap(pixels);
	fWidth = width;
	fHeight = height;
	return true;
}


void
FrameBuffer::_MakeEmpty()
{
	std::vector<uint32_t>().swap(fPixels);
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
	if (area.IsEmpty())
		return;
	for (int32_t y = area.top; y < area.bottom; y++) {
		std::memcpy(Row(y) + area.left, source.Row(y) + area.left,
			sizeof(uint32_t) * area.Width());
	}
}

}	// namespace kserver
