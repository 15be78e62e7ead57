#pragma once

// The screen the windows are on. One screen: B_MAIN_SCREEN_ID.

#include <Rect.h>
#include <SupportDefs.h>

class BWindow;

struct screen_id {
	int32 id;
};

extern const screen_id B_MAIN_SCREEN_ID;

class BScreen {
public:
	explicit BScreen(screen_id id = B_MAIN_SCREEN_ID);
	explicit BScreen(BWindow* window);

	// False when the display could not be opened.
	bool IsValid() const { return fValid; }
	// In units, from 0, 0: what a window frame may cover.
	BRect Frame() const;

private:
	bool fValid;
};
