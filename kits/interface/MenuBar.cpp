/*
 * Runs a menu bar in its window's thread: it lays out the titles, puts the items' shortcuts into
 * the window, and opens and closes the popup menus. Mouse events, whether from the bar's own hooks
 * or forwarded by message, meet in _Pointer, which leads on to _OpenTitle or _EndTracking. The
 * state these share is fTracking: while it is set a menu session is open, and the same session
 * object is handed to each popup opened from here. Popups answer by message, and those that end or
 * navigate a session carry its serial, so that a late one cannot touch a newer session.
 */
#include <MenuBar.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include <AppDefs.h>

#include <MenuItem.h>
#include <Message.h>
#include <TypeConstants.h>
#include <Window.h>

#include "MenuLock.h"
#include "MenuTracking.h"
#include "MenuView.h"

using BPrivate::MenuLock;
using BPrivate::MenuLocker;
using BPrivate::MenuTracking;


BMenuBar::BMenuBar(BRect frame, const char* name, uint32 resizingMode, menu_layout layout,
	bool resizeToFit)
	:
	BMenu(frame, name, resizingMode, B_WILL_DRAW | B_FRAME_EVENTS, layout),
	fResizeToFit(resizeToFit)
{
}


BMenuBar::~BMenuBar()
{
	if (fTracking != nullptr)
		fTracking->End();
}


void
BMenuBar::AttachedToWindow()
{
	{
		// Items in other threads may read this messenger when they are chosen, so it changes under
		// the menu lock. The lock is let go before the window and layout calls below.
		MenuLocker lock(MenuLock());
		fWindowMessenger = BMessenger(Window());
	}
	if (Window()->KeyMenuBar() == nullptr)
		Window()->SetKeyMenuBar(this);
	if (fResizeToFit) {
		float width = 0;
		float height = 0;
		GetPreferredSize(&width, &height);
		// A row reaches from its own left edge to the parent's right edge: in a parent 400 wide, a
		// bar at left 10 becomes 390 wide. Other layouts, and a bar without a parent view, keep
		// the preferred width.
		if (Layout() == B_ITEMS_IN_ROW && Parent() != nullptr)
			width = Parent()->Bounds().Width() - Frame().left;
		ResizeTo(width, height);
	}
	_Relayout();
	for (int32 i = 0; BMenuItem* item = ItemAt(i); i++)
		_RegisterShortcuts(item);
}


void
BMenuBar::DetachedFromWindow()
{
	// The session ends first, while the bar still has its window; the calls below need Window()
	// too.
	_EndTracking();
	if (Window()->KeyMenuBar() == this)
		Window()->SetKeyMenuBar(nullptr);
	for (const auto& [key, modifiers] : fShortcuts)
		Window()->RemoveShortcut(key, modifiers);
	// _RegisterShortcuts skips pairs listed here, so a list left full would keep the shortcuts
	// from being added again when the bar joins another window.
	fShortcuts.clear();
	MenuLocker lock(MenuLock());
	fWindowMessenger = BMessenger();
}


void
BMenuBar::FrameResized(float, float)
{
	_Relayout();
}


void
BMenuBar::_Relayout()
{
	_LayoutInView();
	Invalidate();
}


// #pragma mark - shortcuts


void
BMenuBar::_RegisterShortcuts(BMenuItem* item)
{
	if (Window() == nullptr || item == nullptr)
		return;
	uint32 modifiers = 0;
	char shortcut = item->Shortcut(&modifiers);
	if (shortcut != 0) {
		// Letters are folded to lower case, so 'S' and 's' give the same key; _HandleShortcut
		// folds the same way. The cast matters because tolower is undefined for negative char
		// values.
		uint32 key = static_cast<uint32>(std::tolower(static_cast<unsigned char>(shortcut)));
		std::pair<uint32, uint32> entry(key, modifiers);
		// Two items with the same keys share one window shortcut. The message names the keys and
		// not the item, so the item is looked up when the keys are pressed, and items may change
		// in between.
		if (std::find(fShortcuts.begin(), fShortcuts.end(), entry) == fShortcuts.end()) {
			auto* message = new BMessage(BPrivate::kMsgMenuShortcut);
			message->AddInt32("key", static_cast<int32>(key));
			message->AddInt32("modifiers", static_cast<int32>(modifiers));
			Window()->AddShortcut(key, modifiers, message, this);
			fShortcuts.push_back(entry);
		}
	}
	// Submenus are walked to the bottom, so calling this for one title covers the whole tree under
	// it.
	if (BMenu* submenu = item->Submenu()) {
		for (int32 i = 0; BMenuItem* child = submenu->ItemAt(i); i++)
			_RegisterShortcuts(child);
	}
}


