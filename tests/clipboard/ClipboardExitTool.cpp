// A program that copies and quits, for the hand-over tests: it commits a
// data message with the given attribute names to be_clipboard on the X
// display in DISPLAY, says "committed" and returns from main, so that
// what it owns goes to the clipboard manager at exit, or with --keep to
// the process that keeps the clipboard when no manager runs (this same
// executable, started with the keeper's flag).
//
// Usage: clipboard_exit_tool [--keep] NAME...
// A NAME that starts with "big" gets kBigSize bytes of data.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <Clipboard.h>
#include <DisplayServer.h>

#include "ClipboardTestSupport.h"

int
main(int argc, char** argv)
{
	if (BClipboard::IsKeeperStart(argc, argv))
		return BClipboard::RunKeeper();
	kserver::DisplayServer::SelectBackend(kserver::BackendChoice::X11);
	if (kserver::DisplayServer::Default().IsHeadless()) {
		std::fprintf(stderr, "clipboard_exit_tool: no X display\n");
		return 1;
	}
	int first = 1;
	if (argc > 1 && std::strcmp(argv[1], "--keep") == 0) {
		BClipboard::KeepAfterExit();
		first = 2;
	}
	std::vector<std::string> names(argv + first, argv + argc);
	if (!be_clipboard->Lock())
		return 1;
	be_clipboard->Clear();
	*be_clipboard->Data() = clipboard_test::ExitToolData(names);
	status_t status = be_clipboard->Commit();
	be_clipboard->Unlock();
	if (status != B_OK)
		return 1;
	// Claimed once the server thread has run the claim.
	kserver::DisplayServer::Default().Sync();
	std::printf("committed\n");
	std::fflush(stdout);
	return 0;
}
