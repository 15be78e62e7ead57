// The start-up benchmark's program: a window whose view holds 1,000 text
// rows, drawn with the kit. Prints "first-frame" once the first frame is
// with the display, then quits.

#include <cmath>
#include <cstdio>
#include <thread>

#include <AppDefs.h>
#include <Application.h>
#include <DisplayServer.h>
#include <View.h>
#include <Window.h>

#include "BenchRows.h"

namespace {

class RowsView : public BView {
public:
	explicit RowsView(BRect frame)
		: BView(frame, "rows", B_FOLLOW_ALL_SIDES, B_WILL_DRAW)
	{
		font_height height;
		GetFontHeight(&height);
		// Rounded up to whole pixels so that rows fall on pixel edges. With ascent 11.2, descent
		// 2.8 and leading 0.5, the row is 15 + 2 = 17 high and its baseline 12 + 1 = 13 down.
		fRowHeight = std::ceil(height.ascent + height.descent + height.leading) + 2;
		fBaseline = std::ceil(height.ascent) + 1;
	}

	void Draw(BRect update) override
	{
		SetHighColor(0, 0, 0);
		SetDrawingMode(B_OP_OVER);
		char text[128];
		for (int row = 0; row < kBenchRows; row++) {
			float top = row * fRowHeight;
			// Skips rows outside the update area: at height 17 and an update from 0 to 799, row 47
			// (top 799) is drawn and row 48 (top 816) is not.
			if (top > update.bottom || top + fRowHeight <= update.top)
				continue;
			BenchRowText(row, text, sizeof(text));
			DrawString(text, BPoint(2, top + fBaseline));
		}
	}

private:
	float fRowHeight = 16;
	float fBaseline = 12;
};

}	// namespace


int
main()
{
	BApplication app("application/x-vnd.kestrine-startup-bench");
	if (kserver::DisplayServer::Default().InitCheck() != B_OK)
		return 1;
	auto* window = new BWindow(BRect(0, 0, kBenchWidth - 1, kBenchHeight - 1), "Rows",
		B_DOCUMENT_WINDOW, 0);
	window->AddChild(new RowsView(window->Bounds()));
	window->Show();
	// Sync blocks, so it waits on a second thread while the main thread runs the application's
	// loop.
	std::thread watcher([window] {
		window->Sync();
		std::printf("first-frame\n");
		// Into a pipe stdout is fully buffered; unflushed, the line would reach the timing parent
		// only at exit.
		std::fflush(stdout);
		be_app_messenger.SendMessage(B_QUIT_REQUESTED);
	});
	app.Run();
	watcher.join();
	return 0;
}
