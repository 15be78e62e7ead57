#pragma once

// What the display server keeps of each window: shared by the files its
// members are spread over.

#include "DisplayServer.h"

namespace kserver {

struct DisplayServer::Entry {
	WindowClient* client = nullptr;
	WindowState state;
	// The server's copy of the last frame (without kKeepsLastFrame).
	FrameBuffer frame;
	ClipRegion pendingBlit;
	bool blitQueued = false;
	// Requests of this window queued and not run yet: while there are any,
	// its presents and scrolls queue too instead of overtaking them.
	int32_t queuedCalls = 0;
};

}	// namespace kserver
