#pragma once

// Geometry of the display server. Device rects are half-open pixel ranges
// ([left, right) x [top, bottom)); unit rects use the kits' inclusive edges.

#include <algorithm>
#include <cstdint>

namespace kserver {

struct IntRect {
	int32_t left = 0;
	int32_t top = 0;
	int32_t right = 0;	// exclusive
	int32_t bottom = 0;	// exclusive

	int32_t Width() const { return right - left; }
	int32_t Height() const { return bottom - top; }
	bool IsEmpty() const { return right <= left || bottom <= top; }

	IntRect Intersect(const IntRect& other) const
	{
		return IntRect{std::max(left, other.left), std::max(top, other.top),
			std::min(right, other.right), std::min(bottom, other.bottom)};
	}
	IntRect Union(const IntRect& other) const
	{
		if (IsEmpty())
			return other;
		if (other.IsEmpty())
			return *this;
		return IntRect{std::min(left, other.left), std::min(top, other.top),
			std::max(right, other.right), std::max(bottom, other.bottom)};
	}
	bool Intersects(const IntRect& other) const { return !Intersect(other).IsEmpty(); }
	bool Contains(int32_t x, int32_t y) const
	{
		return x >= left && x < right && y >= top && y < bottom;
	}
	bool Contains(const IntRect& other) const
	{
		return other.left >= left && other.right <= right && other.top >= top
			&& other.bottom <= bottom;
	}
	IntRect Offset(int32_t dx, int32_t dy) const
	{
		return IntRect{left + dx, top + dy, right + dx, bottom + dy};
	}
	bool operator==(const IntRect& other) const = default;
};

// A rectangle in program units with inclusive edges, as the kits use them.
struct UnitRect {
	float left = 0;
	float top = 0;
	float right = -1;
	float bottom = -1;
};

struct UnitPoint {
	float x = 0;
	float y = 0;
};

}	// namespace kserver
