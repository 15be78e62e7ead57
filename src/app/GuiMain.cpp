// The module's entry point: runs the application object for a start that
// will show windows (see GuiModule.h).

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <Application.h>
#include <Clipboard.h>
#include <Errors.h>
#include <Roster.h>
#include <Screen.h>

#include "GuiModule.h"
#include "KestrineApp.h"


extern "C" __attribute__((visibility("default"))) int
kestrine_gui_main_v1(const KestrineGuiStart* start)
{
	if (start == nullptr || start->size != sizeof(KestrineGuiStart) || start->argc < 1)
		return 1;
	const char* program = start->argv[0];
	if (start->mode == kKestrineGuiKeeper) {
		// The same word as the clipboard's own, or nothing is served.
		if (!BClipboard::IsKeeperStart(start->argc, const_cast<char**>(start->argv)))
			return 1;
		return BClipboard::RunKeeper();
	}

	BApplication::SetAppFlags(start->singleLaunch ? B_SINGLE_LAUNCH : B_MULTIPLE_LAUNCH);
	BApplication::SetArguments(start->argc, start->argv);

	auto app = std::make_unique<KestrineApp>();
	status_t status = app->InitCheck();
	if (status == B_ALREADY_RUNNING)
		return 0;
	if (status != B_OK) {
		fprintf(stderr, "%s: cannot start: %s\n", program, strerror_status(status));
		return 1;
	}
	// Only now, when this process will show windows: a start handed to the
	// running instance is decided on the display's name alone.
	if (!BScreen().IsValid()) {
		const char* display = getenv("DISPLAY");
		fprintf(stderr, "%s: cannot start: cannot open display '%s'\n", program,
			display != nullptr ? display : "");
		return 1;
	}
	BClipboard::KeepAfterExit();
	KestrineApp::QuitOnSignals();
	app->Run();
	return 0;
}
