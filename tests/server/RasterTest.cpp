// The rasterizer and its helpers on in-memory frame buffers: regions,
// device mapping at a scale, triangles, clipping, PNG round trips.

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>
#include <unistd.h>

#include <ClipRegion.h>
#include <FontEngine.h>
#include <Painter.h>

#include <gtest/gtest.h>

#include "Pixmap.h"

using namespace kserver;

namespace {

const uint32_t kWhite = 0xffffff;
const uint32_t kRed = 0xff0000;

int64_t
Area(const ClipRegion& region)
{
	int64_t area = 0;
	for (const IntRect& rect : region.Rects())
		area += int64_t(rect.Width()) * rect.Height();
	return area;
}


int32_t
CountColor(const FrameBuffer& frame, uint32_t color)
{
	int32_t count = 0;
	for (int32_t y = 0; y < frame.Height(); y++) {
		for (int32_t x = 0; x < frame.Width(); x++)
			count += frame.PixelAt(x, y) == color;
	}
	return count;
}


uint32_t
LerpByHand(uint32_t dest, uint32_t source, uint32_t a)
{
	uint32_t result = 0;
	for (int shift = 0; shift <= 16; shift += 8) {
		uint32_t d = (dest >> shift) & 0xff;
		uint32_t s = (source >> shift) & 0xff;
		result |= ((s * a + d * (255 - a) + 127) / 255) << shift;
	}
	return result;
}


// Calls blend(pixel, coverage) for each pixel of frame a glyph covers, in
// the painter's order (clip rect by rect, glyph by glyph).
template<typename Blend>
void
ForCoveredPixelsByHand(FrameBuffer& frame, const std::vector<GlyphPlacement>& placements,
	const ClipRegion& clip, Blend blend)
{
	for (const IntRect& rect : clip.Rects()) {
		for (const GlyphPlacement& placement : placements) {
			const Glyph& glyph = *placement.glyph;
			for (int32_t y = std::max(rect.top, placement.y);
					y < std::min(rect.bottom, placement.y + glyph.height); y++) {
				for (int32_t x = std::max(rect.left, placement.x);
						x < std::min(rect.right, placement.x + glyph.width); x++) {
					uint32_t a = glyph.coverage[size_t(y - placement.y) * glyph.width
						+ size_t(x - placement.x)];
					if (a != 0)
						blend(frame.Row(y)[x], a);
				}
			}
		}
	}
}


// What text in Copy or Over leaves in frame, worked out pixel by pixel
// from the glyphs' coverage.
void
BlendByHand(FrameBuffer& frame, const std::vector<GlyphPlacement>& placements,
	const ClipRegion& clip, DrawingMode mode, uint32_t high, uint32_t low)
{
	ForCoveredPixelsByHand(frame, placements, clip, [&](uint32_t& pixel, uint32_t a) {
		pixel = LerpByHand(mode == DrawingMode::Copy ? low : pixel, high, a);
	});
}

}	// namespace


TEST(ClipRegionTest, KeepsRectsDisjointThroughUnionExclusionAndIntersection)
{
	ClipRegion region;
	region.Include(IntRect{0, 0, 10, 10});
	region.Include(IntRect{5, 5, 15, 15});	// overlaps by 25
	EXPECT_EQ(Area(region), 175);
	EXPECT_EQ(region.Bounds(), (IntRect{0, 0, 15, 15}));
	EXPECT_TRUE(region.Contains(12, 12));
	EXPECT_FALSE(region.Contains(12, 2));

	region.Exclude(IntRect{0, 0, 15, 7});
	EXPECT_EQ(Area(region), 175 - 70 - 10);
	EXPECT_FALSE(region.Contains(1, 1));

	ClipRegion clipped = region.Intersection(IntRect{0, 0, 8, 20});
	EXPECT_EQ(Area(clipped), 8 * 3 + 3 * 5);
	ClipRegion other(IntRect{6, 8, 20, 9});
	EXPECT_EQ(Area(region.Intersection(other)), 9);

	// Many scattered rects collapse into their bounds, which only ever
	// grows what is redrawn.
	ClipRegion many;
	for (int i = 0; i < 200; i++)
		many.Include(IntRect{i * 3, 0, i * 3 + 1, 1});
	EXPECT_LE(many.Rects().size(), ClipRegion::kMaxRects + 1);
	EXPECT_TRUE(many.Contains(0, 0));
	EXPECT_TRUE(many.Contains(597, 0));
}


