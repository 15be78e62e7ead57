#pragma once

// A set of device pixels made of disjoint rects. Used for update regions
// (which may grow coarser than asked: redrawing more is always correct)
// and for the clip of each drawing call (which is always exact).

#include <vector>

#include "Geometry.h"

namespace kserver {

class ClipRegion {
public:
	ClipRegion() = default;
	explicit ClipRegion(const IntRect& rect) { Include(rect); }

	bool IsEmpty() const { return fRects.empty(); }
	const std::vector<IntRect>& Rects() const { return fRects; }
	const IntRect& Bounds() const { return fBounds; }

	void MakeEmpty();
	// Adds the pixels of rect. Past kMaxRects the region becomes its bounds.
	void Include(const IntRect& rect);
	void Include(const ClipRegion& other);
	void Exclude(const IntRect& rect);
	// Keeps only the pixels inside rect.
	void IntersectWith(const IntRect& rect);
	ClipRegion Intersection(const IntRect& rect) const;
	ClipRegion Intersection(const ClipRegion& other) const;
	bool Intersects(const IntRect& rect) const;
	bool Contains(int32_t x, int32_t y) const;
	void OffsetBy(int32_t dx, int32_t dy);

	static constexpr size_t kMaxRects = 64;

private:
	void _UpdateBounds();

	std::vector<IntRect> fRects;
	IntRect fBounds;
};

}	// namespace kserver
