// The floor of an X client: one plain Xlib window drawing the benchmark's
// rows with Xft in fontconfig's sans-serif at 12 pixels. Prints
// "first-frame" once the rows are drawn and the server has them.

#include <cmath>
#include <cstdio>
#include <cstring>

#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>

#include "BenchRows.h"

int
main()
{
	Display* display = XOpenDisplay(nullptr);
	if (display == nullptr)
		return 1;
	int screen = DefaultScreen(display);
	Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0,
		kBenchWidth, kBenchHeight, 0, BlackPixel(display, screen), WhitePixel(display, screen));
	XSelectInput(display, window, ExposureMask);
	XftFont* font = XftFontOpenName(display, screen, "sans-serif:pixelsize=12");
	XftDraw* draw = XftDrawCreate(display, window, DefaultVisual(display, screen),
		DefaultColormap(display, screen));
	XftColor black;
	XRenderColor color = {0, 0, 0, 0xffff};
	XftColorAllocValue(display, DefaultVisual(display, screen), DefaultColormap(display, screen),
		&color, &black);
	XMapWindow(display, window);
	int rowHeight = font->ascent + font->descent + 2;
	for (;;) {
		XEvent event;
		XNextEvent(display, &event);
		if (event.type == Expose && event.xexpose.count == 0)
			break;
	}
	char text[128];
	for (int row = 0; row < kBenchRows; row++) {
		BenchRowText(row, text, sizeof(text));
		XftDrawStringUtf8(draw, &black, font, 2, row * rowHeight + font->ascent + 1,
			reinterpret_cast<const FcChar8*>(text), static_cast<int>(std::strlen(text)));
	}
	XSync(display, False);
	std::printf("first-frame\n");
	std::fflush(stdout);
	XftDrawDestroy(draw);
	XftFontClose(display, font);
	XCloseDisplay(display);
	return 0;
}
