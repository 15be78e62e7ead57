#include "Painter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cwchar>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "FontEngine.h"

namespace kserver {

namespace {

inline uint32_t
Channel(uint32_t pixel, int shift)
{
	return (pixel >> shift) & 0xff;
}


// (source * a + dest * (255 - a)) / 255 per channel, rounded; red and
// blue share one multiplication (their products cannot overlap).
inline uint32_t
Lerp(uint32_t dest, uint32_t source, uint32_t a)
{
	uint32_t b = 255 - a;
	uint32_t rb = (source & 0xff00ff) * a + (dest & 0xff00ff) * b + 0x800080;
	rb = ((rb + ((rb >> 8) & 0xff00ff)) >> 8) & 0xff00ff;
	uint32_t g = (source & 0xff00) * a + (dest & 0xff00) * b + 0x8000;
	g = ((g + ((g >> 8) & 0xff00)) >> 8) & 0xff00;
	return rb | g;
}


// A row of one colour; wmemset is the C library's vectorised 32-bit fill.
inline void
FillPixels(uint32_t* from, uint32_t* to, uint32_t color)
{
	static_assert(sizeof(wchar_t) == sizeof(uint32_t));
	if (to > from)
		std::wmemset(reinterpret_cast<wchar_t*>(from), static_cast<wchar_t>(color), to - from);
}


inline uint32_t
PerChannel(uint32_t dest, uint32_t source, int (*op)(int, int))
{
	uint32_t result = 0;
	for (int shift = 0; shift <= 16; shift += 8) {
		int value = op(int(Channel(dest, shift)), int(Channel(source, shift)));
		result |= uint32_t(std::clamp(value, 0, 255)) << shift;
	}
	return result;
}


// What one pattern pixel does to dest in mode.
inline uint32_t
Apply(DrawingMode mode, uint32_t dest, bool high, const Color& highColor,
	const Color& lowColor)
{
	uint32_t h = highColor.Packed();
	uint32_t l = lowColor.Packed();
	switch (mode) {
		case DrawingMode::Copy:
			return high ? h : l;
		case DrawingMode::Over:
			return high ? h : dest;
		case DrawingMode::Erase:
			return high ? l : dest;
		case DrawingMode::Invert:
			return high ? (~dest & 0xffffff) : dest;
		case DrawingMode::Add:
			return high ? PerChannel(dest, h, [](int d, int s) { return d + s; }) : dest;
		case DrawingMode::Subtract:
			return high ? PerChannel(dest, h, [](int d, int s) { return d - s; }) : dest;
		case DrawingMode::Blend:
			return high ? PerChannel(dest, h, [](int d, int s) { return (d + s) / 2; }) : dest;
		case DrawingMode::Min:
			return high ? PerChannel(dest, h, [](int d, int s) { return std::min(d, s); }) : dest;
		case DrawingMode::Max:
			return high ? PerChannel(dest, h, [](int d, int s) { return std::max(d, s); }) : dest;
		case DrawingMode::Select:
			if (!high)
				return dest;
			return dest == h ? l : (dest == l ? h : dest);
		case DrawingMode::Alpha:
			return high ? Lerp(dest, h, highColor.alpha) : dest;
	}
	return dest;
}

}	// namespace


bool
Pattern::IsSolidHigh() const
{
	return std::all_of(rows, rows + 8, [](uint8_t row) { return row == 0xff; });
}


bool
Pattern::IsSolidLow() const
{
	return std::all_of(rows, rows + 8, [](uint8_t row) { return row == 0; });
}


Painter::Painter(FrameBuffer& target, float scale)
	:
	fTarget(target),
	fScale(scale > 0 ? scale : 1),
	fClip(target.Bounds())
{
}


void
Painter::SetOrigin(float x, float y)
{
	fOriginX = x;
	fOriginY = y;
}


void
Painter::SetClip(const ClipRegion& clip)
{
	fClip = clip.Intersection(fTarget.Bounds());
}


int32_t
Painter::_DeviceX(float x) const
{
	return static_cast<int32_t>(std::floor((std::round(x) + fOriginX) * fScale + 0.5f));
}


int32_t
Painter::_DeviceY(float y) const
{
	return static_cast<int32_t>(std::floor((std::round(y) + fOriginY) * fScale + 0.5f));
}


IntRect
Painter::DeviceRect(const UnitRect& rect) const
{
	if (!(rect.left <= rect.right && rect.top <= rect.bottom))
		return IntRect();
	// Clamp far-away coordinates so that the integer maths cannot overflow.
	auto clampUnit = [](float value) { return std::clamp(value, -1.0e7f, 1.0e7f); };
	return IntRect{_DeviceX(clampUnit(rect.left)), _DeviceY(clampUnit(rect.top)),
		_DeviceX(clampUnit(rect.right) + 1), _DeviceY(clampUnit(rect.bottom) + 1)};
}


void
Painter::_Span(uint32_t* row, int32_t y, int32_t from, int32_t to, const Pattern& pattern)
{
	bool solidHigh = pattern.IsSolidHigh();
	if (solidHigh && (fMode == DrawingMode::Copy || fMode == DrawingMode::Over)) {
		FillPixels(row + from, row + to, fHigh.Packed());
		return;
	}
	if (pattern.IsSolidLow() && fMode == DrawingMode::Copy) {
		FillPixels(row + from, row + to, fLow.Packed());
		return;
	}
	for (int32_t x = from; x < to; x++)
		row[x] = Apply(fMode, row[x], solidHigh || pattern.HighAt(x, y), fHigh, fLow);
}


void
Painter::FillDeviceRect(const IntRect& rect, const Pattern& pattern)
{
	if (rect.IsEmpty() || !fClip.Intersects(rect))
		return;
	// A solid fill is the common case (every background): the pattern is
	// looked at once, not once a row.
	bool solidHigh = pattern.IsSolidHigh();
	bool fills = (solidHigh && (fMode == DrawingMode::Copy || fMode == DrawingMode::Over))
		|| (fMode == DrawingMode::Copy && pattern.IsSolidLow());
	uint32_t color = solidHigh ? fHigh.Packed() : fLow.Packed();
	for (const IntRect& clip : fClip.Rects()) {
		IntRect area = clip.Intersect(rect);
		for (int32_t y = area.top; y < area.bottom; y++) {
			uint32_t* row = fTarget.Row(y);
			if (fills)
				FillPixels(row + area.left, row + area.right, color);
			else
				_Span(row, y, area.left, area.right, pattern);
		}
	}
}


void
Painter::FillRect(const UnitRect& rect, const Pattern& pattern)
{
	FillDeviceRect(DeviceRect(rect), pattern);
}


void
Painter::StrokeRect(const UnitRect& rect, const Pattern& pattern)
{
	if (!(rect.left <= rect.right && rect.top <= rect.bottom))
		return;
	FillRect(UnitRect{rect.left, rect.top, rect.right, rect.top}, pattern);
	if (rect.bottom > rect.top)
		FillRect(UnitRect{rect.left, rect.bottom, rect.right, rect.bottom}, pattern);
	if (rect.bottom - rect.top > 1) {
		FillRect(UnitRect{rect.left, rect.top + 1, rect.left, rect.bottom - 1}, pattern);
		if (rect.right > rect.left)
			FillRect(UnitRect{rect.right, rect.top + 1, rect.right, rect.bottom - 1}, pattern);
	}
}


void
Painter::StrokeLine(UnitPoint from, UnitPoint to, const Pattern& pattern)
{
	auto clampUnit = [](float value) { return std::clamp(value, -1.0e6f, 1.0e6f); };
	int32_t x0 = _DeviceX(clampUnit(from.x));
	int32_t y0 = _DeviceY(clampUnit(from.y));
	int32_t x1 = _DeviceX(clampUnit(to.x));
	int32_t y1 = _DeviceY(clampUnit(to.y));
	int32_t thickness = std::max(1, static_cast<int32_t>(std::lround(fPenSize * fScale)));
	// A thick pen is centred on the line, as a one-unit pen at a scale
	// covers the unit pixel.
	int32_t offset = -static_cast<int32_t>(std::lround(std::max(0.0f, fPenSize - 1) * fScale / 2));

	if (x0 == x1 || y0 == y1) {
		FillDeviceRect(IntRect{std::min(x0, x1) + offset, std::min(y0, y1) + offset,
			std::max(x0, x1) + offset + thickness, std::max(y0, y1) + offset + thickness},
			pattern);
		return;
	}

	// Bresenham over the device points, skipping the part outside the clip
	// cheaply by bounding the walk to the clip's bounds.
	IntRect bounds = fClip.Bounds();
	int32_t dx = std::abs(x1 - x0);
	int32_t dy = -std::abs(y1 - y0);
	int32_t sx = x0 < x1 ? 1 : -1;
	int32_t sy = y0 < y1 ? 1 : -1;
	int64_t error = int64_t(dx) + dy;
	int32_t x = x0;
	int32_t y = y0;
	for (;;) {
		IntRect stamp{x + offset, y + offset, x + offset + thickness, y + offset + thickness};
		if (stamp.Intersects(bounds))
			FillDeviceRect(stamp, pattern);
		if (x == x1 && y == y1)
			break;
		int64_t doubled = 2 * error;
		if (doubled >= dy) {
			error += dy;
			x += sx;
		}
		if (doubled <= dx) {
			error += dx;
			y += sy;
		}
	}
}


void
Painter::FillTriangle(UnitPoint a, UnitPoint b, UnitPoint c, const Pattern& pattern)
{
	// Pixel centres in device space; a unit pixel's centre is half a unit
	// in, and the triangle grows by half a unit so that its vertices' and
	// edges' pixels are covered, as a stroke of the same edges would be.
	auto toDevice = [this](UnitPoint p) {
		return UnitPoint{(std::round(p.x) + fOriginX + 0.5f) * fScale,
			(std::round(p.y) + fOriginY + 0.5f) * fScale};
	};
	UnitPoint p[3] = {toDevice(a), toDevice(b), toDevice(c)};
	std::sort(p, p + 3, [](const UnitPoint& l, const UnitPoint& r) { return l.y < r.y; });
	float half = fScale / 2;
	IntRect bounds = fClip.Bounds();
	int32_t top = std::max(bounds.top, static_cast<int32_t>(std::floor(p[0].y - half)));
	int32_t bottom = std::min(bounds.bottom, static_cast<int32_t>(std::ceil(p[2].y + half)));

	for (int32_t y = top; y < bottom; y++) {
		float centre = std::clamp(y + 0.5f, p[0].y, p[2].y);
		float low = INFINITY;
		float high = -INFINITY;
		for (int i = 0; i < 3; i++) {
			const UnitPoint& from = p[i];
			const UnitPoint& to = p[(i + 1) % 3];
			if (centre < std::min(from.y, to.y) || centre > std::max(from.y, to.y))
				continue;
			if (from.y == to.y) {
				low = std::min({low, from.x, to.x});
				high = std::max({high, from.x, to.x});
			} else {
				float x = from.x + (to.x - from.x) * (centre - from.y) / (to.y - from.y);
				low = std::min(low, x);
				high = std::max(high, x);
			}
		}
		if (low > high)
			continue;
		int32_t left = static_cast<int32_t>(std::ceil(low - half - 0.5f));
		int32_t right = static_cast<int32_t>(std::floor(high + half - 0.5f)) + 1;
		FillDeviceRect(IntRect{left, y, right, y + 1}, pattern);
	}
}


void
Painter::InvertRect(const UnitRect& rect)
{
	DrawingMode saved = fMode;
	fMode = DrawingMode::Invert;
	FillRect(rect, kSolidHigh);
	fMode = saved;
}


void
Painter::_RoundShape(const IntRect& box, float rx, float ry, float inset,
	const Pattern& pattern)
{
	if (box.IsEmpty())
		return;
	rx = std::clamp(rx, 0.0f, box.Width() / 2.0f);
	ry = std::clamp(ry, 0.0f, box.Height() / 2.0f);
	// The span of a row of a rounded box: full width between the corners,
	// shortened by the corner's ellipse in the top and bottom bands.
	auto span = [](const IntRect& area, float cx, float cy, float y, float* left,
		float* right) {
		if (y < area.top || y > area.bottom) {
			*left = 1;
			*right = 0;
			return;
		}
		float cut = 0;
		float band = -1;
		if (cy > 0) {
			if (y < area.top + cy)
				band = (area.top + cy - y) / cy;
			else if (y > area.bottom - cy)
				band = (y - (area.bottom - cy)) / cy;
		}
		if (band >= 0)
			cut = cx - cx * std::sqrt(std::max(0.0f, 1 - band * band));
		*left = area.left + cut;
		*right = area.right - cut;
	};
	IntRect inner{box.left, box.top, box.right, box.bottom};
	bool hollow = inset > 0 && box.Width() > 2 * inset && box.Height() > 2 * inset;
	float innerRx = std::max(0.0f, rx - inset);
	float innerRy = std::max(0.0f, ry - inset);
	if (hollow)
		inner = IntRect{box.left + int32_t(inset), box.top + int32_t(inset),
			box.right - int32_t(inset), box.bottom - int32_t(inset)};
	IntRect bounds = fClip.Bounds().Intersect(box);
	for (int32_t y = bounds.top; y < bounds.bottom; y++) {
		float centre = y + 0.5f;
		float left;
		float right;
		span(box, rx, ry, centre, &left, &right);
		int32_t from = static_cast<int32_t>(std::lround(left));
		int32_t to = static_cast<int32_t>(std::lround(right));
		if (!hollow || centre < inner.top || centre > inner.bottom) {
			FillDeviceRect(IntRect{from, y, to, y + 1}, pattern);
			continue;
		}
		float innerLeft;
		float innerRight;
		span(inner, innerRx, innerRy, centre, &innerLeft, &innerRight);
		int32_t holeFrom = std::max(from, static_cast<int32_t>(std::lround(innerLeft)));
		int32_t holeTo = std::min(to, static_cast<int32_t>(std::lround(innerRight)));
		if (holeFrom >= holeTo) {
			FillDeviceRect(IntRect{from, y, to, y + 1}, pattern);
			continue;
		}
		FillDeviceRect(IntRect{from, y, holeFrom, y + 1}, pattern);
		FillDeviceRect(IntRect{holeTo, y, to, y + 1}, pattern);
	}
}


void
Painter::FillEllipse(const UnitRect& rect, const Pattern& pattern)
{
	IntRect box = DeviceRect(rect);
	_RoundShape(box, box.Width() / 2.0f, box.Height() / 2.0f, 0, pattern);
}


void
Painter::StrokeEllipse(const UnitRect& rect, const Pattern& pattern)
{
	IntRect box = DeviceRect(rect);
	_RoundShape(box, box.Width() / 2.0f, box.Height() / 2.0f,
		std::max(1.0f, std::round(fPenSize * fScale)), pattern);
}


void
Painter::FillRoundRect(const UnitRect& rect, float xRadius, float yRadius,
	const Pattern& pattern)
{
	_RoundShape(DeviceRect(rect), xRadius * fScale, yRadius * fScale, 0, pattern);
}


void
Painter::StrokeRoundRect(const UnitRect& rect, float xRadius, float yRadius,
	const Pattern& pattern)
{
	_RoundShape(DeviceRect(rect), xRadius * fScale, yRadius * fScale,
		std::max(1.0f, std::round(fPenSize * fScale)), pattern);
}


TextRun
Painter::DrawString(const char* text, size_t length, UnitPoint pen, const FontChoice& font)
{
	TextRun run;
	if (text == nullptr || length == 0 || fClip.IsEmpty())
		return run;
	FontEngine& engine = FontEngine::Default();
	float pixelSize = font.size * fScale;
	// A sized font's metrics never change; lines of one font ask once.
	if (!fMetricsValid || fMetricsFont != font.font || fMetricsSize != pixelSize) {
		fMetrics = engine.Metrics(font.font, pixelSize);
		fMetricsFont = font.font;
		fMetricsSize = pixelSize;
		fMetricsValid = true;
	}
	const FontMetrics& metrics = fMetrics;
	float originX = (pen.x + fOriginX) * fScale;
	float baseline = (pen.y + fOriginY) * fScale;
	const IntRect& bounds = fClip.Bounds();
	// A line wholly above or below the clip costs nothing.
	if (baseline - metrics.ascent - 1 >= bounds.bottom
		|| baseline + metrics.descent + 1 < bounds.top)
		return run;

	fPlacements.clear();
	if (fMode == DrawingMode::Copy || fMode == DrawingMode::Over)
		_PrepareBlend();
	run = engine.Layout(font.font, pixelSize, text, length, originX, baseline,
		bounds.left, bounds.right, fPlacements);
	for (const IntRect& clip : fClip.Rects()) {
		for (const GlyphPlacement& placement : fPlacements)
			_BlendGlyph(placement, clip);
	}
	run.advance /= fScale;
	return run;
}


namespace {

// Calls blend(pixels, coverage, count) for each row of area that the
// glyph placed at (x0, y0) covers, with the row's span of non-zero
// coverage within area; inlined into each caller, so the walk is written
// once and every blend keeps its own tight loop.
template<typename Blend>
inline void
ForCoveredRows(FrameBuffer& target, const Glyph& glyph, int32_t x0, int32_t y0,
	const IntRect& area, Blend blend)
{
	// In the glyph's columns.
	const int32_t left = area.left - x0;
	const int32_t right = area.right - x0;
	const GlyphSpan* span = glyph.spans.get();
	const uint8_t* coverage = glyph.coverage.get() + size_t(area.top - y0) * glyph.width;
	uint32_t* row = target.Row(area.top) + x0;
	const size_t stride = size_t(target.Width());
	const int32_t rows = area.bottom - area.top;
	if (span == nullptr) {
		for (int32_t y = 0; y < rows; y++, coverage += glyph.width, row += stride)
			blend(row + left, coverage + left, right - left);
		return;
	}
	span += area.top - y0;
	if (left == 0 && right == glyph.width) {
		// The whole width, as nearly every glyph: the spans as they are.
		for (int32_t y = 0; y < rows; y++, coverage += glyph.width, row += stride, span++) {
			if (span->begin < span->end)
				blend(row + span->begin, coverage + span->begin, span->end - span->begin);
		}
		return;
	}
	for (int32_t y = 0; y < rows; y++, coverage += glyph.width, row += stride, span++) {
		int32_t from = std::max(left, span->begin);
		int32_t to = std::min(right, span->end);
		if (from < to)
			blend(row + from, coverage + from, to - from);
	}
}


// Calls blend(pixel, coverage) for every pixel that the glyph covers at all.
template<typename Blend>
inline void
ForCoveredPixels(FrameBuffer& target, const Glyph& glyph, int32_t x0, int32_t y0,
	const IntRect& area, Blend blend)
{
	ForCoveredRows(target, glyph, x0, y0, area,
		[blend](uint32_t* pixels, const uint8_t* coverage, int32_t count) {
			for (int32_t i = 0; i < count; i++) {
				if (uint32_t a = coverage[i]; a != 0)
					blend(pixels[i], a);
			}
		});
}


// Colour glyphs keep their own colours (premultiplied), over what is there.
void
BlendColorGlyph(FrameBuffer& target, const Glyph& glyph, int32_t x0, int32_t y0,
	const IntRect& area)
{
	for (int32_t y = area.top; y < area.bottom; y++) {
		const uint32_t* source = glyph.color.get() + size_t(y - y0) * glyph.width - x0;
		uint32_t* row = target.Row(y);
		for (int32_t x = area.left; x < area.right; x++) {
			uint32_t color = source[x];
			uint32_t a = color >> 24;
			if (a == 0)
				continue;
			uint32_t rest = 255 - a;
			uint32_t pixel = row[x];
			uint32_t result = 0;
			for (int shift = 0; shift <= 16; shift += 8) {
				uint32_t channel = ((color >> shift) & 0xff)
					+ (((pixel >> shift) & 0xff) * rest + 127) / 255;
				result |= std::min<uint32_t>(channel, 255) << shift;
			}
			row[x] = result;
		}
	}
}

// Tiles are kept for glyphs of text sizes, for this many pairs of colours
// a glyph (a list's rows, its selection, a disabled control's grey); past
// that a glyph is blended as it always was.
constexpr int32_t kTilesPerGlyph = 6;
constexpr int32_t kLargestTiledGlyph = 1024;	// pixels


// The glyph's tile for high over low, made from table (their blend of
// every coverage) the first time, or nullptr when it takes none.
const uint32_t*
TileFor(const Glyph& glyph, uint32_t high, uint32_t low, const uint32_t* table)
{
	GlyphTile* head = glyph.tiles.load(std::memory_order_acquire);
	int32_t count = 0;
	for (const GlyphTile* tile = head; tile != nullptr; tile = tile->next, count++) {
		if (tile->high == high && tile->low == low)
			return tile->pixels.get();
	}
	const size_t pixels = size_t(glyph.width) * size_t(glyph.height);
	if (count >= kTilesPerGlyph || pixels == 0 || pixels > size_t(kLargestTiledGlyph))
		return nullptr;
	auto made = std::make_unique<GlyphTile>();
	made->high = high;
	made->low = low;
	made->pixels = std::make_unique<uint32_t[]>(pixels);
	for (size_t i = 0; i < pixels; i++)
		made->pixels[i] = table[glyph.coverage[i]];
	made->next = head;
	// Another window's thread may have added one meanwhile: look again
	// at what it added before trying once more.
	while (!glyph.tiles.compare_exchange_weak(made->next, made.get(),
			std::memory_order_release, std::memory_order_acquire)) {
		count = 0;
		for (const GlyphTile* tile = made->next; tile != nullptr; tile = tile->next, count++) {
			if (tile->high == high && tile->low == low)
				return tile->pixels.get();
		}
		if (count >= kTilesPerGlyph)
			return nullptr;
	}
	return made.release()->pixels.get();
}


// Whether the four pixels at pixels are all low.
inline bool
FourAreLow(const uint32_t* pixels, uint32_t low)
{
#if defined(__SSE2__)
	__m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels));
	return _mm_movemask_epi8(_mm_cmpeq_epi32(four, _mm_set1_epi32(int(low)))) == 0xffff;
#else
	return pixels[0] == low && pixels[1] == low && pixels[2] == low && pixels[3] == low;
#endif
}


