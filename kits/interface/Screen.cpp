#include <Screen.h>

#include <ServerDoor.h>

const screen_id B_MAIN_SCREEN_ID = {0};


// A screen is valid only when the display the program asked for opened:
// the server falls back to headless so the kits keep working, but nothing
// would be seen.
BScreen::BScreen(screen_id id)
	:
	fValid(id.id == B_MAIN_SCREEN_ID.id
		&& kserver::WindowServer::Default().InitCheck() == B_OK)
{
}


BScreen::BScreen(BWindow*)
	:
	fValid(kserver::WindowServer::Default().InitCheck() == B_OK)
{
}


BRect
BScreen::Frame() const
{
	if (!fValid)
		return BRect();
	kserver::UnitRect frame = kserver::WindowServer::Default().ScreenFrame();
	return BRect(frame.left, frame.top, frame.right, frame.bottom);
}
