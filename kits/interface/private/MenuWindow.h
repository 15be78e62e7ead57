#pragma once

// Kit-internal: the popup window of one open menu: no frame, above the
// other windows, and (on X11) holding the pointer and keyboard grabs, so
// that every pointer event reaches it, in its coordinates, even outside.
// It hands all pointer and key input to its MenuView, wherever it falls.

#include <Window.h>

namespace BPrivate {

class MenuView;

class MenuWindow : public BWindow {
public:
	explicit MenuWindow(BRect frame);

	void SetMenuView(MenuView* view);
	void DispatchMessage(BMessage* message, BHandler* handler) override;
	bool QuitRequested() override { return true; }

private:
	MenuView* fView = nullptr;
};

}	// namespace BPrivate
