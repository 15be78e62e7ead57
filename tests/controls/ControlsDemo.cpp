// A window with a menu bar and an alert behind one of its items, for the
// end-to-end test that drives them on a real X server.
//
// Prints, one per line and flushed: "ready" once the window is on the
// screen; "title NAME X Y" for the middle of each menu title and
// "item-height H" (screen units: one line of the plain font and the
// menu's padding, as the kit lays items out); then one line per command
// it gets: "hello", "deep", "nothing", "alert-button I X Y" (where the
// alert's buttons are, before it waits), "alert N" (the index Go gave),
// and "quit" before it quits.

#include <cmath>
#include <cstdio>

#include <Alert.h>
#include <AppDefs.h>
#include <Application.h>
#include <Button.h>
#include <Font.h>
#include <Menu.h>
#include <MenuBar.h>
#include <MenuItem.h>
#include <Window.h>

namespace {

enum : uint32 {
	kHello = 'HELO',
	kAsk = 'ASK ',
	kDeep = 'DEEP',
	kNothing = 'NOTH',
	kQuit = 'QUIT',
};


void
Say(const char* format, auto... values)
{
	std::printf(format, values...);
	std::printf("\n");
	std::fflush(stdout);
}


class DemoWindow : public BWindow {
public:
	DemoWindow()
		:
		BWindow(BRect(100, 80, 499, 279), "Controls demo", B_DOCUMENT_WINDOW,
			B_ASYNCHRONOUS_CONTROLS)
	{
		fBar = new BMenuBar(BRect(0, 0, 10, 10), "MenuBar");
		auto* test = new BMenu("Test");
		test->AddItem(new BMenuItem("Say hello", new BMessage(kHello), 'H'));
		test->AddItem(new BMenuItem("Ask...", new BMessage(kAsk)));
		test->AddSeparatorItem();
		auto* more = new BMenu("More");
		more->AddItem(new BMenuItem("Deep", new BMessage(kDeep)));
		test->AddItem(more);
		test->AddItem(new BMenuItem("Quit", new BMessage(kQuit)));
		fBar->AddItem(test);
		auto* other = new BMenu("Other");
		other->AddItem(new BMenuItem("Nothing", new BMessage(kNothing)));
		fBar->AddItem(other);
		AddChild(fBar);
	}

	void Report()
	{
		Lock();
		for (int32 i = 0; BMenuItem* item = fBar->ItemAt(i); i++) {
			BRect frame = fBar->ConvertToScreen(item->Frame());
			Say("title %s %d %d", item->Label(), int((frame.left + frame.right) / 2),
				int((frame.top + frame.bottom) / 2));
		}
		Unlock();
		font_height height;
		be_plain_font->GetHeight(&height);
		Say("item-height %d",
			int(std::ceil(height.ascent + height.descent + height.leading) + 6));
	}

	void MessageReceived(BMessage* message) override
	{
		switch (message->what) {
			case kHello:
				Say("hello");
				break;
			case kDeep:
				Say("deep");
				break;
			case kNothing:
				Say("nothing");
				break;
			case kAsk:
			{
				auto* alert = new BAlert("Question", "Which one?\nChoose a button.", "First",
					"Second", nullptr, B_WIDTH_AS_USUAL, B_WARNING_ALERT);
				for (int32 i = 0; i < alert->CountButtons(); i++) {
					BButton* button = alert->ButtonAt(i);
					BRect frame = button->ConvertToScreen(button->Bounds());
					Say("alert-button %d %d %d", int(i), int((frame.left + frame.right) / 2),
						int((frame.top + frame.bottom) / 2));
				}
				Say("alert %d", int(alert->Go()));
				break;
			}
			case kQuit:
				Say("quit");
				be_app->PostMessage(B_QUIT_REQUESTED);
				break;
			default:
				BWindow::MessageReceived(message);
				break;
		}
	}

private:
	BMenuBar* fBar;
};


class DemoApp : public BApplication {
public:
	DemoApp() : BApplication("application/x-vnd.kestrine-controls-demo") {}

	void ReadyToRun() override
	{
		auto* window = new DemoWindow;
		window->Show();
		window->Sync();
		Say("ready");
		window->Report();
	}
};

}	// namespace


int
main()
{
	auto* app = new DemoApp;
	app->Run();
	delete app;
	return 0;
}
