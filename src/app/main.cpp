// The program's entry point: answers --help and --version, hands the paths
// to an instance already running on the display, and only when this start
// is to show windows loads the module that does (GuiModule.h). Nothing
// here links the display server.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "AppSignature.h"
#include "GuiModule.h"
#include "GuiModuleLoader.h"
#include "LaunchHandOver.h"
#include "Version.h"

namespace {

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


// Loads the module that shows windows and runs it.
int
RunModule(KestrineGuiMode mode, const char* program, const std::vector<const char*>& arguments,
	bool singleLaunch)
{
	std::string error;
	KestrineGuiEntry entry = GuiModuleLoader::Load(&error);
	if (entry == nullptr) {
		fprintf(stderr, "%s: cannot start: %s\n", program, error.c_str());
		return 1;
	}
	KestrineGuiStart start{
		.size = sizeof(KestrineGuiStart),
		.mode = mode,
		.argc = static_cast<int>(arguments.size()),
		.argv = arguments.data(),
		.singleLaunch = singleLaunch,
	};
	return entry(&start);
}

}	// namespace


int
main(int argc, char** argv)
{
	// What the program offered on the clipboard, served after it ended.
	if (argc == 2 && strcmp(argv[1], kKestrineKeeperFlag) == 0)
		return RunModule(kKestrineGuiKeeper, argv[0], {argv[0], argv[1]}, false);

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

	LaunchHandOver handOver(program,
		std::vector<const char*>(arguments.begin() + 1, arguments.end()));
	LaunchHandOver::Outcome outcome = handOver.Try(kKestrineSignature, display);
	if (outcome == LaunchHandOver::Outcome::kHandedOver) {
		for (const std::string& failure : handOver.Failures())
			fprintf(stderr, "%s\n", failure.c_str());
		return 0;
	}

	return RunModule(kKestrineGuiWindows, program, arguments,
		outcome == LaunchHandOver::Outcome::kRunHere);
}
