/*
 * Holds four float edges and the arithmetic on them: moving, insetting, hit tests, intersection
 * and union. The offset and inset methods change the rect in place and return it for chaining,
 * while their Copy forms work on a temporary. Edges are never reordered or clamped, so a result
 * may be invalid and IsValid tells.
 */
#pragma once

// A rectangle whose edges are inclusive: a rect from 0 to 9 covers ten
// pixel columns, and Width() is right - left, i.e. 9. A rect is valid when
// left <= right and top <= bottom.

#include <algorithm>

#include <Point.h>

class BRect {
public:
	// The default rect is invalid (left 0, right -1), as on the platform.
	constexpr BRect() = default;
	constexpr BRect(float left, float top, float right, float bottom)
		: left(left), top(top), right(right), bottom(bottom) {}
	constexpr BRect(BPoint leftTop, BPoint rightBottom)
		: left(leftTop.x), top(leftTop.y), right(rightBottom.x), bottom(rightBottom.y) {}

	void Set(float l, float t, float r, float b)
	{
		left = l;
		top = t;
		right = r;
		bottom = b;
	}

	BPoint LeftTop() const { return BPoint(left, top); }
	BPoint RightBottom() const { return BPoint(right, bottom); }
	BPoint LeftBottom() const { return BPoint(left, bottom); }
	BPoint RightTop() const { return BPoint(right, top); }

	float Width() const { return right - left; }
	float Height() const { return bottom - top; }
	// The cast drops the fraction: 0 to 9.7 gives 9.
	int32_t IntegerWidth() const { return static_cast<int32_t>(right - left); }
	int32_t IntegerHeight() const { return static_cast<int32_t>(bottom - top); }
	bool IsValid() const { return left <= right && top <= bottom; }

	BRect& OffsetBy(float dx, float dy)
	{
		left += dx;
		right += dx;
		top += dy;
		bottom += dy;
		return *this;
	}
	BRect& OffsetBy(BPoint delta) { return OffsetBy(delta.x, delta.y); }
	// Moves by the distance to the new corner, which keeps the size: 10 to 19 sent to 50 becomes
	// 50 to 59.
	BRect& OffsetTo(float x, float y) { return OffsetBy(x - left, y - top); }
	BRect& OffsetTo(BPoint point) { return OffsetTo(point.x, point.y); }
	BRect OffsetByCopy(float dx, float dy) const { return BRect(*this).OffsetBy(dx, dy); }
	BRect OffsetToCopy(float x, float y) const { return BRect(*this).OffsetTo(x, y); }

	// Positive values shrink and negative ones grow. Insetting 0 to 9 by 5 gives 5 to 4, an
	// invalid rect.
	BRect& InsetBy(float dx, float dy)
	{
		left += dx;
		right -= dx;
		top += dy;
		bottom -= dy;
		return *this;
	}
	BRect InsetByCopy(float dx, float dy) const { return BRect(*this).InsetBy(dx, dy); }

	bool Contains(BPoint point) const
	{
		// All four edges count as inside, but 9.5 is outside a rect from 0 to 9.
		return point.x >= left && point.x <= right && point.y >= top && point.y <= bottom;
	}
	bool Contains(const BRect& rect) const
	{
		return rect.left >= left && rect.right <= right && rect.top >= top
			&& rect.bottom <= bottom;
	}
	bool Intersects(const BRect& rect) const
	{
		// One shared edge is enough: 0 to 9 meets 9 to 20, but not 10 to 19. An invalid rect meets
		// nothing.
		return IsValid() && rect.IsValid() && std::max(left, rect.left) <= std::min(right, rect.right)
			&& std::max(top, rect.top) <= std::min(bottom, rect.bottom);
	}

	// Intersection; invalid when the two do not meet.
	BRect operator&(const BRect& other) const
	{
		return BRect(std::max(left, other.left), std::max(top, other.top),
			std::min(right, other.right), std::min(bottom, other.bottom));
	}
	// Smallest rect holding both.
	BRect operator|(const BRect& other) const
	{
		// An invalid rect still counts: 10 to 19 joined with the default rect gives 0 to 19.
		return BRect(std::min(left, other.left), std::min(top, other.top),
			std::max(right, other.right), std::max(bottom, other.bottom));
	}
	bool operator==(const BRect& other) const
	{
		return left == other.left && top == other.top && right == other.right
			&& bottom == other.bottom;
	}
	bool operator!=(const BRect& other) const { return !(*this == other); }

	float left = 0;
	float top = 0;
	float right = -1;
	float bottom = -1;
};