inline void
CopyFour(uint32_t* pixels, const uint32_t* tile)
{
#if defined(__SSE2__)
	_mm_storeu_si128(reinterpret_cast<__m128i*>(pixels),
		_mm_loadu_si128(reinterpret_cast<const __m128i*>(tile)));
#else
	std::copy(tile, tile + 4, pixels);
#endif
}


// A row of a glyph in Copy or Over through its tile: where the pixels are
// all the low colour, as under nearly all text, the tile's are copied four
// at a time (the tile holds exactly their blend); elsewhere each pixel as
// the mode says. The last four end at count and overlap the ones before,
// so all are checked before any is stored.
template<bool kOver>
inline void
BlendTiledRow(uint32_t* pixels, const uint32_t* tile, const uint8_t* coverage,
	int32_t count, uint32_t low, uint32_t high)
{
	if (count >= 4 && count <= 8) {
		// Text sizes' rows: two fours, overlapping unless eight.
		if (FourAreLow(pixels, low) & FourAreLow(pixels + count - 4, low)) {
			CopyFour(pixels, tile);
			CopyFour(pixels + count - 4, tile + count - 4);
			return;
		}
	} else if (count > 8) {
		bool allLow = FourAreLow(pixels + count - 4, low);
		for (int32_t i = 0; allLow && i + 4 < count; i += 4)
			allLow = FourAreLow(pixels + i, low);
		if (allLow) {
			for (int32_t i = 0; i + 4 < count; i += 4)
				CopyFour(pixels + i, tile + i);
			CopyFour(pixels + count - 4, tile + count - 4);
			return;
		}
	}
	for (int32_t i = 0; i < count; i++) {
		uint32_t pixel = pixels[i];
		if (pixel == low)
			pixels[i] = tile[i];
		else if (uint32_t a = coverage[i]; a != 0)
			pixels[i] = kOver ? Lerp(pixel, high, a) : tile[i];
	}
}


