/*
 * Keeps an area as a list of rectangles that never overlap, with their bounding box beside it for
 * quick rejection. Include adds only the parts of a rectangle not yet covered, and Exclude cuts a
 * hole into each stored one, both through SubtractInto. Operations that can shrink the area
 * recompute the box, while Include only widens it.
 */
#include "ClipRegion.h"

namespace kserver {

namespace {

// Appends the parts of rect outside cut (at most four) to out.
void
SubtractInto(const IntRect& rect, const IntRect& cut, std::vector<IntRect>& out)
{
	IntRect overlap = rect.Intersect(cut);
	if (overlap.IsEmpty()) {
		out.push_back(rect);
		return;
	}
	// The bands above and below take the full width, the side pieces only the rows of the overlap,
	// so no two pieces meet twice. Cutting (2,3,5,6) from (0,0,10,10) leaves (0,0,10,3),
	// (0,6,10,10), (0,3,2,6) and (5,3,10,6).
	if (rect.top < overlap.top)
		out.push_back(IntRect{rect.left, rect.top, rect.right, overlap.top});
	if (overlap.bottom < rect.bottom)
		out.push_back(IntRect{rect.left, overlap.bottom, rect.right, rect.bottom});
	if (rect.left < overlap.left)
		out.push_back(IntRect{rect.left, overlap.top, overlap.left, overlap.bottom});
	if (overlap.right < rect.right)
		out.push_back(IntRect{overlap.right, overlap.top, rect.right, overlap.bottom});
}

}	// namespace


void
ClipRegion::MakeEmpty()
{
	fRects.clear();
	fBounds = IntRect();
}


void
ClipRegion::Include(const IntRect& rect)
{
	if (rect.IsEmpty())
		return;
	std::vector<IntRect> pieces{rect};
	std::vector<IntRect> next;
	for (const IntRect& existing : fRects) {
		if (!existing.Intersects(rect))
			continue;
		next.clear();
		for (const IntRect& piece : pieces)
			SubtractInto(piece, existing, next);
		pieces.swap(next);
		// Already covered in full, so the bounds hold it as well.
		if (pieces.empty())
			return;
	}
	fRects.insert(fRects.end(), pieces.begin(), pieces.end());
	fBounds = fBounds.Union(rect);
	// Past the limit the region becomes its bounding box, which may cover more than was included.
	if (fRects.size() > kMaxRects) {
		fRects.clear();
		fRects.push_back(fBounds);
	}
}


void
ClipRegion::Include(const ClipRegion& other)
{
	for (const IntRect& rect : other.fRects)
		Include(rect);
}


void
ClipRegion::Exclude(const IntRect& rect)
{
	if (!fBounds.Intersects(rect))
		return;
	std::vector<IntRect> result;
	for (const IntRect& existing : fRects)
		SubtractInto(existing, rect, result);
	fRects.swap(result);
	_UpdateBounds();
}


void
ClipRegion::IntersectWith(const IntRect& rect)
{
	// Nothing sticks out of rect, so the list can stay as it is.
	if (rect.Contains(fBounds))
		return;
	size_t kept = 0;
	for (const IntRect& existing : fRects) {
		IntRect overlap = existing.Intersect(rect);
		// Compacts in place: kept never passes the rectangle being read, and overlap is a copy, so
		// no unread entry is overwritten.
		if (!overlap.IsEmpty())
			fRects[kept++] = overlap;
	}
	fRects.resize(kept);
	_UpdateBounds();
}


ClipRegion
ClipRegion::Intersection(const IntRect& rect) const
{
	ClipRegion result(*this);
	result.IntersectWith(rect);
	return result;
}


ClipRegion
ClipRegion::Intersection(const ClipRegion& other) const
{
	ClipRegion result;
	for (const IntRect& a : fRects) {
		for (const IntRect& b : other.fRects) {
			IntRect overlap = a.Intersect(b);
			// Both sets are disjoint, so the overlaps are too.
			if (!overlap.IsEmpty())
				result.fRects.push_back(overlap);
		}
	}
	result._UpdateBounds();
	return result;
}


bool
ClipRegion::Intersects(const IntRect& rect) const
{
	if (!fBounds.Intersects(rect))
		return false;
	for (const IntRect& existing : fRects) {
		if (existing.Intersects(rect))
			return true;
	}
	return false;
}


bool
ClipRegion::Contains(int32_t x, int32_t y) const
{
	if (!fBounds.Contains(x, y))
		return false;
	for (const IntRect& existing : fRects) {
		if (existing.Contains(x, y))
			return true;
	}
	return false;
}


void
ClipRegion::OffsetBy(int32_t dx, int32_t dy)
{
	for (IntRect& rect : fRects)
		rect = rect.Offset(dx, dy);
	fBounds = fBounds.Offset(dx, dy);
}


void
ClipRegion::_UpdateBounds()
{
	// Starts from an empty rectangle, so a region with no rectangles ends with empty bounds.
	fBounds = IntRect();
	for (const IntRect& rect : fRects)
		fBounds = fBounds.Union(rect);
}

}	// namespace kserver
