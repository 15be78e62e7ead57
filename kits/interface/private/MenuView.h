#pragma once

// Kit-internal: draws one open menu in its popup window and tracks the
// pointer and the keys there.
//
// Thread contract: runs in its popup's thread. It reaches the BMenu only
// under the menu lock, and the menu forgets it (and it forgets the menu)
// under that lock, so either may go first. Other levels are reached by
// messages through the shared MenuTracking.

#include <memory>
#include <vector>

#include <Menu.h>
#include <View.h>

namespace BPrivate {

class MenuTracking;

class MenuView : public BView {
public:
	// Opens menu in a new popup whose top left corner is at where (screen),
	// moved to stay on the screen; flipX is where the popup's right edge
	// goes instead when it would leave the screen on the right. The caller
	// must not hold the menu lock.
	static void Open(BMenu* menu, BPoint where, float flipX,
		const std::shared_ptr<MenuTracking>& tracking, bool selectFirst);

	~MenuView() override;

	void AttachedToWindow() override;
	void Draw(BRect updateRect) override;
	void KeyDown(const char* bytes, int32 numBytes) override;
	void MessageReceived(BMessage* message) override;

	// Every pointer event of the popup, and those forwarded to it.
	void Pointer(uint32 what, BPoint screenWhere, bool forwarded);
	// The popup lost its grab or the focus went elsewhere: the whole
	// opening closes.
	void Dismiss();
	// The menu is being deleted (menu lock held).
	void MenuGone() { fMenu = nullptr; }

private:
	MenuView(BRect frame, BMenu* menu, std::vector<BRect> frames,
		std::shared_ptr<MenuTracking> tracking);

	bool _IsCurrent() const;
	int32 _ItemAt(BPoint where) const;
	void _Select(int32 index, bool openSubmenu);
	void _OpenSubmenu(bool selectFirst);
	void _Choose(int32 index);
	void _Step(int32 direction);
	bool _IsSelectable(int32 index) const;

	BMenu* fMenu;
	menu_layout fLayout = B_ITEMS_IN_COLUMN;
	std::vector<BRect> fFrames;
	std::shared_ptr<MenuTracking> fTracking;
	int32 fLevel = -1;
	int32 fSelected = -1;
	bool fSubmenuOpen = false;
};

}	// namespace BPrivate