// The rows [top, bottom) of a glyph placed at (x0, y0), its whole width
// inside the clip, through its tile, at least four pixels wide: each
// row over its whole width, the low pixels around the coverage taking the
// tile's low colour, which they already are; fewer, longer rows than the
// spans, and rows over the low colour, as text's nearly always are, cost
// two checks and two copies.
template<bool kOver>
inline void
BlendTiledGlyph(FrameBuffer& target, const Glyph& glyph, const uint32_t* tile,
	int32_t x0, int32_t y0, int32_t top, int32_t bottom, uint32_t low, uint32_t high)
{
	const int32_t width = glyph.width;
	const uint8_t* coverage = glyph.coverage.get();
	uint32_t* row = target.Row(top) + x0;
	const size_t stride = size_t(target.Width());
	size_t at = size_t(top - y0) * size_t(width);
	const size_t end = size_t(bottom - y0) * size_t(width);
	if (width > 8) {
		for (; at < end; at += size_t(width), row += stride)
			BlendTiledRow<kOver>(row, tile + at, coverage + at, width, low, high);
		return;
	}
	// Text sizes' glyphs: a row is two fours, overlapping unless eight.
	const int32_t last = width - 4;
	for (; at < end; at += size_t(width), row += stride) {
		if (FourAreLow(row, low) & FourAreLow(row + last, low)) [[likely]] {
			CopyFour(row, tile + at);
			CopyFour(row + last, tile + at + last);
		} else {
			BlendTiledRow<kOver>(row, tile + at, coverage + at, width, low, high);
		}
	}
}


