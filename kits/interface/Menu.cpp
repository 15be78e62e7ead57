/*
 * Holds a tree of menu items, lays them out and draws them. The tree is guarded by MenuLock(),
 * which methods take again while already holding it, so it has to nest. A menu can show as a view
 * itself and through fOpenView, a separate view that is told of changes by messages posted to its
 * looper. Items are added and removed under the lock, then _StructureChanged passes the news on.
 * Layout in the view stores each item's fFrame, which drawing and hit testing read.
 */
#include <Menu.h>

#include <algorithm>
#include <cstring>

#include <AppDefs.h>
#include <Looper.h>
#include <MenuBar.h>
#include <MenuItem.h>
#include <Message.h>
#include <SeparatorItem.h>

#include "MenuLock.h"
#include "MenuTracking.h"
#include "MenuView.h"

using BPrivate::MenuLock;
using BPrivate::MenuLocker;


BMenu::BMenu(const char* name, menu_layout layout)
	:
	BMenu(BRect(0, 0, 10, 10), name, B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW, layout)
{
}


// A matrix layout falls back to a column.
BMenu::BMenu(BRect frame, const char* name, uint32 resizingMode, uint32 flags,
	menu_layout layout)
	:
	BView(frame, name, resizingMode, flags),
	fLayout(layout == B_ITEMS_IN_MATRIX ? B_ITEMS_IN_COLUMN : layout)
{
	SetViewColor(ui_color(B_MENU_BACKGROUND_COLOR));
	SetLowColor(ViewColor());
}


BMenu::~BMenu()
{
	// The quit request is only posted, so the open view may outlive this menu and has to be told
	// first.
	MenuLocker lock(MenuLock());
	if (fOpenView != nullptr) {
		fOpenView->MenuGone();
		if (BLooper* looper = fOpenView->Looper())
			looper->PostMessage(B_QUIT_REQUESTED);
		fOpenView = nullptr;
	}
	// The menu owns its items; each is detached first, so that its destructor finds no menu.
	for (BMenuItem* item : fItems) {
		item->fMenu = nullptr;
		delete item;
	}
	fItems.clear();
}


// #pragma mark - items


bool
BMenu::AddItem(BMenuItem* item)
{
	return AddItem(item, CountItems());
}


// Fails for an item that is already in a menu. The block holding the lock ends before
// _StructureChanged, which may go on to work on the window.
bool
BMenu::AddItem(BMenuItem* item, int32 index)
{
	{
		MenuLocker lock(MenuLock());
		if (item == nullptr || item->fMenu != nullptr || index < 0
			|| index > static_cast<int32>(fItems.size()))
			return false;
		fItems.insert(fItems.begin() + index, item);
		item->fMenu = this;
		if (item->fSubmenu != nullptr) {
			item->fSubmenu->fSuper = this;
			item->fSubmenu->fSuperitem = item;
		}
	}
	_StructureChanged(item);
	return true;
}


bool
BMenu::AddItem(BMenu* submenu)
{
	return AddItem(submenu, CountItems());
}


bool
BMenu::AddItem(BMenu* submenu, int32 index)
{
	if (submenu == nullptr)
		return false;
	auto* item = new BMenuItem(submenu);
	if (AddItem(item, index))
		return true;
	// The caller keeps the submenu it could not add.
	item->fSubmenu = nullptr;
	// Otherwise the submenu would point at the item deleted next.
	submenu->fSuperitem = nullptr;
	delete item;
	return false;
}


bool
BMenu::AddSeparatorItem()
{
	return AddItem(new BSeparatorItem);
}


bool
BMenu::RemoveItem(BMenuItem* item)
{
	return RemoveItem(IndexOf(item)) != nullptr;
}


