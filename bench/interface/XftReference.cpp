// The floor of an X client: one plain Xlib window drawing the benchmark's
// rows with Xft in fontconfig's sans-serif at 12 pixels. Prints
// "first-frame" once the rows are drawn and the server has them.
//
//     xft_reference_rows [ROWS WIDTH HEIGHT [--scroll]]
//
// Without arguments: 1,000 rows in a 600x800 window, then it quits. With
// --scroll it stays, and each wheel step (buttons 4 and 5) scrolls three
// rows the way a careful client does: the server copies what stays
// (XCopyArea), the strip that comes into view is cleared and only its rows
// are drawn. It quits when the window is closed or the connection goes.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>

#include "BenchRows.h"

namespace {

struct Rows {
	Display* display;
	Window window;
	XftDraw* draw;
	XftFont* font;
	XftColor black;
	int rows;
	int rowHeight;
	int height;
	int offset = 0;	// pixels scrolled

	// The rows meeting [top, bottom), clipped to it.
	void Draw(int top, int bottom) const
	{
		XRectangle clip = {0, static_cast<short>(top), 32767,
			static_cast<unsigned short>(bottom - top)};
		XftDrawSetClipRectangles(draw, 0, 0, &clip, 1);
		char text[128];
		int first = std::max(0, (top + offset) / rowHeight);
		for (int row = first; row < rows; row++) {
			int y = row * rowHeight - offset;
			if (y >= bottom)
				break;
			BenchRowText(row, text, sizeof(text));
			XftDrawStringUtf8(draw, &black, font, 2, y + font->ascent + 1,
				reinterpret_cast<const FcChar8*>(text), static_cast<int>(std::strlen(text)));
		}
		XftDrawSetClip(draw, nullptr);
	}

	void DrawAll() const
	{
		// As a plain client does it: every row, the server clips.
		char text[128];
		for (int row = 0; row < rows; row++) {
			BenchRowText(row, text, sizeof(text));
			XftDrawStringUtf8(draw, &black, font, 2, row * rowHeight + font->ascent + 1,
				reinterpret_cast<const FcChar8*>(text), static_cast<int>(std::strlen(text)));
		}
	}

	void Scroll(GC gc, int width, int delta)
	{
		int limit = std::max(0, rows * rowHeight - height);
		int target = std::clamp(offset + delta, 0, limit);
		int moved = target - offset;
		if (moved == 0)
			return;
		offset = target;
		int kept = height - std::abs(moved);
		if (kept <= 0) {
			XClearArea(display, window, 0, 0, 0, 0, False);
			Draw(0, height);
			return;
		}
		if (moved > 0) {
			XCopyArea(display, window, window, gc, 0, moved, width, kept, 0, 0);
			XClearArea(display, window, 0, kept, 0, 0, False);
			Draw(kept, height);
		} else {
			XCopyArea(display, window, window, gc, 0, 0, width, kept, 0, -moved);
			XClearArea(display, window, 0, 0, 0, -moved, False);
			Draw(0, -moved);
		}
	}
};

}	// namespace


int
main(int argc, char** argv)
{
	int rows = kBenchRows;
	int width = kBenchWidth;
	int height = kBenchHeight;
	bool scroll = false;
	if (argc >= 4) {
		rows = std::atoi(argv[1]);
		width = std::atoi(argv[2]);
		height = std::atoi(argv[3]);
		scroll = argc >= 5 && std::strcmp(argv[4], "--scroll") == 0;
	}
	Display* display = XOpenDisplay(nullptr);
	if (display == nullptr || rows < 0 || width <= 0 || height <= 0)
		return 1;
	int screen = DefaultScreen(display);
	Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0,
		width, height, 0, BlackPixel(display, screen), WhitePixel(display, screen));
	XSelectInput(display, window, ExposureMask | ButtonPressMask);
	XftFont* font = XftFontOpenName(display, screen, "sans-serif:pixelsize=12");
	XftDraw* draw = XftDrawCreate(display, window, DefaultVisual(display, screen),
		DefaultColormap(display, screen));
	XftColor black;
	XRenderColor color = {0, 0, 0, 0xffff};
	XftColorAllocValue(display, DefaultVisual(display, screen), DefaultColormap(display, screen),
		&color, &black);
	XMapWindow(display, window);
	Rows content{display, window, draw, font, black, rows, font->ascent + font->descent + 2,
		height};
	for (;;) {
		XEvent event;
		XNextEvent(display, &event);
		if (event.type == Expose && event.xexpose.count == 0)
			break;
	}
	content.DrawAll();
	XSync(display, False);
	std::printf("first-frame\n");
	std::fflush(stdout);

	if (scroll) {
		GC gc = XCreateGC(display, window, 0, nullptr);
		for (;;) {
			XEvent event;
			XNextEvent(display, &event);
			if (event.type == ButtonPress && (event.xbutton.button == 4
					|| event.xbutton.button == 5)) {
				int step = 3 * content.rowHeight;
				content.Scroll(gc, width, event.xbutton.button == 5 ? step : -step);
				XFlush(display);
			} else if (event.type == GraphicsExpose) {
				XGraphicsExposeEvent& expose = event.xgraphicsexpose;
				XClearArea(display, window, expose.x, expose.y, expose.width, expose.height,
					False);
				content.Draw(expose.y, expose.y + expose.height);
			} else if (event.type == Expose) {
				content.Draw(event.xexpose.y, event.xexpose.y + event.xexpose.height);
			}
		}
	}
	XftDrawDestroy(draw);
	XftFontClose(display, font);
	XCloseDisplay(display);
	return 0;
}