void
BMenuBar::_HandleShortcut(uint32 key, uint32 modifiers)
{
	BMenuItem* found = nullptr;
	{
		MenuLocker lock(MenuLock());
		// The search goes level by level, with menus as its queue. If a nested submenu of the
		// first title and the menu of the second title both hold the same keys, the second title's
		// item is found, being one level higher.
		std::vector<BMenu*> menus{this};
		while (!menus.empty() && found == nullptr) {
			BMenu* menu = menus.front();
			menus.erase(menus.begin());
			for (BMenuItem* item : menu->fItems) {
				uint32 itemModifiers = 0;
				char shortcut = item->Shortcut(&itemModifiers);
				if (shortcut != 0 && itemModifiers == modifiers
					&& static_cast<uint32>(std::tolower(static_cast<unsigned char>(shortcut)))
						== key) {
					found = item;
					break;
				}
				if (item->Submenu() != nullptr)
					menus.push_back(item->Submenu());
			}
		}
	}
	// A disabled item, or one in a disabled menu, refuses.
	if (found != nullptr)
		found->Invoke();
}


// #pragma mark - tracking


void
BMenuBar::StartMenuBar(int32 menuIndex, bool, bool showMenu, BRect*)
{
	// A second call closes the open menu, so the same key or click works as a toggle.
	if (fTracking != nullptr) {
		_EndTracking();
		return;
	}
	BMenuItem* item = ItemAt(menuIndex);
	if (item == nullptr || item->Submenu() == nullptr || !item->IsEnabled()) {
		// The title asked for cannot open, so the first one that can takes its place. With title 0
		// disabled, 1 a plain item and 2 an enabled menu, a call for 0 opens 2. If none qualifies
		// the index stays -1 and nothing opens.
		menuIndex = -1;
		for (int32 i = 0; (item = ItemAt(i)) != nullptr; i++) {
			if (item->Submenu() != nullptr && item->IsEnabled()) {
				menuIndex = i;
				break;
			}
		}
	}
	if (menuIndex >= 0)
		_OpenTitle(menuIndex, showMenu);
}


bool
BMenuBar::_ForwardKey(BMessage* message)
{
	// The local reference keeps the session alive for the length of this call.
	std::shared_ptr<BPrivate::MenuTracking> tracking = fTracking;
	if (tracking == nullptr)
		return false;
	BMessenger menu = tracking->DeepestWindow();
	return menu.IsValid() && menu.SendMessage(message) == B_OK;
}


void
BMenuBar::_OpenTitle(int32 index, bool fromKeyboard)
{
	BMenuItem* item = ItemAt(index);
	if (item == nullptr)
		return;
	BMenu* submenu = item->Submenu();
	bool enabled = item->IsEnabled();
	BRect frame = item->Frame();
	if (submenu == nullptr) {
		// A plain item in the bar is chosen at once.
		_EndTracking();
		if (enabled)
			item->Invoke();
		return;
	}
	// A disabled menu does not open, and a menu already open stays.
	if (!enabled)
		return;
	// Moving to another title keeps the session and its serial; a new session is made just when
	// none is open.
	if (fTracking != nullptr)
		fTracking->CloseFrom(1);
	else {
		fTracking = std::make_shared<MenuTracking>(BMessenger(this),
			ConvertToScreen(Bounds()));
	}
	_SetHighlighted(index);
	// The popup starts one unit below the bar, and flipX lies one unit past the title's right
	// edge. For a title spanning 10 to 60 in a bar with bottom 20 and its corner at screen (100,
	// 100), that is (110, 121) and 161.
	BPoint where = ConvertToScreen(BPoint(frame.left, Bounds().bottom + 1));
	float flipX = ConvertToScreen(frame.RightTop()).x + 1;
	BPrivate::MenuView::Open(submenu, where, flipX, fTracking, fromKeyboard);
}


