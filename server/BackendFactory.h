#pragma once

// The backends the core chooses from, and the in-process clipboard it
// falls back on when the chosen backend carries none (X11 that could not
// open it, or a lost connection).

#include <memory>

#include "ClipboardTransport.h"
#include "DisplayBackend.h"

namespace kserver {

std::unique_ptr<DisplayBackend> CreateX11Backend();
std::unique_ptr<DisplayBackend> CreateHeadlessBackend();

// One per selection for the life of the process; any thread.
ClipboardAccess InProcessClipboard(ClipboardSelection selection);

}	// namespace kserver