// The item passes to the caller. Its submenu loses fSuper but keeps fSuperitem, since it still
// hangs on the item.
BMenuItem*
BMenu::RemoveItem(int32 index)
{
	BMenuItem* item;
	{
		MenuLocker lock(MenuLock());
		if (index < 0 || index >= static_cast<int32>(fItems.size()))
			return nullptr;
		item = fItems[index];
		fItems.erase(fItems.begin() + index);
		item->fMenu = nullptr;
		if (item->fSubmenu != nullptr)
			item->fSubmenu->fSuper = nullptr;
		// Items after index have shifted, so a highlight from there on is dropped; one before it
		// stays right.
		if (fHighlighted >= index)
			fHighlighted = -1;
	}
	_StructureChanged(nullptr);
	return item;
}


// With deleteItems false the items are only taken out, and deleting them is left to the caller.
bool
BMenu::RemoveItems(int32 index, int32 count, bool deleteItems)
{
	if (index < 0 || count < 0 || index + count > CountItems())
		return false;
	for (int32 i = 0; i < count; i++) {
		BMenuItem* item = RemoveItem(index);
		if (deleteItems)
			delete item;
	}
	return true;
}


BMenuItem*
BMenu::ItemAt(int32 index) const
{
	MenuLocker lock(MenuLock());
	if (index < 0 || index >= static_cast<int32>(fItems.size()))
		return nullptr;
	return fItems[index];
}


BMenu*
BMenu::SubmenuAt(int32 index) const
{
	BMenuItem* item = ItemAt(index);
	return item != nullptr ? item->Submenu() : nullptr;
}


int32
BMenu::CountItems() const
{
	MenuLocker lock(MenuLock());
	return static_cast<int32>(fItems.size());
}


int32
BMenu::IndexOf(const BMenuItem* item) const
{
	MenuLocker lock(MenuLock());
	auto found = std::find(fItems.begin(), fItems.end(), item);
	return found != fItems.end() ? static_cast<int32>(found - fItems.begin()) : -1;
}


int32
BMenu::IndexOf(const BMenu* submenu) const
{
	MenuLocker lock(MenuLock());
	for (size_t i = 0; i < fItems.size(); i++) {
		if (submenu != nullptr && fItems[i]->fSubmenu == submenu)
			return static_cast<int32>(i);
	}
	return -1;
}


// Searches depth first: an item, then all of its submenu, then the next item; the first match
// wins.
BMenuItem*
BMenu::FindItem(uint32 command) const
{
	MenuLocker lock(MenuLock());
	for (BMenuItem* item : fItems) {
		if (item->Message() != nullptr && item->Message()->what == command)
			return item;
		if (item->fSubmenu != nullptr) {
			if (BMenuItem* found = item->fSubmenu->FindItem(command))
				return found;
		}
	}
	return nullptr;
}


BMenuItem*
BMenu::FindItem(const char* label) const
{
	if (label == nullptr)
		return nullptr;
	MenuLocker lock(MenuLock());
	for (BMenuItem* item : fItems) {
		if (std::strcmp(item->fLabel.String(), label) == 0)
			return item;
		if (item->fSubmenu != nullptr) {
			if (BMenuItem* found = item->fSubmenu->FindItem(label))
				return found;
		}
	}
	return nullptr;
}


// Tries every item even after a failure and returns the first error. The loop does not descend
// into submenus.
status_t
BMenu::SetTargetForItems(BHandler* target)
{
	MenuLocker lock(MenuLock());
	status_t result = B_OK;
	for (BMenuItem* item : fItems) {
		status_t status = item->SetTarget(target);
		if (result == B_OK)
			result = status;
	}
	return result;
}


status_t
BMenu::SetTargetForItems(BMessenger messenger)
{
	MenuLocker lock(MenuLock());
	for (BMenuItem* item : fItems)
		item->SetTarget(messenger);
	return B_OK;
}


// #pragma mark - state


