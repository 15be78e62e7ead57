#pragma once

// What keeps the clipboard alive after the program ends when no clipboard
// manager runs: a fresh start of the program's own executable in a serving
// mode, handed the contents through a memfd, in a session of its own, with
// "/" as its directory and no other descriptor. It owns the CLIPBOARD
// selection, serves exactly what the program offered (every target, INCR
// included, with the same limits and deadlines) until another client takes
// the selection or the display goes away, and exits. A bare fork of the
// threaded program would be unsafe, hence the exec.
//
// Thread contract: Spawn runs on the display server's thread (from the
// hand-over at exit); Run is the whole of the serving process.

#include "../include/ClipboardOffer.h"

namespace kserver {

class X11ClipboardKeeper {
public:
	// The program's main calls Run when its only argument is this.
	static constexpr const char* kFlag = "--serve-kept-clipboard";

	// Only a program whose main answers kFlag may be started that way.
	static void Enable();
	static bool Enabled();

	// Starts the serving process for offer; false when it could not be
	// started (or keeping is not enabled). Does not wait for it.
	static bool Spawn(const ClipboardOffer& offer);
	// The serving process: reads the contents from descriptor 3, serves
	// them and returns the exit status.
	static int Run();

	// The contents as the serving process reads them; Decode is false for
	// bytes that are not a whole encoding.
	static ClipboardBytes Encode(const ClipboardOffer& offer);
	static bool Decode(const ClipboardBytes& bytes, std::shared_ptr<const ClipboardOffer>* offer);

	// The descriptor the contents arrive on.
	static constexpr int kContentsDescriptor = 3;
};

}	// namespace kserver
