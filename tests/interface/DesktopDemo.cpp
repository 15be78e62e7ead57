// Windows of every kind the program shows, for the window manager tests:
// "Desk main" (a document window that does not zoom, as a node window),
// "Desk plain" (a titled window with every action), "Desk floating" (the
// floating look, as the windows list) and, with --alert, the alert "Desk
// alert" asked from the main window's thread once "?" is typed there (the
// test asks once the manager has placed the main window).
//
// Usage: kestrine_desktop_demo [--alert] [--alert-buttons N] [--escape]
//   --alert-buttons: the alert's buttons, 1 to 3 (2 when not given).
//   --escape: the alert's first button answers Esc.
// Prints "ready" once every window is with the display. A key typed into
// the main window prints "typed BYTES"; "a" then activates "Desk plain"
// and prints "activated". The
// alert's answer prints "answer N".

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <Alert.h>
#include <AppDefs.h>
#include <Application.h>
#include <DisplayServer.h>
#include <InterfaceDefs.h>
#include <Message.h>
#include <View.h>
#include <Window.h>

namespace {

const uint32 kMsgAsk = 'dask';

bool sAlert = false;
int sButtons = 2;
bool sEscape = false;
BWindow* sPlain = nullptr;


class KeyView : public BView {
public:
	explicit KeyView(BRect frame) : BView(frame, "keys", B_FOLLOW_ALL_SIDES, 0) {}

	void KeyDown(const char* bytes, int32) override
	{
		std::printf("typed %s\n", bytes);
		if (std::strcmp(bytes, "a") == 0) {
			sPlain->Activate();
			std::printf("activated\n");
		}
		if (sAlert && std::strcmp(bytes, "?") == 0)
			Window()->PostMessage(kMsgAsk);
		std::fflush(stdout);
	}
};


class MainWindow : public BWindow {
public:
	MainWindow()
		: BWindow(BRect(150, 120, 649, 519), "Desk main", B_DOCUMENT_WINDOW,
			B_ASYNCHRONOUS_CONTROLS | B_NOT_ZOOMABLE)
	{
		auto* view = new KeyView(Bounds());
		AddChild(view);
		view->MakeFocus(true);
	}

	void MessageReceived(BMessage* message) override
	{
		if (message->what != kMsgAsk) {
			BWindow::MessageReceived(message);
			return;
		}
		const char* labels[3] = {"One", nullptr, nullptr};
		if (sButtons >= 2)
			labels[1] = "Two";
		if (sButtons >= 3)
			labels[2] = "Three";
		auto* alert = new BAlert("Desk alert", "Which one?", labels[0], labels[1], labels[2]);
		if (sEscape)
			alert->SetShortcut(0, B_ESCAPE);
		int32 answer = alert->Go();
		std::printf("answer %d\n", static_cast<int>(answer));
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
main(int argc, char** argv)
{
	for (int i = 1; i < argc; i++) {
		if (std::strcmp(argv[i], "--alert") == 0)
			sAlert = true;
		else if (std::strcmp(argv[i], "--alert-buttons") == 0 && i + 1 < argc)
			sButtons = std::atoi(argv[++i]);
		else if (std::strcmp(argv[i], "--escape") == 0)
			sEscape = true;
		else {
			std::fprintf(stderr, "usage: %s [--alert] [--alert-buttons N] [--escape]\n", argv[0]);
			return 2;
		}
	}

	BApplication app("application/x-vnd.kestrine-desktop-demo");
	if (kserver::DisplayServer::Default().InitCheck() != B_OK) {
		std::fprintf(stderr, "%s: cannot open the display\n", argv[0]);
		return 1;
	}
	sPlain = new BWindow(BRect(700, 60, 899, 199), "Desk plain", B_TITLED_WINDOW, 0);
	sPlain->Show();
	auto* floating = new BWindow(BRect(700, 300, 849, 449), "Desk floating",
		B_FLOATING_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL,
		B_ASYNCHRONOUS_CONTROLS | B_NOT_MINIMIZABLE | B_NOT_ZOOMABLE);
	floating->Show();
	auto* window = new MainWindow();
	window->Show();
	floating->Sync();
	sPlain->Sync();
	window->Sync();
	std::printf("ready\n");
	std::fflush(stdout);
	app.Run();
	return 0;
}
