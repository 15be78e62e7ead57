// A window of attribute-like rows on whatever display the server picks:
// the end-to-end tests drive it, the start-up benchmark times it, and it
// shows a person what the display server draws.
//
// Usage: kestrine_display_demo [--rows N] [--save FILE.png|FILE.ppm]
//                              [--report-first-frame] [--popup]
//                              [--scroll [--scroll-on-line] | --origin Y]
//                              [--windows N]
//   --save: write the window's own pixels once drawn, then quit.
//   --report-first-frame: print "first-frame" once the first frame is
//                         with the display.
//   --popup: also show a borderless popup (as menus are) at 500,100 whose
//            clicks print "popup click X Y" in its own coordinates.
//   --scroll: after the first frame, scroll the rows down by 23 six times
//            and back up by 11 (to 127), then print "scrolled" (with
//            --report-first-frame) and save (with --save).
//   --scroll-on-line: scroll only once a line has come on stdin (a test
//            sets the stage first).
//   --origin Y: start scrolled to Y, as a fresh draw of what --scroll
//            ends at. Either leaves out the frame drawn around the bounds.
//   --windows N: N windows (up to 4) side by side from 40,50, 420 apart
//            and 350 down; with --scroll each scrolls on its own thread at
//            once, down and back up to the top four times on the way.
// Clicks print "click X Y" (window coordinates) and select the row.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <AppDefs.h>
#include <Application.h>
#include <Message.h>
#include <DisplayServer.h>
#include <Messenger.h>
#include <View.h>
#include <Window.h>

#include "Pixmap.h"

namespace {

class RowsView : public BView {
public:
	RowsView(BRect frame, int rows, bool border)
		: BView(frame, "rows", B_FOLLOW_ALL_SIDES, B_WILL_DRAW | B_FRAME_EVENTS),
		fRows(rows),
		fBorder(border)
	{
		font_height height;
		GetFontHeight(&height);
		fRowHeight = std::ceil(height.ascent + height.descent + height.leading) + 2;
		fAscent = height.ascent;
		fDescent = height.descent;
	}

	void Draw(BRect update) override
	{
		for (int row = 0; row < fRows; row++) {
			BRect frame(0, row * fRowHeight, Bounds().right, (row + 1) * fRowHeight - 1);
			if (!frame.Intersects(update))
				continue;
			float y = std::floor(frame.top + (frame.Height() + fAscent - fDescent) * 0.5f + 1);
			SetDrawingMode(B_OP_COPY);
			SetHighColor(row == fSelected ? make_color(216, 216, 216) : ViewColor());
			FillRect(frame);
			SetDrawingMode(B_OP_OVER);
			SetHighColor(0, 0, 0);
			char name[64];
			std::snprintf(name, sizeof(name), "demo:attribute %d", row);
			MovePenTo(2, y);
			DrawString(name);
			MovePenTo(120, y);
			DrawString("CSTR");
			MovePenTo(170, y);
			DrawString("18");
			MovePenTo(200, y);
			if (row % 5 == 4)
				SetHighColor(255, 0, 0);
			DrawString(row % 3 == 0 ? "Hello, attributes \xe2\x80\x93 \xe4\xb8\xad\xe6\x96\x87"
				: "0x0000002a (42)");
		}
		if (fBorder) {
			SetHighColor(0, 0, 255);
			StrokeRect(Bounds());
		}
	}

	void MouseDown(BPoint where) override
	{
		BPoint inWindow = ConvertToParent(where);
		std::printf("click %g %g\n", inWindow.x, inWindow.y);
		std::fflush(stdout);
		fSelected = static_cast<int>(where.y / fRowHeight);
		Invalidate();
	}

private:
	int fRows;
	bool fBorder;
	int fSelected = -1;
	float fRowHeight = 16;
	float fAscent = 0;
	float fDescent = 0;
};


class PopupView : public BView {
public:
	explicit PopupView(BRect frame) : BView(frame, "popup", B_FOLLOW_ALL_SIDES, B_WILL_DRAW)
	{
		SetViewColor(255, 255, 208);
		// As a menu does: every pointer event, also from outside.
		SetEventMask(B_POINTER_EVENTS);
	}

	void MouseDown(BPoint where) override
	{
		std::printf("popup click %g %g\n", where.x, where.y);
		std::fflush(stdout);
	}
};


constexpr uint32 kMsgScrollStep = 'scst';


class DemoWindow : public BWindow {
public:
	DemoWindow(BRect frame)
		: BWindow(frame, "Kestrine display demo \xe2\x80\x93 \xc3\xa9\xe4\xb8\xad",
			B_DOCUMENT_WINDOW, B_ASYNCHRONOUS_CONTROLS | B_NOT_ZOOMABLE) {}

	bool QuitRequested() override
	{
		be_app->PostMessage(B_QUIT_REQUESTED);
		return true;
	}

	// A scroll step on the window's own thread, presented at once.
	void MessageReceived(BMessage* message) override
	{
		if (message->what != kMsgScrollStep) {
			BWindow::MessageReceived(message);
			return;
		}
		float dy = 0;
		message->FindFloat("dy", &dy);
		ChildAt(0)->ScrollBy(0, dy);
		UpdateIfNeeded();
	}
};

}	// namespace


