#include "ScreenFrame.h"

#include <DisplayServer.h>

namespace BPrivate {

BRect
ScreenFrame()
{
	kserver::DisplayServer& server = kserver::DisplayServer::Default();
	kserver::UnitRect frame = server.ScreenFrame();
	return BRect(frame.left, frame.top, frame.right, frame.bottom);
}

}	// namespace BPrivate
