/*
 * Converts the default window server's screen frame to a BRect, without BScreen's validity check.
 */
#include "ScreenFrame.h"

#include <ServerDoor.h>

namespace BPrivate {

BRect
ScreenFrame()
{
	kserver::WindowServer& server = kserver::WindowServer::Default();
	kserver::UnitRect frame = server.ScreenFrame();
	return BRect(frame.left, frame.top, frame.right, frame.bottom);
}

}	// namespace BPrivate
