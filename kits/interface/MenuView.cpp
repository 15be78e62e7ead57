/*
 * Shows one open menu in a popup window, follows pointer and keys over its items, and opens
 * submenus as further popups. Open measures the menu, places the frame on the screen, registers
 * with the shared MenuTracking and only then shows the window. Pointer and KeyDown first check
 * that this view still holds its level; the selection moves through _Select, and _Choose either
 * invokes an item and ends the tracking or opens a submenu. Menu and items are read under the menu
 * lock, while popups are closed by message through the tracking.
 */
#include "MenuView.h"

#include <algorithm>
#include <cstring>

#include <AppDefs.h>
#include <MenuBar.h>
#include <MenuItem.h>
#include <Message.h>
#include <TypeConstants.h>
#include <Window.h>

#include "MenuLock.h"
#include "MenuTracking.h"
#include "MenuWindow.h"
#include "ScreenFrame.h"

namespace BPrivate {

namespace {

// The popup's frame line.
const float kBorder = 1;

}	// namespace


MenuView::MenuView(BRect frame, BMenu* menu, std::vector<BRect> frames,
	std::shared_ptr<MenuTracking> tracking)
	:
	BView(frame, "_menu_", B_FOLLOW_ALL_SIDES, B_WILL_DRAW),
	fMenu(menu),
	fFrames(std::move(frames)),
	fTracking(std::move(tracking))
{
	SetViewColor(ui_color(B_MENU_BACKGROUND_COLOR));
	MenuLocker lock(MenuLock());
	fLayout = menu->Layout();
	// fOpenView names a single view, so an earlier one gets MenuGone before it is replaced.
	if (menu->fOpenView != nullptr)
		menu->fOpenView->MenuGone();
	menu->fOpenView = this;
	// Open released the lock after measuring, so the item count may differ from the frame count by
	// now; both are checked.
	for (size_t i = 0; i < fFrames.size() && i < menu->fItems.size(); i++)
		menu->fItems[i]->fFrame = fFrames[i];
}


MenuView::~MenuView()
{
	MenuLocker lock(MenuLock());
	// A newer view of the same menu may have taken fOpenView over; its entry must stay.
	if (fMenu != nullptr && fMenu->fOpenView == this)
		fMenu->fOpenView = nullptr;
	fMenu = nullptr;
}


void
MenuView::Open(BMenu* menu, BPoint where, float flipX,
	const std::shared_ptr<MenuTracking>& tracking, bool selectFirst)
{
	std::vector<BRect> frames;
	float width = 0;
	float height = 0;
	{
		MenuLocker lock(MenuLock());
		menu->_ComputeLayout(menu->Layout(), &frames, &width, &height);
	}
	for (BRect& frame : frames)
		frame.OffsetBy(kBorder, kBorder);
	width += 2 * kBorder;
	height += 2 * kBorder;

	BRect screen = ScreenFrame();
	BRect frame(where.x, where.y, where.x + width - 1, where.y + height - 1);
	// Past the right edge, the popup flips to the left of flipX if it fits there, else it is
	// pushed back just enough. On a screen from 0 to 799, a popup 150 wide at x 700 would end at
	// 849; with flipX 600 it moves to 450 and ends at 599.
	if (frame.right > screen.right) {
		if (flipX - width >= screen.left)
			frame.OffsetTo(flipX - width, frame.top);
		else
			frame.OffsetBy(screen.right - frame.right, 0);
	}
	// The smaller of the two upward shifts wins, so a menu taller than the screen keeps its top
	// visible and loses its lower end.
	if (frame.bottom > screen.bottom)
		frame.OffsetBy(0, std::max(screen.top - frame.top, screen.bottom - frame.bottom));
	if (frame.left < screen.left)
		frame.OffsetBy(screen.left - frame.left, 0);

	auto* window = new MenuWindow(frame);
	auto* view = new MenuView(window->Bounds(), menu, std::move(frames), tracking);
	window->SetMenuView(view);
	view->fLevel = tracking->Push(BMessenger(view), BMessenger(window), frame);
	// A negative level means the tracking ended while the popup was being built; the window is
	// then never shown.
	if (view->fLevel < 0) {
		window->Quit();
		return;
	}
	// Selecting before Show lets the popup appear with its first selectable item already
	// highlighted.
	if (selectFirst)
		view->_Step(1);
	window->Show();
}


void
MenuView::AttachedToWindow()
{
	MakeFocus(true);
}


bool
MenuView::_IsCurrent() const
{
	return fTracking->IsOpen(fLevel, BMessenger(this));
}


bool
MenuView::_IsSelectable(int32 index) const
{
	MenuLocker lock(MenuLock());
	BMenuItem* item = fMenu != nullptr ? fMenu->ItemAt(index) : nullptr;
	return item != nullptr && item->IsSelectable();
}


int32
MenuView::_ItemAt(BPoint where) const
{
	for (size_t i = 0; i < fFrames.size(); i++) {
		// Over a separator the answer is -1, the same as over empty space.
		if (fFrames[i].Contains(where))
			return _IsSelectable(static_cast<int32>(i)) ? static_cast<int32>(i) : -1;
	}
	return -1;
}


void
MenuView::Draw(BRect)
{
	MenuLocker lock(MenuLock());
	if (fMenu == nullptr)
		return;
	SetDrawingMode(B_OP_COPY);
	SetHighColor(tint_color(ui_color(B_MENU_BACKGROUND_COLOR), B_DARKEN_3_TINT));
	StrokeRect(Bounds());
	for (size_t i = 0; i < fFrames.size() && i < fMenu->fItems.size(); i++) {
		fMenu->fItems[i]->DrawItem(this, fFrames[i], static_cast<int32>(i) == fSelected,
			fLayout);
	}
}


void
MenuView::_Select(int32 index, bool openSubmenu)
{
	if (index == fSelected) {
		// An item selected by key has no submenu open yet; the pointer reaching it opens one here.
		if (openSubmenu && !fSubmenuOpen)
			_OpenSubmenu(false);
		return;
	}
	fSelected = index;
	Invalidate();
	// Deeper popups belong to the item being left, so they close before another submenu can open.
	fTracking->CloseFrom(fLevel + 1);
	fSubmenuOpen = false;
	if (openSubmenu)
		_OpenSubmenu(false);
}


void
MenuView::_OpenSubmenu(bool selectFirst)
{
	BMenu* submenu = nullptr;
	BRect itemFrame;
	{
		MenuLocker lock(MenuLock());
		BMenuItem* item = fMenu != nullptr ? fMenu->ItemAt(fSelected) : nullptr;
		if (item == nullptr || item->Submenu() == nullptr || !item->IsEnabled())
			return;
		submenu = item->Submenu();
		itemFrame = fFrames[fSelected];
	}
	fTracking->CloseFrom(fLevel + 1);
	BRect frame = Window()->Frame();
	// A column opens its submenu to the right, other layouts below. Subtracting kBorder allows for
	// the submenu's own border: with the window at 100 and the item at 21, the popup starts at 120
	// and its contents at 121, level with the item.
	BPoint where = fLayout == B_ITEMS_IN_COLUMN
		? BPoint(frame.right + 1, frame.top + itemFrame.top - kBorder)
		: BPoint(frame.left + itemFrame.left, frame.bottom + 1);
	fSubmenuOpen = true;
	Open(submenu, where, frame.left, fTracking, selectFirst);
}


void
MenuView::Dismiss()
{
	fTracking->End();
}


void
MenuView::_Choose(int32 index)
{
	{
		MenuLocker lock(MenuLock());
		BMenuItem* item = fMenu != nullptr ? fMenu->ItemAt(index) : nullptr;
		// A separator or a disabled item does nothing and leaves the menus open.
		if (item == nullptr || !item->IsSelectable() || !item->IsEnabled())
			return;
		if (item->Submenu() == nullptr) {
			item->Invoke();
			fTracking->End();
			return;
		}
	}
	_Select(index, false);
	_OpenSubmenu(true);
}


void
MenuView::_Step(int32 direction)
{
	int32 count = static_cast<int32>(fFrames.size());
	if (count == 0)
		return;
	int32 index = fSelected;
	for (int32 tries = 0; tries < count; tries++) {
		// Adding count keeps the remainder from going negative: of 5 items, stepping back from 0
		// gives 4, and stepping on from 4 gives 0. The tries are limited to count, so a menu with
		// nothing selectable ends the loop.
		index = index < 0 ? (direction > 0 ? 0 : count - 1) : (index + direction + count) % count;
		if (_IsSelectable(index)) {
			_Select(index, false);
			return;
		}
	}
}


void
MenuView::Pointer(uint32 what, BPoint screenWhere, bool forwarded)
{
	// Input can still arrive between the closing of this level and the window's handling of its
	// quit request.
	if (!_IsCurrent()) {
		Window()->PostMessage(B_QUIT_REQUESTED);
		return;
	}
	BPoint where = ConvertFromScreen(screenWhere);
	if (Bounds().Contains(where)) {
		int32 index = _ItemAt(where);
		switch (what) {
			case B_MOUSE_MOVED:
			case B_MOUSE_DOWN:
				_Select(index, true);
				break;
			case B_MOUSE_UP:
				// With its submenu open, a release over the item leaves that submenu as it is.
				if (index >= 0 && index == fSelected && !fSubmenuOpen)
					_Choose(index);
				break;
		}
		return;
	}
	// A forwarded event is not passed on again, so two popups cannot keep sending it back and
	// forth.
	if (forwarded)
		return;
	BMessenger target;
	int32 level = fTracking->LevelAt(screenWhere, &target);
	if (level >= 0 && level != fLevel) {
		MenuTracking::Forward(target, what, screenWhere);
		return;
	}
	// Outside all levels a press closes everything. A move clears the highlight, unless an open
	// submenu still hangs from the selected item.
	if (level < 0) {
		if (what == B_MOUSE_DOWN)
			fTracking->End();
		else if (what == B_MOUSE_MOVED && !fSubmenuOpen && fSelected >= 0) {
			fSelected = -1;
			Invalidate();
		}
	}
}


void
MenuView::KeyDown(const char* bytes, int32 numBytes)
{
	if (!_IsCurrent()) {
		Window()->PostMessage(B_QUIT_REQUESTED);
		return;
	}
	if (numBytes != 1)
		return;
	bool column = fLayout == B_ITEMS_IN_COLUMN;
	char next = column ? B_DOWN_ARROW : B_RIGHT_ARROW;
	char previous = column ? B_UP_ARROW : B_LEFT_ARROW;
	char into = column ? B_RIGHT_ARROW : B_DOWN_ARROW;
	char out = column ? B_LEFT_ARROW : B_UP_ARROW;
	char key = bytes[0];
	if (key == next)
		_Step(1);
	else if (key == previous)
		_Step(-1);
	else if (key == into) {
		bool opened = false;
		{
			MenuLocker lock(MenuLock());
			BMenuItem* item = fMenu != nullptr ? fMenu->ItemAt(fSelected) : nullptr;
			opened = item != nullptr && item->Submenu() != nullptr && item->IsEnabled();
		}
		if (opened)
			_OpenSubmenu(true);
		else if (fLevel == 1)
			fTracking->Navigate(1);
	} else if (key == out) {
		// CloseFrom(fLevel) closes this popup too and returns to its parent. The first level has
		// no parent popup, so there the bar moves to another title.
		if (fLevel > 1)
			fTracking->CloseFrom(fLevel);
		else
			fTracking->Navigate(-1);
	} else if (key == B_ENTER || key == B_SPACE) {
		if (fSelected >= 0)
			_Choose(fSelected);
	} else if (key == B_ESCAPE) {
		if (fLevel > 1)
			fTracking->CloseFrom(fLevel);
		else
			fTracking->End();
	}
}


void
MenuView::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case kMsgMenuRedraw:
			Invalidate();
			break;
		case kMsgMenuStructure:
			// The frames were measured at opening and no longer match the items, so the whole
			// tracking ends.
			fTracking->End();
			break;
		case kMsgMenuForward:
		{
			uint32 what = 0;
			BPoint where;
			if (MenuTracking::ReadForward(message, &what, &where))
				Pointer(what, where, true);
			break;
		}
		default:
			BView::MessageReceived(message);
			break;
	}
}

}	// namespace BPrivate
