#pragma once

// What serves the clipboard after the program ends, where the display
// needs a process for that (X11: see x11/X11ClipboardKeeper.h). Free of
// any backend's headers.

namespace kserver {

// Only for the program itself, whose main answers the flag with Run.
void EnableClipboardKeeper();
// The only argument of the serving process's command line.
const char* ClipboardKeeperFlag();
// The serving process's whole run; its exit status.
int RunClipboardKeeper();

}	// namespace kserver