TEST(PainterTest, UnitsMapToDevicePixelsAtTheScale)
{
	FrameBuffer frame(40, 40, kWhite);
	Painter painter(frame, 2);
	painter.SetHighColor(Color{255, 0, 0, 255});
	painter.SetOrigin(1, 1);
	painter.FillRect(UnitRect{0, 0, 4, 4});
	// Units 1..5 after the origin, pixels 2..11.
	EXPECT_EQ(painter.DeviceRect(UnitRect{0, 0, 4, 4}), (IntRect{2, 2, 12, 12}));
	EXPECT_EQ(frame.PixelAt(2, 2), kRed);
	EXPECT_EQ(frame.PixelAt(11, 11), kRed);
	EXPECT_EQ(frame.PixelAt(12, 11), kWhite);
	EXPECT_EQ(CountColor(frame, kRed), 100);

	// A one-unit line is two pixels thick.
	FrameBuffer lines(40, 40, kWhite);
	Painter linePainter(lines, 2);
	linePainter.SetHighColor(Color{255, 0, 0, 255});
	linePainter.StrokeLine(UnitPoint{0, 5}, UnitPoint{9, 5});
	EXPECT_EQ(CountColor(lines, kRed), 20 * 2);
}


TEST(PainterTest, NothingIsDrawnOutsideTheClip)
{
	FrameBuffer frame(50, 50, kWhite);
	Painter painter(frame, 1);
	ClipRegion clip(IntRect{10, 10, 20, 20});
	clip.Include(IntRect{30, 30, 35, 35});
	painter.SetClip(clip);
	painter.SetHighColor(Color{255, 0, 0, 255});
	painter.FillRect(UnitRect{0, 0, 49, 49});
	painter.StrokeLine(UnitPoint{0, 0}, UnitPoint{49, 49});
	painter.FillTriangle(UnitPoint{0, 0}, UnitPoint{49, 0}, UnitPoint{0, 49});
	painter.DrawString("clipped text", 12, UnitPoint{0, 15},
		FontChoice{FontEngine::Default().FindFont("sans-serif"), 12});
	// Every pixel of the clip is drawn on (the text's edges are blended),
	// every other one is untouched.
	EXPECT_EQ(CountColor(frame, kWhite), 50 * 50 - 100 - 25);
	EXPECT_EQ(frame.PixelAt(9, 10), kWhite);
	EXPECT_EQ(frame.PixelAt(25, 25), kWhite);
}


// Text in each mode over a background that is the low colour in some
// columns and not in others, through a clip of two rects that cut glyphs,
// against each covered pixel's blend worked out from the glyphs' coverage:
// the blend walks only each row's span of coverage and takes the low
// colour's table where it can, which must change no pixel.
TEST(PainterTest, GlyphsBlendAsTheirCoverageSaysInEveryMode)
{
	const Color high{20, 40, 200, 128};
	const Color low{250, 240, 230, 255};
	const uint32_t other = 0x336699;
	const auto lerp = LerpByHand;
	FontEngine& engine = FontEngine::Default();
	const int32_t font = engine.FindFont("sans-serif");
	ASSERT_GE(font, 0);
	const std::string text = "Wag fij|Qy";
	ClipRegion clip(IntRect{3, 0, 31, 30});
	clip.Include(IntRect{34, 6, 70, 25});

	for (DrawingMode mode : {DrawingMode::Copy, DrawingMode::Over, DrawingMode::Erase,
			DrawingMode::Invert, DrawingMode::Alpha}) {
		SCOPED_TRACE(static_cast<int>(mode));
		FrameBuffer frame(72, 30, low.Packed());
		for (int32_t y = 0; y < frame.Height(); y++) {
			for (int32_t x = 0; x < frame.Width(); x += 3)
				frame.Row(y)[x] = other;
		}
		FrameBuffer expected(frame);
		Painter painter(frame, 1);
		painter.SetClip(clip);
		painter.SetHighColor(high);
		painter.SetLowColor(low);
		painter.SetDrawingMode(mode);
		painter.DrawString(text.data(), text.size(), UnitPoint{1, 20}, FontChoice{font, 15});

		std::vector<GlyphPlacement> placements;
		engine.Layout(font, 15, text.data(), text.size(), 1, 20, clip.Bounds().left,
			clip.Bounds().right, placements);
		ASSERT_GT(placements.size(), 5u);
		ForCoveredPixelsByHand(expected, placements, clip, [&](uint32_t& pixel, uint32_t a) {
			switch (mode) {
				case DrawingMode::Copy:
					pixel = lerp(low.Packed(), high.Packed(), a);
					break;
				case DrawingMode::Over:
					pixel = lerp(pixel, high.Packed(), a);
					break;
				case DrawingMode::Erase:
					pixel = lerp(pixel, low.Packed(), a);
					break;
				case DrawingMode::Invert:
					if (a > 127)
						pixel = ~pixel & 0xffffff;
					break;
				default:
					pixel = lerp(pixel, high.Packed(), a * high.alpha / 255);
					break;
			}
		});
		int32_t drawn = 0;
		for (int32_t y = 0; y < frame.Height(); y++) {
			for (int32_t x = 0; x < frame.Width(); x++) {
				ASSERT_EQ(frame.PixelAt(x, y), expected.PixelAt(x, y)) << x << "," << y;
				drawn += frame.PixelAt(x, y) != low.Packed() && frame.PixelAt(x, y) != other;
			}
		}
		EXPECT_GT(drawn, 40);
	}
}