void
BMenu::SetEnabled(bool enabled)
{
	MenuLocker lock(MenuLock());
	if (enabled == fEnabled)
		return;
	fEnabled = enabled;
	// The superitem shows the state, and so does every open menu below.
	if (fSuper != nullptr)
		fSuper->_RequestRedraw();
	// A menu counts as enabled only if those above it are, so the change can show in the whole
	// tree below, walked here with a stack instead of recursion.
	std::vector<BMenu*> below{this};
	while (!below.empty()) {
		BMenu* menu = below.back();
		below.pop_back();
		menu->_RequestRedraw();
		for (BMenuItem* item : menu->fItems) {
			if (item->fSubmenu != nullptr)
				below.push_back(item->fSubmenu);
		}
	}
}


bool
BMenu::IsEnabled() const
{
	MenuLocker lock(MenuLock());
	return fEnabled && (fSuper == nullptr || fSuper->IsEnabled());
}


void
BMenu::SetRadioMode(bool on)
{
	MenuLocker lock(MenuLock());
	fRadioMode = on;
}


bool
BMenu::IsRadioMode() const
{
	MenuLocker lock(MenuLock());
	return fRadioMode;
}


BMenuItem*
BMenu::FindMarked() const
{
	MenuLocker lock(MenuLock());
	for (BMenuItem* item : fItems) {
		if (item->IsMarked())
			return item;
	}
	return nullptr;
}


// With no marked item IndexOf looks for nullptr, which AddItem never lets in, so the result is -1.
int32
BMenu::FindMarkedIndex() const
{
	return IndexOf(FindMarked());
}


BMenu*
BMenu::Supermenu() const
{
	MenuLocker lock(MenuLock());
	return fSuper;
}


BMenuItem*
BMenu::Superitem() const
{
	MenuLocker lock(MenuLock());
	return fSuperitem;
}


// Climbs to the topmost menu; the result is nullptr when that is not a BMenuBar.
BMenuBar*
BMenu::_RootBar() const
{
	MenuLocker lock(MenuLock());
	const BMenu* menu = this;
	while (menu->fSuper != nullptr)
		menu = menu->fSuper;
	return dynamic_cast<BMenuBar*>(const_cast<BMenu*>(menu));
}


BMessenger
BMenu::_DefaultTarget() const
{
	MenuLocker lock(MenuLock());
	BMenuBar* bar = _RootBar();
	return bar != nullptr ? bar->fWindowMessenger : BMessenger();
}


// The open view is reached by message only. The menu's own view is invalidated directly when its
// looper is locked; otherwise a message is posted, so callers need not lock the window.
void
BMenu::_RequestRedraw()
{
	MenuLocker lock(MenuLock());
	if (fOpenView != nullptr) {
		if (BLooper* looper = fOpenView->Looper())
			looper->PostMessage(BPrivate::kMsgMenuRedraw, fOpenView);
	}
	if (BLooper* looper = Looper()) {
		if (looper->IsLocked())
			Invalidate();
		else
			looper->PostMessage(BPrivate::kMsgMenuRedraw, this);
	}
}


// Takes the new item, or nullptr after a removal. Shortcuts are registered only for an added item,
// and only while the root bar is in a window.
void
BMenu::_StructureChanged(BMenuItem* added)
{
	BMenuBar* bar = nullptr;
	{
		MenuLocker lock(MenuLock());
		if (fOpenView != nullptr) {
			if (BLooper* looper = fOpenView->Looper())
				looper->PostMessage(BPrivate::kMsgMenuStructure, fOpenView);
		}
		bar = _RootBar();
	}
	// A bar in a window is changed with its window locked.
	if (Window() != nullptr) {
		_LayoutInView();
		Invalidate();
	}
	if (added != nullptr && bar != nullptr && bar->Window() != nullptr)
		bar->_RegisterShortcuts(added);
}


// #pragma mark - layout and drawing


