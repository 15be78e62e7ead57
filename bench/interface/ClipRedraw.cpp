// One full redraw of a 400x200 headless window whose view draws LINES
// lines of text, ten of them inside the window and the rest below it.
// Callgrind counts only the redraw (instrumentation is switched on around
// it); the first frame before it fills the glyph cache.
//
// Usage: kestrine_clip_redraw LINES

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <valgrind/callgrind.h>

#include <DisplayServer.h>
#include <View.h>
#include <Window.h>

namespace {

class LinesView : public BView {
public:
	LinesView(BRect frame, int lines)
		: BView(frame, "lines", B_FOLLOW_ALL_SIDES, B_WILL_DRAW)
	{
		// Texts made beforehand: the redraw measures the kit, not printf.
		char text[96];
		for (int line = 0; line < lines; line++) {
			std::snprintf(text, sizeof(text), "Line %d of the text: attributes, types, sizes",
				line);
			fTexts.emplace_back(text);
		}
	}

	void Draw(BRect) override
	{
		SetHighColor(0, 0, 0);
		for (size_t line = 0; line < fTexts.size(); line++) {
			MovePenTo(4, 16 + line * 18.0f);
			DrawString(fTexts[line].c_str());
		}
	}

private:
	std::vector<std::string> fTexts;
};

}	// namespace


int
main(int argc, char** argv)
{
	int lines = argc > 1 ? std::atoi(argv[1]) : 10;
	kserver::DisplayServer::SelectBackend(kserver::BackendChoice::Headless);
	auto* window = new BWindow(BRect(0, 0, 399, 199), "Clip", B_TITLED_WINDOW, 0);
	auto* view = new LinesView(window->Bounds(), lines);
	window->AddChild(view);
	window->Show();
	window->Sync();

	window->Lock();
	view->Invalidate();
	CALLGRIND_START_INSTRUMENTATION;
	CALLGRIND_TOGGLE_COLLECT;
	window->UpdateIfNeeded();
	CALLGRIND_TOGGLE_COLLECT;
	CALLGRIND_STOP_INSTRUMENTATION;
	window->Quit();
	return 0;
}