// Text in Copy and Over, for more pairs of colours than a glyph keeps
// tiles of, against each covered pixel's blend worked out from the glyphs'
// coverage: backgrounds all of the low colour (the tiles' fast path),
// striped, and with a patch and single pixels of another colour under the
// glyphs; clips that cut glyphs on every side; glyphs narrower than four
// pixels, of four to eight, wider, and too large to take a tile.
TEST(PainterTest, TextOverItsBackgroundDrawsAsTheGeneralBlend)
{
	struct Colors {
		Color high;
		Color low;
	};
	const Colors colors[] = {
		{{0, 0, 0, 255}, {255, 255, 255, 255}},
		{{255, 255, 255, 255}, {30, 60, 160, 255}},
		{{120, 120, 120, 255}, {255, 255, 255, 255}},
		{{200, 10, 10, 255}, {240, 240, 200, 255}},
		{{0, 0, 0, 255}, {216, 216, 216, 255}},
		{{10, 200, 30, 90}, {0, 0, 0, 255}},
		{{250, 250, 250, 255}, {255, 255, 255, 255}},
		{{40, 40, 40, 255}, {180, 200, 255, 255}},
	};
	enum class Background { Low, Striped, Patched };
	struct Text {
		const char* font;
		float size;
		const char* text;
	};
	const Text texts[] = {
		{"monospace", 12, "0x00: 9f 3c a7 .il|"},
		{"sans-serif", 15, "Wag fij|Qy"},
		{"sans-serif", 34, "WmQ"},
		{"sans-serif", 60, "MW"},
	};
	const uint32_t other = 0x336699;
	FontEngine& engine = FontEngine::Default();
	ClipRegion whole(IntRect{0, 0, 200, 80});
	ClipRegion cut(IntRect{3, 0, 31, 80});
	cut.Include(IntRect{34, 22, 150, 52});

	for (const Text& text : texts) {
		const int32_t font = engine.FindFont(text.font);
		ASSERT_GE(font, 0);
		const size_t length = std::string(text.text).size();
		std::vector<GlyphPlacement> placements;
		engine.Layout(font, text.size, text.text, length, 2, 60, 0, 200, placements);
		ASSERT_GT(placements.size(), 1u);
		for (const ClipRegion* clip : {&whole, &cut}) {
			for (Background background : {Background::Low, Background::Striped,
					Background::Patched}) {
				for (DrawingMode mode : {DrawingMode::Copy, DrawingMode::Over}) {
					for (const Colors& pair : colors) {
						SCOPED_TRACE(std::string(text.text) + " clip " + std::to_string(clip == &cut)
							+ " background " + std::to_string(static_cast<int>(background))
							+ " mode " + std::to_string(static_cast<int>(mode)) + " low "
							+ std::to_string(pair.low.Packed()));
						const uint32_t low = pair.low.Packed();
						const uint32_t high = pair.high.Packed();
						FrameBuffer frame(200, 80, low);
						for (int32_t y = 0; y < frame.Height(); y++) {
							for (int32_t x = 0; x < frame.Width(); x++) {
								bool stripe = background == Background::Striped && x % 3 == 0;
								bool patch = background == Background::Patched
									&& ((x >= 20 && x < 40 && y >= 30 && y < 50)
										|| (x * 7 + y * 3) % 23 == 0);
								if (stripe || patch)
									frame.Row(y)[x] = other;
							}
						}
						FrameBuffer expected(frame);
						Painter painter(frame, 1);
						painter.SetClip(*clip);
						painter.SetHighColor(pair.high);
						painter.SetLowColor(pair.low);
						painter.SetDrawingMode(mode);
						painter.DrawString(text.text, length, UnitPoint{2, 60},
							FontChoice{font, text.size});

						BlendByHand(expected, placements, *clip, mode, high, low);
						int32_t changed = 0;
						for (int32_t y = 0; y < frame.Height(); y++) {
							for (int32_t x = 0; x < frame.Width(); x++) {
								ASSERT_EQ(frame.PixelAt(x, y), expected.PixelAt(x, y)) << x << "," << y;
								changed += frame.PixelAt(x, y) != low && frame.PixelAt(x, y) != other;
							}
						}
						EXPECT_GT(changed, 20);
					}
				}
			}
		}
	}
}