void
BMenu::_ComputeLayout(menu_layout layout, std::vector<BRect>* frames, float* width,
	float* height) const
{
	// The caller holds MenuLock(), as fItems is read here without taking it. Items are placed
	// along one axis while across collects the largest size on the other. In a column, items of 60
	// x 18 and 90 x 18 get tops 0 and 18, both end at right edge 89, and the result is 90 x 36.
	frames->clear();
	float x = 0;
	float y = 0;
	float across = 0;
	for (BMenuItem* item : fItems) {
		float itemWidth = 0;
		float itemHeight = 0;
		item->GetContentSize(layout, &itemWidth, &itemHeight);
		if (layout == B_ITEMS_IN_ROW) {
			frames->push_back(BRect(x, 0, x + itemWidth - 1, itemHeight - 1));
			x += itemWidth;
			across = std::max(across, itemHeight);
		} else {
			frames->push_back(BRect(0, y, itemWidth - 1, y + itemHeight - 1));
			y += itemHeight;
			across = std::max(across, itemWidth);
		}
	}
	if (fItems.empty()) {
		// An empty menu still has a size to be seen and clicked.
		BMenuItem probe("", nullptr);
		probe.GetContentSize(layout, width, height);
		return;
	}
	// Items of a row share its height, items of a column its width.
	for (BRect& frame : *frames) {
		if (layout == B_ITEMS_IN_ROW)
			frame.bottom = across - 1;
		else
			frame.right = across - 1;
	}
	*width = layout == B_ITEMS_IN_ROW ? x : across;
	*height = layout == B_ITEMS_IN_ROW ? across : y;
}


// Must run before Draw or _ItemIndexAt can use fFrame. Frames are moved to the origin of the
// bounds and stretched to the view's far edge, so the items of a column fill a view wider than
// they need.
void
BMenu::_LayoutInView()
{
	MenuLocker lock(MenuLock());
	std::vector<BRect> frames;
	float width = 0;
	float height = 0;
	_ComputeLayout(fLayout, &frames, &width, &height);
	BRect bounds = Bounds();
	for (size_t i = 0; i < fItems.size(); i++) {
		BRect frame = frames[i].OffsetByCopy(bounds.left, bounds.top);
		if (fLayout == B_ITEMS_IN_ROW)
			frame.bottom = bounds.bottom;
		else
			frame.right = bounds.right;
		fItems[i]->fFrame = frame;
	}
}


void
BMenu::AttachedToWindow()
{
	_LayoutInView();
}


void
BMenu::GetPreferredSize(float* width, float* height)
{
	MenuLocker lock(MenuLock());
	std::vector<BRect> frames;
	float w = 0;
	float h = 0;
	_ComputeLayout(fLayout, &frames, &w, &h);
	// The layout counts units, while a view's extent is right minus left: 90 units give 89.
	if (width != nullptr)
		*width = w - 1;
	if (height != nullptr)
		*height = h - 1;
}


void
BMenu::Draw(BRect updateRect)
{
	MenuLocker lock(MenuLock());
	for (size_t i = 0; i < fItems.size(); i++) {
		BMenuItem* item = fItems[i];
		// Without a highlight fHighlighted is -1 and matches no item.
		if (item->fFrame.Intersects(updateRect))
			item->DrawItem(this, item->fFrame, static_cast<int32>(i) == fHighlighted, fLayout);
	}
}


// The first frame holding point decides: an item that cannot be selected gives -1, just like empty
// space.
int32
BMenu::_ItemIndexAt(BPoint point) const
{
	MenuLocker lock(MenuLock());
	for (size_t i = 0; i < fItems.size(); i++) {
		if (fItems[i]->fFrame.Contains(point))
			return fItems[i]->IsSelectable() ? static_cast<int32>(i) : -1;
	}
	return -1;
}


// Both frames are fetched under the lock and invalidated after it. For -1, ItemAt returns nullptr
// and the rectangle stays invalid, so that half is skipped.
void
BMenu::_SetHighlighted(int32 index)
{
	BRect old;
	BRect now;
	{
		MenuLocker lock(MenuLock());
		if (index == fHighlighted)
			return;
		if (BMenuItem* item = ItemAt(fHighlighted))
			old = item->fFrame;
		fHighlighted = index;
		if (BMenuItem* item = ItemAt(fHighlighted))
			now = item->fFrame;
	}
	if (old.IsValid())
		Invalidate(old);
	if (now.IsValid())
		Invalidate(now);
}
