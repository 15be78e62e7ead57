#pragma once

// Kit-internal: turns the display server's events for one window into
// messages posted to that window.
//
// Thread contract: the server thread calls DisplayEventArrived; it only
// posts (BLooper::PostMessage never waits), so the server never blocks on
// a window. The window unregisters from the server in its destructor
// before the link goes away.

#include <ServerDoor.h>
#include <SupportDefs.h>

class BMessage;
class BWindow;

namespace BPrivate {

// Codes the window posts to itself.
enum : uint32 {
	kMsgWindowUpdate = 'kwup',
	kMsgWindowSync = 'kwsy',
};

class WindowServerLink : public kserver::WindowClient {
public:
	explicit WindowServerLink(BWindow* window) : fWindow(window) {}

	void DisplayEventArrived(const kserver::DisplayEvent& event) override;

private:
	BWindow* fWindow;
};

}	// namespace BPrivate