// Windows draw on threads of their own and share the glyphs and their
// tiles: threads drawing the same text in more pairs of colours than a
// glyph keeps tiles of, each in its own order, all get the blend.
TEST(PainterTest, TextDrawnOnManyThreadsAtOnceDrawsAsTheGeneralBlend)
{
	FontEngine& engine = FontEngine::Default();
	const int32_t font = engine.FindFont("monospace");
	ASSERT_GE(font, 0);
	const std::string text = "0x1f: 9f 3c a7 e0 5b";
	const float size = 13;
	std::vector<GlyphPlacement> placements;
	engine.Layout(font, size, text.data(), text.size(), 2, 20, 0, 200, placements);
	ASSERT_GT(placements.size(), 10u);
	constexpr int kPairs = 9;
	constexpr int kThreads = 6;
	// Three highs over three lows: pairs share either colour.
	auto pair = [](int index) {
		return std::pair{Color{uint8_t(index % 3 * 60), 10, 60, 255},
			Color{250, uint8_t(250 - index / 3 * 20), 240, 255}};
	};
	const ClipRegion clip(IntRect{0, 0, 200, 30});
	std::vector<std::string> failures(kThreads);
	std::vector<std::thread> threads;
	for (int t = 0; t < kThreads; t++) {
		threads.emplace_back([&, t] {
			for (int round = 0; round < 3; round++) {
				for (int i = 0; i < kPairs; i++) {
					int index = (i + t * 5) % kPairs;
					auto [high, low] = pair(index);
					FrameBuffer frame(200, 30, low.Packed());
					frame.Row(15)[40] = 0x336699;
					FrameBuffer expected(frame);
					Painter painter(frame, 1);
					painter.SetClip(clip);
					painter.SetHighColor(high);
					painter.SetLowColor(low);
					painter.SetDrawingMode(round == 1 ? DrawingMode::Copy : DrawingMode::Over);
					painter.DrawString(text.data(), text.size(), UnitPoint{2, 20},
						FontChoice{font, size});
					BlendByHand(expected, placements, clip,
						round == 1 ? DrawingMode::Copy : DrawingMode::Over, high.Packed(),
						low.Packed());
					for (int32_t y = 0; y < frame.Height() && failures[t].empty(); y++) {
						for (int32_t x = 0; x < frame.Width(); x++) {
							if (frame.PixelAt(x, y) != expected.PixelAt(x, y)) {
								failures[t] = "pair " + std::to_string(index) + " at "
									+ std::to_string(x) + "," + std::to_string(y);
								break;
							}
						}
					}
				}
			}
		});
	}
	for (std::thread& thread : threads)
		thread.join();
	for (int t = 0; t < kThreads; t++)
		EXPECT_EQ(failures[t], "") << "thread " << t;
}


