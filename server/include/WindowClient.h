#pragma once

#include "DisplayEvent.h"

namespace kserver {

// The receiver of a window's events.
//
// Thread contract: the server thread calls DisplayEventArrived, never
// while the window is being destroyed (DisplayServer::DestroyWindow waits
// out a delivery in progress). It must not block: post and return.
class WindowClient {
public:
	virtual ~WindowClient() = default;
	virtual void DisplayEventArrived(const DisplayEvent& event) = 0;
};

}	// namespace kserver
