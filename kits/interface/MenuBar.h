#pragma once

// The row of menu titles at the top of a window.
//
// - Added to a window, a bar that resizes to fit takes the window's width
//   and the height of one row of items (and follows the width with
//   B_FOLLOW_LEFT_RIGHT).
// - A click on a title opens its menu in a popup window; the pointer then
//   moves among titles, items and submenus (which open on hover); a click
//   on an item, or a press on a title released over an item, chooses it;
//   a click outside the menus closes them. The first bar to join a window
//   is its key menu bar: F10 opens it (StartMenuBar); arrows move among
//   items, titles and submenus, Enter chooses, Esc closes one level.
// - Every item's shortcut, with Ctrl as the command key, is the window's
//   while the bar is in it; a shortcut of a disabled item (or of an item in
//   a disabled menu) does nothing.
//
// Threads: the bar lives in its window's thread; each open menu runs in
// its popup's thread. They meet through messages and the menu lock only,
// never through each other's window locks.

#include <memory>
#include <utility>
#include <vector>

#include <Menu.h>

namespace BPrivate {
class MenuTracking;
}

class BMenuBar : public BMenu {
public:
	BMenuBar(BRect frame, const char* name,
		uint32 resizingMode = B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP,
		menu_layout layout = B_ITEMS_IN_ROW, bool resizeToFit = true);
	~BMenuBar() override;

	void AttachedToWindow() override;
	void DetachedFromWindow() override;
	void FrameResized(float newWidth, float newHeight) override;
	void MouseDown(BPoint where) override;
	void MouseUp(BPoint where) override;
	void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
	void MessageReceived(BMessage* message) override;
	void WindowActivated(bool active) override;

	// Opens the menu of title menuIndex (or the first that can open) with
	// its first item chosen when showMenu is set; a bar already open is
	// closed instead. sticky and specialRect are accepted for the
	// platform's signature: menus opened here always stay open.
	void StartMenuBar(int32 menuIndex, bool sticky = true, bool showMenu = false,
		BRect* specialRect = nullptr);
	// True while one of the bar's menus is open.
	bool IsTracking() const { return fTracking != nullptr; }

private:
	friend class BMenu;
	friend class BMenuItem;
	friend class BWindow;

	// Hands a key that reached the bar's window to the deepest open menu;
	// false when no menu is open.
	bool _ForwardKey(BMessage* message);

	void _Pointer(uint32 what, BPoint screenWhere, bool forwarded);
	void _OpenTitle(int32 index, bool fromKeyboard);
	void _EndTracking();
	void _Navigate(int32 direction);
	void _RegisterShortcuts(BMenuItem* item);
	void _HandleShortcut(uint32 key, uint32 modifiers);
	void _Relayout();

	bool fResizeToFit;
	std::shared_ptr<BPrivate::MenuTracking> fTracking;
	std::vector<std::pair<uint32, uint32>> fShortcuts;
	// The window, for items without a target of their own; menu lock.
	BMessenger fWindowMessenger;
};
