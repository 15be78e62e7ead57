#include "MenuWindow.h"

#include <cstring>

#include <AppDefs.h>
#include <Message.h>

#include "MenuView.h"

namespace BPrivate {

MenuWindow::MenuWindow(BRect frame)
	:
	BWindow(frame, "menu", B_NO_BORDER_WINDOW_LOOK, B_FLOATING_ALL_WINDOW_FEEL,
		B_NOT_MOVABLE | B_NOT_CLOSABLE | B_NOT_ZOOMABLE | B_NOT_MINIMIZABLE
			| B_NOT_RESIZABLE | B_AVOID_FOCUS)
{
}


void
MenuWindow::SetMenuView(MenuView* view)
{
	fView = view;
	AddChild(view);
}


void
MenuWindow::DispatchMessage(BMessage* message, BHandler* handler)
{
	if (fView == nullptr) {
		BWindow::DispatchMessage(message, handler);
		return;
	}
	switch (message->what) {
		case B_MOUSE_DOWN:
		case B_MOUSE_UP:
		case B_MOUSE_MOVED:
		{
			if (message->GetBool("be:window_exited", false))
				return;
			const void* data = nullptr;
			ssize_t size = 0;
			BPoint where;
			if (message->FindData("where", B_POINT_TYPE, &data, &size) != B_OK
				|| size != sizeof(BPoint))
				return;
			std::memcpy(&where, data, sizeof(where));
			fView->Pointer(message->what, ConvertToScreen(where), false);
			return;
		}
		case B_KEY_DOWN:
		{
			const char* bytes = message->GetString("bytes", "");
			fView->KeyDown(bytes, static_cast<int32>(std::strlen(bytes)));
			return;
		}
		case B_WINDOW_ACTIVATED:
			// A popup is never activated; this is its grab broken, or the
			// keyboard gone to another program (one the grab does not
			// cover, as under a Wayland compositor).
			if (!message->GetBool("active", true))
				fView->Dismiss();
			return;
		case B_KEY_UP:
		case B_MOUSE_WHEEL_CHANGED:
			return;
		default:
			BWindow::DispatchMessage(message, handler);
			return;
	}
}

}	// namespace BPrivate
