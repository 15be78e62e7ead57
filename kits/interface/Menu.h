#pragma once

// A menu: a list of items, some of which open submenus. A menu is shown
// either as a menu bar (BMenuBar, a view in a window) or, when opened, in
// a popup window of its own.
//
// Ownership: a menu owns its items and deletes them with itself; an item
// owns its submenu. RemoveItem hands the item back to the caller.
//
// Threads: a menu's state is guarded by a process-wide menu lock, so any
// thread may read it and enable, disable, mark or unmark items and menus
// (the change is drawn by the thread of the window that shows it). Adding
// and removing items of a menu bar that is in a window needs that window
// locked, as for any view.
//
// Enabled state: a disabled menu disables its items and its submenus, all
// the way down: BMenuItem::IsEnabled and BMenu::IsEnabled answer for the
// whole chain. A radio-mode menu keeps at most one item marked; choosing
// an item of it marks that item.

#include <vector>

#include <Messenger.h>
#include <View.h>

class BMenuBar;
class BMenuItem;

namespace BPrivate {
class MenuView;
}

enum menu_layout {
	B_ITEMS_IN_ROW = 0,
	B_ITEMS_IN_COLUMN,
	B_ITEMS_IN_MATRIX
};

class BMenu : public BView {
public:
	explicit BMenu(const char* name, menu_layout layout = B_ITEMS_IN_COLUMN);
	~BMenu() override;

	void AttachedToWindow() override;
	void Draw(BRect updateRect) override;
	void GetPreferredSize(float* width, float* height) override;

	// False for nullptr, an item that is in a menu already, or an index
	// outside 0..CountItems().
	bool AddItem(BMenuItem* item);
	bool AddItem(BMenuItem* item, int32 index);
	// Adds an item that opens submenu, labelled with the submenu's name.
	bool AddItem(BMenu* submenu);
	bool AddItem(BMenu* submenu, int32 index);
	bool AddSeparatorItem();
	bool RemoveItem(BMenuItem* item);
	BMenuItem* RemoveItem(int32 index);
	bool RemoveItems(int32 index, int32 count, bool deleteItems = false);

	BMenuItem* ItemAt(int32 index) const;
	BMenu* SubmenuAt(int32 index) const;
	int32 CountItems() const;
	int32 IndexOf(const BMenuItem* item) const;
	int32 IndexOf(const BMenu* submenu) const;
	// Depth first, through the submenus.
	BMenuItem* FindItem(uint32 command) const;
	BMenuItem* FindItem(const char* label) const;
	virtual status_t SetTargetForItems(BHandler* target);
	virtual status_t SetTargetForItems(BMessenger messenger);

	virtual void SetEnabled(bool enabled);
	bool IsEnabled() const;
	virtual void SetRadioMode(bool on);
	bool IsRadioMode() const;
	BMenuItem* FindMarked() const;
	int32 FindMarkedIndex() const;

	BMenu* Supermenu() const;
	BMenuItem* Superitem() const;
	menu_layout Layout() const { return fLayout; }

protected:
	BMenu(BRect frame, const char* name, uint32 resizingMode, uint32 flags,
		menu_layout layout);

	// The bar that holds this menu, directly or through supermenus.
	BMenuBar* _RootBar() const;
	// The item under point in this view, or -1; for a menu drawn as a view.
	int32 _ItemIndexAt(BPoint point) const;
	void _SetHighlighted(int32 index);
	int32 _Highlighted() const { return fHighlighted; }
	// Lays the items out in this view's bounds (the menu lock held).
	void _LayoutInView();

private:
	friend class BMenuItem;
	friend class BMenuBar;
	friend class BPrivate::MenuView;

	// Frames for every item of the menu in the given layout, from the top
	// left corner; the menu lock is held.
	void _ComputeLayout(menu_layout layout, std::vector<BRect>* frames, float* width,
		float* height) const;
	// The state of item (or of the menu itself) changed: have it drawn.
	void _RequestRedraw();
	// Items came or went.
	void _StructureChanged(BMenuItem* added);
	BMessenger _DefaultTarget() const;

	std::vector<BMenuItem*> fItems;
	menu_layout fLayout;
	bool fEnabled = true;
	bool fRadioMode = false;
	BMenu* fSuper = nullptr;
	BMenuItem* fSuperitem = nullptr;
	int32 fHighlighted = -1;
	BPrivate::MenuView* fOpenView = nullptr;
};
