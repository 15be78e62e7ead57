// The program's entry point: answers --help and --version, hands the paths
// to the application object and runs it.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <Application.h>
#include <Clipboard.h>
#include <Errors.h>
#include <Roster.h>
#include <Screen.h>

#include "KestrineApp.h"

namespace {

const char* kVersion = "Kestrine 1.7.5 alpha";


void
PrintUsage(FILE* out, const char* program)
{
	fprintf(out,
		"Usage: %s [OPTION]... [FILE]...\n"
		"Show and edit the typed extended attributes of each FILE (a file,\n"
		"directory or symbolic link) in a window of its own. Without FILE,\n"
		"the open panel asks for one. A running instance on the same display\n"
		"opens the files instead.\n"
		"\n"
		"  -h, --help     show this help and exit\n"
		"  -V, --version  show the version and exit\n"
		"  --             treat every later argument as a FILE\n",
		program);
}

}	// namespace


int
main(int argc, char** argv)
{
	// What the program offered on the clipboard, served after it ended.
	if (BClipboard::IsKeeperStart(argc, argv))
		return BClipboard::RunKeeper();

	const char* program = argc > 0 ? argv[0] : "kestrine";

	// The options come before the paths; "--" ends them, and so does "-"
	// alone, which names a file like any other word.
	std::vector<const char*> arguments{program};
	bool options = true;
	for (int i = 1; i < argc; i++) {
		const char* argument = argv[i];
		if (options && strcmp(argument, "--") == 0) {
			options = false;
			continue;
		}
		if (options && argument[0] == '-' && argument[1] != '\0') {
			if (strcmp(argument, "--help") == 0 || strcmp(argument, "-h") == 0) {
				PrintUsage(stdout, program);
				return 0;
			}
			if (strcmp(argument, "--version") == 0 || strcmp(argument, "-V") == 0) {
				printf("%s\n", kVersion);
				return 0;
			}
			fprintf(stderr, "%s: unknown option '%s'\n", program, argument);
			PrintUsage(stderr, program);
			return 2;
		}
		arguments.push_back(argument);
	}

	// Without a display the program would run unseen and never end; the
	// display server's headless backend is there only when asked for.
	const char* display = getenv("DISPLAY");
	const char* backend = getenv("KESTRINE_DISPLAY_BACKEND");
	if ((display == nullptr || display[0] == '\0')
		&& (backend == nullptr || strcmp(backend, "headless") != 0)) {
		fprintf(stderr, "%s: cannot start: no display (DISPLAY is not set)\n", program);
		return 1;
	}

	BApplication::SetAppFlags(B_SINGLE_LAUNCH);
	BApplication::SetArguments(static_cast<int>(arguments.size()), arguments.data());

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
		fprintf(stderr, "%s: cannot start: cannot open display '%s'\n", program,
			display != nullptr ? display : "");
		return 1;
	}
	BClipboard::KeepAfterExit();
	KestrineApp::QuitOnSignals();
	app->Run();
	return 0;
}