int
main(int argc, char** argv)
{
	int rows = 12;
	std::string save;
	bool report = false;
	bool popup = false;
	bool scroll = false;
	bool scrollOnLine = false;
	float origin = -1;
	int windows = 1;
	for (int i = 1; i < argc; i++) {
		if (std::strcmp(argv[i], "--rows") == 0 && i + 1 < argc)
			rows = std::atoi(argv[++i]);
		else if (std::strcmp(argv[i], "--save") == 0 && i + 1 < argc)
			save = argv[++i];
		else if (std::strcmp(argv[i], "--report-first-frame") == 0)
			report = true;
		else if (std::strcmp(argv[i], "--popup") == 0)
			popup = true;
		else if (std::strcmp(argv[i], "--scroll") == 0)
			scroll = true;
		else if (std::strcmp(argv[i], "--scroll-on-line") == 0)
			scrollOnLine = true;
		else if (std::strcmp(argv[i], "--origin") == 0 && i + 1 < argc)
			origin = static_cast<float>(std::atof(argv[++i]));
		else if (std::strcmp(argv[i], "--windows") == 0 && i + 1 < argc)
			windows = std::clamp(std::atoi(argv[++i]), 1, 4);
		else {
			std::fprintf(stderr, "usage: %s [--rows N] [--save FILE] [--report-first-frame]\n",
				argv[0]);
			return 2;
		}
	}

	BApplication app("application/x-vnd.kestrine-display-demo");
	if (kserver::DisplayServer::Default().InitCheck() != B_OK) {
		std::fprintf(stderr, "%s: cannot open the display\n", argv[0]);
		return 1;
	}
	auto* window = new DemoWindow(BRect(40, 50, 439, 349));
	auto* view = new RowsView(window->Bounds(), rows, !scroll && origin < 0);
	window->AddChild(view);
	if (origin >= 0)
		view->ScrollTo(0, origin);
	window->Show();
	std::vector<std::pair<BMessenger, BWindow*>> others;
	for (int i = 1; i < windows; i++) {
		BRect frame(40, 50, 439, 349);
		frame.OffsetBy((i % 2) * 420, (i / 2) * 350);
		auto* other = new DemoWindow(frame);
		auto* rowsView = new RowsView(other->Bounds(), rows, !scroll && origin < 0);
		other->AddChild(rowsView);
		if (origin >= 0)
			rowsView->ScrollTo(0, origin);
		other->Show();
		others.emplace_back(BMessenger(other), other);
	}
	BWindow* menu = nullptr;
	if (popup) {
		menu = new BWindow(BRect(500, 100, 599, 199), "popup", B_NO_BORDER_WINDOW_LOOK,
			B_FLOATING_ALL_WINDOW_FEEL, 0);
		menu->AddChild(new PopupView(menu->Bounds()));
		menu->Show();
	}

	std::thread watcher;
	if (report || !save.empty()) {
		// The user may close the windows first: each is used only while
		// its lock, taken through a messenger, shows it is still there
		// (locked, Sync draws and presents in this thread).
		BMessenger windowMessenger(window);
		BMessenger menuMessenger(menu);
		watcher = std::thread([windowMessenger, menuMessenger, window, view, menu, report, save,
				scroll, scrollOnLine, others] {
			if (!windowMessenger.LockTarget())
				return;
			window->Sync();
			const int32 id = window->ServerWindow();
			window->Unlock();
			for (const auto& [messenger, other] : others) {
				if (!messenger.LockTarget())
					return;
				other->Sync();
				other->Unlock();
			}
			if (menu != nullptr && menuMessenger.LockTarget()) {
				menu->Sync();
				menu->Unlock();
			}
			if (report) {
				std::printf("first-frame\n");
				std::fflush(stdout);
			}
			if (scroll) {
				char go[16];
				if (scrollOnLine && std::fgets(go, sizeof(go), stdin) == nullptr)
					return;
				if (!others.empty()) {
					// Every window at once, each on its own thread; the
					// barrier of each comes after its steps.
					std::vector<std::pair<BMessenger, BWindow*>> all = others;
					all.emplace_back(windowMessenger, window);
					for (int cycle = 0; cycle < 5; cycle++) {
						for (int step = 0; step < (cycle < 4 ? 8 : 7); step++) {
							BMessage message(kMsgScrollStep);
							message.AddFloat("dy", step < 6 ? 23 : step == 6 ? -11 : -127);
							for (const auto& target : all)
								target.first.SendMessage(&message);
						}
					}
					// Unlocked, Sync waits for what was sent before.
					for (const auto& target : all)
						target.second->Sync();
				}
				for (int step = 0; step < 7 && others.empty(); step++) {
					if (!windowMessenger.LockTarget())
						return;
					view->ScrollBy(0, step < 6 ? 23 : -11);
					window->UpdateIfNeeded();
					window->Unlock();
				}
				if (!windowMessenger.LockTarget())
					return;
				window->Sync();
				window->Unlock();
				if (report) {
					std::printf("scrolled\n");
					std::fflush(stdout);
				}
			}
			if (!save.empty()) {
				kserver::FrameBuffer pixels;
				kserver::DisplayServer::Default().ReadPixels(id, &pixels);
				status_t status = save.size() > 4 && save.substr(save.size() - 4) == ".ppm"
					? kestrine_test::WritePpm(pixels, save) : kestrine_test::WritePng(pixels, save);
				if (status != B_OK)
					std::fprintf(stderr, "cannot write %s\n", save.c_str());
				be_app_messenger.SendMessage(B_QUIT_REQUESTED);
			}
		});
	}
	app.Run();
	if (watcher.joinable())
		watcher.join();
	return 0;
}