// A glyph in Copy or Over through its tile: drawn whole (the clip cuts
// at most rows off, as nearly always) or row span by row span.
template<bool kOver>
void
BlendTiled(FrameBuffer& target, const Glyph& glyph, const uint32_t* tile,
	const GlyphPlacement& placement, const IntRect& area, uint32_t low, uint32_t high)
{
	if (area.left == placement.x && area.right == placement.x + glyph.width
		&& glyph.width >= 4) {
		BlendTiledGlyph<kOver>(target, glyph, tile, placement.x, placement.y, area.top,
			area.bottom, low, high);
		return;
	}
	const uint8_t* base = glyph.coverage.get();
	ForCoveredRows(target, glyph, placement.x, placement.y, area,
		[tile, base, low, high](uint32_t* pixels, const uint8_t* coverage, int32_t count) {
			BlendTiledRow<kOver>(pixels, tile + (coverage - base), coverage, count, low, high);
		});
}

}	// namespace


void
Painter::_PrepareBlend()
{
	const uint32_t high = fHigh.Packed();
	const uint32_t low = fLow.Packed();
	if (fBlendValid && fBlendLow == low && fBlendHigh == high)
		return;
	for (uint32_t a = 0; a < 256; a++)
		fBlend[a] = Lerp(low, high, a);
	fBlendLow = low;
	fBlendHigh = high;
	fBlendValid = true;
}


