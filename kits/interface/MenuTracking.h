#pragma once

// Kit-internal: one opening of a menu bar's menus, shared by the bar and
// the popup of each open menu ("levels": 0 is the bar, 1 its open menu,
// 2 a submenu of that, and so on).
//
// Thread contract: any thread may call any member. The lock guards the
// list of levels only and is a leaf: closing posts B_QUIT_REQUESTED to the
// popups and a message to the bar, and waits for nobody.

#include <mutex>
#include <vector>

#include <Messenger.h>
#include <Point.h>
#include <Rect.h>

namespace BPrivate {

// What the bar and the popups post to each other and to themselves.
enum : uint32 {
	kMsgMenuRedraw = 'kmrd',		// state shown by the receiver changed
	kMsgMenuStructure = 'kmst',		// items came or went: close the popup
	kMsgMenuForward = 'kmfw',		// "be:what", "screen_where": a pointer event
	kMsgMenuEnded = 'kmen',			// "serial": those menus closed
	kMsgMenuNavigate = 'kmnv',		// "serial", "direction": next title
	kMsgMenuShortcut = 'kmsc',		// "key", "modifiers": a shortcut was typed
};

class MenuTracking {
public:
	MenuTracking(BMessenger bar, BRect barScreenFrame);

	// Names this tracking in the messages to the bar; never reused.
	int32 Serial() const { return fSerial; }

	// Adds the popup that shows the next level; returns its level.
	int32 Push(BMessenger view, BMessenger window, BRect screenFrame);
	// Closes the popups of level and below it.
	void CloseFrom(int32 level);
	// Closes every popup and tells the bar; later calls do nothing.
	void End();
	bool IsEnded() const;
	// Whether level is still shown by that view.
	bool IsOpen(int32 level, const BMessenger& view) const;
	int32 Depth() const;
	// The window of the deepest open menu; invalid when only the bar is.
	BMessenger DeepestWindow() const;
	// The deepest level whose frame holds the point, and its view; -1 and
	// nothing when none does.
	int32 LevelAt(BPoint screenWhere, BMessenger* view) const;
	// Asks the bar to open the next (1) or previous (-1) title.
	void Navigate(int32 direction);

	// Posts a pointer event to view as a kMsgMenuForward.
	static void Forward(const BMessenger& view, uint32 what, BPoint screenWhere);
	// Reads a kMsgMenuForward back; false when it holds no point.
	static bool ReadForward(const BMessage* message, uint32* what, BPoint* screenWhere);

private:
	struct Level {
		BMessenger view;
		BMessenger window;
		BRect frame;
	};

	void _CloseFromLocked(int32 level);

	const int32 fSerial;
	mutable std::mutex fLock;
	std::vector<Level> fLevels;
	bool fEnded = false;
};

}	// namespace BPrivate
