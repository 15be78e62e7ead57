// One list-view operation on a headless window, for callgrind to count:
// a full redraw of the list, or a scroll by one row, with ROWS rows in the
// list (about eight of them visible). The window is laid out as the file
// window's: the list in a scroll view with both bars. Callgrind counts only
// the operation (instrumentation is switched on around it); a warm-up
// before it fills the glyph cache and every lazy buffer.
//
// Usage: kestrine_list_ops ROWS redraw|scroll

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <valgrind/callgrind.h>

#include <DisplayServer.h>
#include <ListView.h>
#include <ScrollView.h>
#include <StringItem.h>
#include <Window.h>

int
main(int argc, char** argv)
{
	int rows = argc > 1 ? std::atoi(argv[1]) : 10;
	bool scroll = argc > 2 && std::strcmp(argv[2], "scroll") == 0;
	kserver::DisplayServer::SelectBackend(kserver::BackendChoice::Headless);

	auto* window = new BWindow(BRect(0, 0, 299, 149), "List", B_DOCUMENT_WINDOW, 0);
	BRect frame = window->Bounds();
	frame.right -= B_V_SCROLL_BAR_WIDTH;
	frame.bottom -= B_H_SCROLL_BAR_HEIGHT;
	auto* list = new BListView(frame, "list", B_MULTIPLE_SELECTION_LIST, B_FOLLOW_ALL_SIDES);
	window->AddChild(new BScrollView("scroll", list, B_FOLLOW_ALL_SIDES, 0, true, true,
		B_NO_BORDER));
	std::vector<std::unique_ptr<BStringItem>> items;
	for (int i = 0; i < rows; i++) {
		items.push_back(std::make_unique<BStringItem>(("row " + std::to_string(i)).c_str()));
		list->AddItem(items.back().get());
	}
	window->Show();
	window->Sync();

	window->Lock();
	float step = list->ItemFrame(0).Height() + 1;
	// Warm-up: both operations once, back where they started.
	list->ScrollBy(0, step);
	window->UpdateIfNeeded();
	list->ScrollBy(0, -step);
	window->UpdateIfNeeded();
	list->Invalidate();
	window->UpdateIfNeeded();

	if (!scroll)
		list->Invalidate();
	CALLGRIND_START_INSTRUMENTATION;
	CALLGRIND_TOGGLE_COLLECT;
	if (scroll)
		list->ScrollBy(0, step);
	window->UpdateIfNeeded();
	CALLGRIND_TOGGLE_COLLECT;
	CALLGRIND_STOP_INSTRUMENTATION;
	window->Quit();
	return 0;
}