void
Painter::_BlendGlyph(const GlyphPlacement& placement, const IntRect& clip)
{
	const Glyph& glyph = *placement.glyph;
	IntRect box{placement.x, placement.y, placement.x + glyph.width,
		placement.y + glyph.height};
	IntRect area = box.Intersect(clip);
	if (area.IsEmpty())
		return;
	if (glyph.color != nullptr) {
		BlendColorGlyph(fTarget, glyph, placement.x, placement.y, area);
		return;
	}
	const uint32_t high = fHigh.Packed();
	const uint32_t low = fLow.Packed();
	switch (fMode) {
		case DrawingMode::Copy:
		case DrawingMode::Over:
		{
			// The common case, text over its row's background: each
			// coverage's blend is looked up (_PrepareBlend made the table).
			// Copy blends against the low colour, so that text over a
			// known background needs no read-back.
			const uint32_t* table = fBlend;
			if (const uint32_t* tile = TileFor(glyph, high, low, table)) {
				if (fMode == DrawingMode::Copy)
					BlendTiled<false>(fTarget, glyph, tile, placement, area, low, high);
				else
					BlendTiled<true>(fTarget, glyph, tile, placement, area, low, high);
			} else if (fMode == DrawingMode::Copy) {
				ForCoveredPixels(fTarget, glyph, placement.x, placement.y, area,
					[table](uint32_t& pixel, uint32_t a) { pixel = table[a]; });
			} else {
				// Over a pixel of the low colour, as nearly every one is,
				// the table gives the blend, and where the coverage is zero
				// the low colour back: the test that is nearly always true
				// comes first, so a span costs no unpredictable branch.
				ForCoveredRows(fTarget, glyph, placement.x, placement.y, area,
					[table, low, high](uint32_t* pixels, const uint8_t* coverage,
						int32_t count) {
						for (int32_t i = 0; i < count; i++) {
							uint32_t pixel = pixels[i];
							uint32_t a = coverage[i];
							if (pixel == low) [[likely]]
								pixels[i] = table[a];
							else if (a != 0)
								pixels[i] = Lerp(pixel, high, a);
						}
					});
			}
			return;
		}
		case DrawingMode::Erase:
			ForCoveredPixels(fTarget, glyph, placement.x, placement.y, area,
				[low](uint32_t& pixel, uint32_t a) { pixel = Lerp(pixel, low, a); });
			return;
		case DrawingMode::Invert:
			ForCoveredPixels(fTarget, glyph, placement.x, placement.y, area,
				[](uint32_t& pixel, uint32_t a) {
					if (a > 127)
						pixel = ~pixel & 0xffffff;
				});
			return;
		case DrawingMode::Alpha:
		{
			const uint32_t alpha = fHigh.alpha;
			ForCoveredPixels(fTarget, glyph, placement.x, placement.y, area,
				[high, alpha](uint32_t& pixel, uint32_t a) {
					pixel = Lerp(pixel, high, a * alpha / 255);
				});
			return;
		}
		default:
		{
			const DrawingMode mode = fMode;
			const Color& highColor = fHigh;
			const Color& lowColor = fLow;
			ForCoveredPixels(fTarget, glyph, placement.x, placement.y, area,
				[mode, &highColor, &lowColor](uint32_t& pixel, uint32_t a) {
					pixel = Lerp(pixel, Apply(mode, pixel, true, highColor, lowColor), a);
				});
			return;
		}
	}
}

}	// namespace kserver