TEST(PainterTest, TrianglesCoverTheirVertices)
{
	FrameBuffer frame(30, 30, kWhite);
	Painter painter(frame, 1);
	painter.SetHighColor(Color{255, 0, 0, 255});
	// A menu arrow: right-pointing, 5 wide and 9 high.
	painter.FillTriangle(UnitPoint{10, 10}, UnitPoint{14, 14}, UnitPoint{10, 18});
	EXPECT_EQ(frame.PixelAt(10, 10), kRed);
	EXPECT_EQ(frame.PixelAt(14, 14), kRed);
	EXPECT_EQ(frame.PixelAt(10, 18), kRed);
	EXPECT_EQ(frame.PixelAt(12, 14), kRed);
	EXPECT_EQ(frame.PixelAt(14, 10), kWhite);
	EXPECT_EQ(frame.PixelAt(9, 14), kWhite);
	EXPECT_EQ(frame.PixelAt(15, 14), kWhite);
	EXPECT_EQ(CountColor(frame, kRed), 9 + 7 + 5 + 3 + 1);
}


TEST(PngTest, WrittenImagesReadBackExactly)
{
	FrameBuffer frame(123, 301, 0);
	for (int32_t y = 0; y < frame.Height(); y++) {
		for (int32_t x = 0; x < frame.Width(); x++)
			frame.Row(y)[x] = PackColor(uint8_t(x * 2), uint8_t(y), uint8_t(x ^ y));
	}
	std::string path = "/tmp/kestrine-png-" + std::to_string(getpid()) + ".png";
	ASSERT_EQ(kestrine_test::WritePng(frame, path), B_OK);
	FrameBuffer back;
	ASSERT_EQ(kestrine_test::ReadPng(path, &back), B_OK);
	EXPECT_EQ(kestrine_test::CountDifferentPixels(frame, back), 0);
	std::remove(path.c_str());
	EXPECT_NE(kestrine_test::WritePng(frame, "/nonexistent-dir/x.png"), B_OK);
	EXPECT_EQ(kestrine_test::ReadPng("/nonexistent-dir/x.png", &back), B_ENTRY_NOT_FOUND);
}


TEST(PainterTest, EllipsesAndRoundRectsFillTheirShapes)
{
	FrameBuffer frame(60, 30, kWhite);
	Painter painter(frame, 1);
	painter.SetHighColor(Color{255, 0, 0, 255});
	painter.FillEllipse(UnitRect{0, 0, 19, 19});
	int32_t filled = CountColor(frame, kRed);
	EXPECT_NEAR(filled, 3.14159 * 100, 12) << "about the area of a circle of radius 10";
	EXPECT_EQ(frame.PixelAt(10, 10), kRed);
	EXPECT_EQ(frame.PixelAt(0, 0), kWhite);
	EXPECT_EQ(frame.PixelAt(19, 19), kWhite);
	EXPECT_EQ(frame.PixelAt(0, 10), kRed);
	EXPECT_EQ(frame.PixelAt(19, 9), kRed);
	// Symmetric left to right and top to bottom.
	for (int32_t y = 0; y < 20; y++) {
		for (int32_t x = 0; x < 20; x++) {
			ASSERT_EQ(frame.PixelAt(x, y), frame.PixelAt(19 - x, y)) << x << "," << y;
			ASSERT_EQ(frame.PixelAt(x, y), frame.PixelAt(x, 19 - y)) << x << "," << y;
		}
	}

	painter.StrokeEllipse(UnitRect{20, 0, 39, 19});
	EXPECT_EQ(frame.PixelAt(30, 10), kWhite) << "a stroked ellipse is hollow";
	EXPECT_EQ(frame.PixelAt(20, 10), kRed);
	EXPECT_EQ(frame.PixelAt(30, 0), kRed);

	FrameBuffer square(60, 30, kWhite);
	Painter squarePainter(square, 1);
	squarePainter.SetHighColor(Color{255, 0, 0, 255});
	squarePainter.FillRoundRect(UnitRect{40, 0, 59, 19}, 0, 0);
	EXPECT_EQ(CountColor(square, kRed), 400) << "no radius: a plain rect";
	painter.FillRoundRect(UnitRect{40, 0, 59, 19}, 5, 5);
	EXPECT_EQ(frame.PixelAt(40, 0), kWhite) << "the corner is cut";
	EXPECT_EQ(frame.PixelAt(40, 10), kRed);
	EXPECT_EQ(frame.PixelAt(50, 0), kRed);
}
