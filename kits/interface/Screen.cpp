#include <Screen.h>

#include <DisplayServer.h>

const screen_id B_MAIN_SCREEN_ID = {0};


BScreen::BScreen(screen_id id)
	:
	fValid(id.id == B_MAIN_SCREEN_ID.id)
{
}


BScreen::BScreen(BWindow*)
	:
	fValid(true)
{
}


BRect
BScreen::Frame() const
{
	if (!fValid)
		return BRect();
	kserver::UnitRect frame = kserver::DisplayServer::Default().ScreenFrame();
	return BRect(frame.left, frame.top, frame.right, frame.bottom);
}
