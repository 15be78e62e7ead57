// A window that reports what is dropped on it, for the drop end-to-end
// test: prints "ready" once its first frame is with the display, then for
// every B_SIMPLE_DATA one line "drop DROPPED X Y" followed by the paths of
// its "refs", tab-separated (X Y: the drop point on the screen). Ends by
// its close box, or when the test kills it.

#include <cstdio>
#include <string>
#include <thread>

#include <AppDefs.h>
#include <Application.h>
#include <DisplayServer.h>
#include <Message.h>
#include <Path.h>
#include <View.h>
#include <Window.h>

namespace {

class DropWindow : public BWindow {
public:
	explicit DropWindow(BRect frame)
		: BWindow(frame, "Kestrine drop target", B_TITLED_WINDOW, B_NOT_ZOOMABLE) {}

	void MessageReceived(BMessage* message) override
	{
		if (message->what != B_SIMPLE_DATA) {
			BWindow::MessageReceived(message);
			return;
		}
		BPoint point;
		const void* data = nullptr;
		ssize_t size = 0;
		if (message->FindData("_drop_point_", B_POINT_TYPE, &data, &size) == B_OK
			&& size == sizeof(point))
			point = *static_cast<const BPoint*>(data);
		std::string line = "drop " + std::to_string(message->WasDropped() ? 1 : 0) + " "
			+ std::to_string(int(point.x)) + " " + std::to_string(int(point.y));
		entry_ref ref;
		for (int32 i = 0; message->FindRef("refs", i, &ref) == B_OK; i++) {
			BPath path(&ref);
			line += "\t";
			line += path.InitCheck() == B_OK ? path.Path() : "?";
		}
		std::printf("%s\n", line.c_str());
		std::fflush(stdout);
	}

	bool QuitRequested() override
	{
		be_app->PostMessage(B_QUIT_REQUESTED);
		return true;
	}
};

}	// namespace


int
main()
{
	BApplication app("application/x-vnd.kestrine-drop-test");
	if (kserver::DisplayServer::Default().InitCheck() != B_OK) {
		std::fprintf(stderr, "e2e_drop_window: cannot open the display\n");
		return 1;
	}
	auto* window = new DropWindow(BRect(60, 60, 359, 259));
	window->AddChild(new BView(window->Bounds(), "content", B_FOLLOW_ALL_SIDES, B_WILL_DRAW));
	window->Show();
	std::thread watcher([window] {
		window->Sync();
		std::printf("ready\n");
		std::fflush(stdout);
	});
	app.Run();
	watcher.join();
	return 0;
}