void
BMenuBar::_EndTracking()
{
	if (fTracking != nullptr) {
		fTracking->End();
		// With the reference dropped, a kMsgMenuEnded still on its way from this session is
		// ignored in MessageReceived.
		fTracking.reset();
	}
	_SetHighlighted(-1);
}


void
BMenuBar::_Navigate(int32 direction)
{
	int32 count = CountItems();
	int32 start = _Highlighted();
	for (int32 step = 1; step <= count; step++) {
		// In C++ the remainder of a negative number is negative, hence the added count. With 3
		// titles, start 0 and direction -1, the first step gives (-1 + 3) % 3 = 2. The last step
		// comes back to the starting title, and an empty bar never enters the loop.
		int32 index = ((start + direction * step) % count + count) % count;
		BMenuItem* item = ItemAt(index);
		if (item != nullptr && item->Submenu() != nullptr && item->IsEnabled()) {
			_OpenTitle(index, true);
			return;
		}
	}
}


void
BMenuBar::_Pointer(uint32 what, BPoint screenWhere, bool forwarded)
{
	BPoint where = ConvertFromScreen(screenWhere);
	if (Bounds().Contains(where)) {
		int32 index = _ItemIndexAt(where);
		if (what == B_MOUSE_DOWN) {
			// A press on the title that is already open, or on a gap between titles, closes the
			// menu.
			if (index < 0 || (fTracking != nullptr && index == _Highlighted()))
				_EndTracking();
			else
				_OpenTitle(index, false);
		} else if (what == B_MOUSE_MOVED) {
			// Hovering switches titles while a session is open but does not start one. A release
			// over the bar falls through without effect, so a clicked menu stays open.
			if (fTracking != nullptr && index >= 0 && index != _Highlighted())
				_OpenTitle(index, false);
		}
		return;
	}
	// An event that a popup forwarded is not sent back, or the two could pass it to each other
	// without end.
	if (forwarded || fTracking == nullptr)
		return;
	// Without a pointer grab the bar keeps the pointer while the button is
	// held: pass what falls on an open menu on to it.
	BMessenger target;
	int32 level = fTracking->LevelAt(screenWhere, &target);
	if (level > 0)
		MenuTracking::Forward(target, what, screenWhere);
	else if (what == B_MOUSE_DOWN)
		_EndTracking();
}


void
BMenuBar::MouseDown(BPoint where)
{
	// Asks for the moves and the release even when the pointer leaves the bar, which dragging from
	// a title into its menu depends on.
	SetMouseEventMask(B_POINTER_EVENTS);
	_Pointer(B_MOUSE_DOWN, ConvertToScreen(where), false);
}


void
BMenuBar::MouseUp(BPoint where)
{
	if (fTracking != nullptr)
		_Pointer(B_MOUSE_UP, ConvertToScreen(where), false);
}


void
BMenuBar::MouseMoved(BPoint where, uint32, const BMessage*)
{
	if (fTracking != nullptr)
		_Pointer(B_MOUSE_MOVED, ConvertToScreen(where), false);
}


void
BMenuBar::WindowActivated(bool active)
{
	// The user went to another window: a menu left open would take the
	// next click or Esc meant for it.
	if (!active)
		_EndTracking();
	BMenu::WindowActivated(active);
}


void
BMenuBar::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case BPrivate::kMsgMenuRedraw:
			Invalidate();
			break;
		case BPrivate::kMsgMenuShortcut:
			_HandleShortcut(static_cast<uint32>(message->GetInt32("key", 0)),
				static_cast<uint32>(message->GetInt32("modifiers", 0)));
			break;
		case BPrivate::kMsgMenuEnded:
			// The message may arrive after this session was closed and another opened; the serial
			// tells them apart. End is not called here, since the session has already ended.
			if (fTracking != nullptr && message->GetInt32("serial", 0) == fTracking->Serial()) {
				fTracking.reset();
				_SetHighlighted(-1);
			}
			break;
		case BPrivate::kMsgMenuNavigate:
			if (fTracking != nullptr && message->GetInt32("serial", 0) == fTracking->Serial())
				_Navigate(message->GetInt32("direction", 1));
			break;
		case BPrivate::kMsgMenuForward:
		{
			uint32 what = 0;
			BPoint where;
			if (BPrivate::MenuTracking::ReadForward(message, &what, &where))
				_Pointer(what, where, true);
			break;
		}
		default:
			BMenu::MessageReceived(message);
			break;
	}
}
