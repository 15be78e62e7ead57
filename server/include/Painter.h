#pragma once

// The rasterizer: fills and strokes rects, lines and triangles and blends
// glyph coverage into a frame buffer, always inside its clip. Coordinates
// are program units relative to an origin; the painter multiplies them by
// the screen's scale, so callers never see device pixels.
//
// A painter belongs to the thread that uses it (a window's, under the
// window's lock); the font engine behind DrawString is shared.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ClipRegion.h"
#include "TextLayout.h"
#include "FrameBuffer.h"
#include "Geometry.h"

namespace kserver {

// The values match the interface kit's drawing_mode.
enum class DrawingMode : int32_t {
	Copy = 0,
	Over = 1,
	Erase = 2,
	Invert = 3,
	Add = 4,
	Subtract = 5,
	Blend = 6,
	Min = 7,
	Max = 8,
	Select = 9,
	Alpha = 10,
};

// Eight rows of eight bits, most significant bit leftmost; a set bit takes
// the high colour, a clear one the low colour.
struct Pattern {
	uint8_t rows[8];

	bool IsSolidHigh() const;
	bool IsSolidLow() const;
	bool HighAt(int32_t x, int32_t y) const
	{
		return (rows[y & 7] >> (7 - (x & 7))) & 1;
	}
};

constexpr Pattern kSolidHigh = {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}};
constexpr Pattern kSolidLow = {{0, 0, 0, 0, 0, 0, 0, 0}};

struct Color {
	uint8_t red = 0;
	uint8_t green = 0;
	uint8_t blue = 0;
	uint8_t alpha = 255;

	uint32_t Packed() const { return PackColor(red, green, blue); }
};

struct FontChoice {
	int32_t font = -1;	// a FontEngine font
	float size = 12;	// in units
};

class Painter {
public:
	Painter(FrameBuffer& target, float scale);

	float Scale() const { return fScale; }
	FrameBuffer& Target() { return fTarget; }

	// Where unit (0, 0) lies, in window units.
	void SetOrigin(float x, float y);
	// Device pixels outside clip are never touched.
	void SetClip(const ClipRegion& clip);
	// The pixels of clip inside rect, as SetClip(clip.Intersection(rect)).
	void SetClip(const ClipRegion& clip, const IntRect& rect);
	const ClipRegion& Clip() const { return fClip; }

	void SetHighColor(Color color) { fHigh = color; }
	void SetLowColor(Color color) { fLow = color; }
	void SetDrawingMode(DrawingMode mode) { fMode = mode; }
	void SetPenSize(float size) { fPenSize = size; }

	// Device pixels covered by a unit rect with inclusive edges.
	IntRect DeviceRect(const UnitRect& rect) const;

	void FillRect(const UnitRect& rect, const Pattern& pattern = kSolidHigh);
	void StrokeRect(const UnitRect& rect, const Pattern& pattern = kSolidHigh);
	void StrokeLine(UnitPoint from, UnitPoint to, const Pattern& pattern = kSolidHigh);
	void FillTriangle(UnitPoint a, UnitPoint b, UnitPoint c,
		const Pattern& pattern = kSolidHigh);
	void InvertRect(const UnitRect& rect);
	// The ellipse inscribed in rect; stroked with the pen size inside it.
	void FillEllipse(const UnitRect& rect, const Pattern& pattern = kSolidHigh);
	void StrokeEllipse(const UnitRect& rect, const Pattern& pattern = kSolidHigh);
	// Corners are quarter ellipses of the radii.
	void FillRoundRect(const UnitRect& rect, float xRadius, float yRadius,
		const Pattern& pattern = kSolidHigh);
	void StrokeRoundRect(const UnitRect& rect, float xRadius, float yRadius,
		const Pattern& pattern = kSolidHigh);

	// Draws text with its baseline's left end at pen and returns how far
	// the pen moved, in units. Nothing is laid out when the line is outside
	// the clip; past the clip's right edge layout stops, and the run tells
	// how much was consumed, so the caller can measure the rest if it needs
	// the pen position.
	TextRun DrawString(const char* text, size_t length, UnitPoint pen, const FontChoice& font);

	// Device-pixel primitive, clipped.
	void FillDeviceRect(const IntRect& rect, const Pattern& pattern);

private:
	void _Span(uint32_t* row, int32_t y, int32_t from, int32_t to, const Pattern& pattern);
	// Makes fBlend the table of the current colours, for Copy and Over.
	void _PrepareBlend();
	void _BlendGlyph(const GlyphPlacement& placement, const IntRect& clip);
	// Fills the pixels of the shape with corner radii rx, ry (device) in
	// box, less those of the same shape inset by inset pixels (0: none).
	void _RoundShape(const IntRect& box, float rx, float ry, float inset,
		const Pattern& pattern);
	int32_t _DeviceX(float x) const;
	int32_t _DeviceY(float y) const;

	FrameBuffer& fTarget;
	float fScale;
	float fOriginX = 0;
	float fOriginY = 0;
	ClipRegion fClip;
	Color fHigh{0, 0, 0, 255};
	Color fLow{255, 255, 255, 255};
	// Every coverage's blend of the high colour over the low one, for text
	// over a background of the low colour, as of fBlendLow and fBlendHigh.
	uint32_t fBlend[256] = {};
	uint32_t fBlendLow = 0;
	uint32_t fBlendHigh = 0;
	bool fBlendValid = false;
	// The metrics of the font last drawn with, at its pixel size.
	FontMetrics fMetrics;
	int32_t fMetricsFont = -1;
	float fMetricsSize = 0;
	bool fMetricsValid = false;
	DrawingMode fMode = DrawingMode::Copy;
	float fPenSize = 1;
	std::vector<GlyphPlacement> fPlacements;
};

}	// namespace kserver
