/*
 * Routes the window's input messages to its views. _HandleInput splits them by kind: a key press
 * passes through the shortcuts, the key menu bar and the default button before it reaches the
 * focus view, while a mouse event is hit-tested and _MouseTarget or _RouteMouseMoved picks who
 * hears it. The choice rests on fFocus, fMouseDownView, fMouseGrabView and fLastMouseView, which
 * hold from one event to the next. The shortcut table is kept in one normalized form, so lookups
 * can compare for equality.
 */
#include <Window.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include <AppDefs.h>
#include <Application.h>
#include <Button.h>
#include <Message.h>
#include <MenuBar.h>
#include <MessageQueue.h>
#include <View.h>

#include "MenuKey.h"

namespace {

// A field that is missing or has another size leaves the point as its constructor made it; the
// caller is not told.
BPoint
FindPoint(const BMessage* message, const char* name)
{
	const void* data = nullptr;
	ssize_t size = 0;
	BPoint point;
	if (message->FindData(name, B_POINT_TYPE, &data, &size) == B_OK
		&& size == sizeof(BPoint))
		std::memcpy(&point, data, sizeof(point));
	return point;
}


// Walks parents before their children and siblings in order, so the front of the list is the
// outermost, earliest listener. A hidden view cuts off its whole subtree.
void
CollectPointerListeners(BView* view, std::vector<BView*>& listeners)
{
	if (view->IsHidden())
		return;
	if (view->EventMask() & B_POINTER_EVENTS)
		listeners.push_back(view);
	for (int32 i = 0; BView* child = view->ChildAt(i); i++)
		CollectPointerListeners(child, listeners);
}


BView*
FirstPointerListener(BView* top)
{
	std::vector<BView*> listeners;
	CollectPointerListeners(top, listeners);
	return listeners.empty() ? nullptr : listeners.front();
}


// Shortcuts are kept by lower-case key and always with the command key.
void
NormalizeShortcut(uint32& key, uint32& modifiers)
{
	// Keys from 0x80 up are kept as they are. With the step below, 'S' with shift becomes 's' with
	// shift and command, and other modifier bits are dropped.
	if (key < 0x80)
		key = static_cast<uint32>(std::tolower(static_cast<int>(key)));
	modifiers = (modifiers | B_COMMAND_KEY)
		& (B_SHIFT_KEY | B_COMMAND_KEY | B_OPTION_KEY | B_CONTROL_KEY);
}

}	// namespace


status_t
BWindow::_PostEvent(std::unique_ptr<BMessage> message)
{
	return _PostOwned(std::move(message));
}


void
BWindow::_HandleInput(BMessage* message)
{
	switch (message->what) {
		case B_KEY_DOWN:
			_HandleKeyDown(message);
			break;
		case B_KEY_UP:
			// Releases skip the shortcut, menu and default button steps, so the focus view can get
			// a KeyUp whose KeyDown went elsewhere.
			if (fFocus != nullptr) {
				const char* bytes = message->GetString("bytes", "");
				fFocus->KeyUp(bytes, static_cast<int32>(std::strlen(bytes)));
			}
			break;
		default:
			_HandleMouse(message);
			break;
	}
}


void
BWindow::_HandleMouse(BMessage* message)
{
	BPoint where = FindPoint(message, "where");
	BView* under = fTopView->_ViewAt(where);
	// The top view only holds the others, so a hit on it counts as a hit on no view.
	if (under == fTopView)
		under = nullptr;

	switch (message->what) {
		case B_MOUSE_DOWN:
		{
			BView* target = _MouseTarget(B_MOUSE_DOWN, under);
			fMouseDownView = target;
			if (target != nullptr)
				target->MouseDown(target->_FromWindow(where));
			break;
		}
		case B_MOUSE_UP:
		{
			BView* target = _MouseTarget(B_MOUSE_UP, under);
			// Cleared after the target is chosen, which reads both fields, and before the hook
			// runs, so that a grab begun in MouseUp is not wiped.
			fMouseDownView = nullptr;
			fMouseGrabView = nullptr;
			if (target != nullptr)
				target->MouseUp(target->_FromWindow(where));
			break;
		}
		case B_MOUSE_MOVED:
			// Only the newest of several queued moves matters.
			if (MessageQueue() != nullptr && MessageQueue()->FindMessage(B_MOUSE_MOVED) != nullptr)
				break;
			// Leaving the window counts as being over no view, which makes the last view hear
			// B_EXITED_VIEW.
			_RouteMouseMoved(where, message->GetBool("be:window_exited", false) ? nullptr : under);
			break;
		case B_MOUSE_WHEEL_CHANGED:
			if (BView* target = _MouseTarget(B_MOUSE_WHEEL_CHANGED, under))
				target->MessageReceived(message);
			break;
	}
}


BView*
BWindow::_MouseTarget(uint32 what, BView* under) const
{
	// The wheel turns what is under the pointer, grab or not.
	if (what == B_MOUSE_WHEEL_CHANGED)
		return under;
	// A grab outranks the pressed view, even for the release.
	if (fMouseGrabView != nullptr)
		return fMouseGrabView;
	// A release goes where the press went, wherever the pointer is now.
	if (what == B_MOUSE_UP && fMouseDownView != nullptr)
		return fMouseDownView;
	if (under != nullptr)
		return under;
	// Outside every view (a popup's grab brings clicks from anywhere): the
	// first view that asked for all pointer events.
	return FirstPointerListener(fTopView);
}


void
BWindow::_RouteMouseMoved(BPoint where, BView* under)
{
	BView* grab = fMouseGrabView;
	// The grabbing view hears each move once, here, as inside or outside; the steps below pass it
	// over.
	if (grab != nullptr) {
		BPoint local = grab->_FromWindow(where);
		grab->MouseMoved(local,
			grab->Bounds().Contains(local) ? B_INSIDE_VIEW : B_OUTSIDE_VIEW, nullptr);
	}
	if (under != fLastMouseView) {
		BView* old = fLastMouseView;
		// Moving from view A to view B, A hears the exit and then B the entry; the next move
		// within B is B_INSIDE_VIEW. The field is set before the hooks run, and checked again
		// before the entry because the exit hook may have changed it.
		fLastMouseView = under;
		if (old != nullptr && old != grab)
			old->MouseMoved(old->_FromWindow(where), B_EXITED_VIEW, nullptr);
		if (under != nullptr && under != grab && fLastMouseView == under)
			under->MouseMoved(under->_FromWindow(where), B_ENTERED_VIEW, nullptr);
	} else if (under != nullptr && under != grab)
		under->MouseMoved(under->_FromWindow(where), B_INSIDE_VIEW, nullptr);
	// Views that asked for every pointer event hear of the others.
	std::vector<BView*> listeners;
	// Gathered only now, so the list follows what the hooks above did to the view tree.
	CollectPointerListeners(fTopView, listeners);
	for (BView* listener : listeners) {
		if (listener == grab || listener == under)
			continue;
		BPoint local = listener->_FromWindow(where);
		listener->MouseMoved(local,
			listener->Bounds().Contains(local) ? B_INSIDE_VIEW : B_OUTSIDE_VIEW, nullptr);
	}
}


void
BWindow::_HandleKeyDown(BMessage* message)
{
	const char* bytes = message->GetString("bytes", "");
	uint32 mods = static_cast<uint32>(message->GetInt32("modifiers", 0));
	if ((mods & B_COMMAND_KEY) != 0 && bytes[0] != '\0') {
		// Through uint8, so that a byte from 0x80 up does not turn into a huge sign-extended key.
		// Only the first byte is matched.
		uint32 key = static_cast<uint8>(bytes[0]);
		if (key < 0x80)
			key = static_cast<uint32>(std::tolower(static_cast<int>(key)));
		// A command key that no shortcut takes goes on to the steps below like other keys.
		if (_HandleShortcut(key, mods))
			return;
	}
	int32 length = static_cast<int32>(std::strlen(bytes));
	if (fKeyMenuBar != nullptr && BPrivate::IsMenuKey(message)) {
		fKeyMenuBar->StartMenuBar(0, true, true);
		return;
	}
	// Keys typed right after a menu opened can arrive here before the
	// menu's grab takes effect; they are the menu's, not the focus view's.
	if (fKeyMenuBar != nullptr && fKeyMenuBar->IsTracking()
		&& fKeyMenuBar->_ForwardKey(message))
		return;
	// A focused button is left to handle Enter itself; a disabled default button lets the key go
	// on to the focus view.
	if (fDefaultButton != nullptr && length == 1 && bytes[0] == B_ENTER
		&& fDefaultButton->IsEnabled() && dynamic_cast<BButton*>(fFocus) == nullptr) {
		fDefaultButton->KeyDown(bytes, length);
		return;
	}
	if (fFocus != nullptr)
		fFocus->KeyDown(bytes, length);
	else if (length == 1 && bytes[0] == B_TAB)
		_Navigate(nullptr, (mods & B_SHIFT_KEY) != 0);
}


bool
BWindow::_HandleShortcut(uint32 key, uint32 mods)
{
	const uint32 relevant = B_SHIFT_KEY | B_COMMAND_KEY | B_OPTION_KEY | B_CONTROL_KEY;
	// Drops the lock keys and the like, which would spoil the exact comparison below. Command and
	// shift with a key does not match a shortcut for command alone.
	mods &= relevant;
	for (const Shortcut& shortcut : fShortcuts) {
		if (shortcut.key == key && shortcut.modifiers == mods) {
			BHandler* target = shortcut.target;
			// A target in another looper gets the message through that looper. One that belongs to
			// none gets nothing, yet the key still counts as used.
			if (target != nullptr && target->Looper() != this) {
				if (target->Looper() != nullptr)
					target->Looper()->PostMessage(shortcut.message.get(), target);
			} else
				PostMessage(shortcut.message.get(), target);
			return true;
		}
	}
	// The platform's own: close the window, quit the application.
	if (mods == B_COMMAND_KEY && key == 'w' && (fFlags & B_NOT_CLOSABLE) == 0) {
		PostMessage(B_QUIT_REQUESTED);
		return true;
	}
	if (mods == B_COMMAND_KEY && key == 'q' && be_app != nullptr) {
		be_app->PostMessage(B_QUIT_REQUESTED);
		return true;
	}
	return false;
}


void
BWindow::AddShortcut(uint32 key, uint32 modifiers, BMessage* message, BHandler* target)
{
	if (message == nullptr)
		return;
	NormalizeShortcut(key, modifiers);
	// Keeps at most one entry for a key and its modifiers; the later one wins.
	RemoveShortcut(key, modifiers);
	fShortcuts.push_back(Shortcut{key, modifiers, std::unique_ptr<BMessage>(message), target});
}


void
BWindow::RemoveShortcut(uint32 key, uint32 modifiers)
{
	NormalizeShortcut(key, modifiers);
	std::erase_if(fShortcuts, [&](const Shortcut& shortcut) {
		return shortcut.key == key && shortcut.modifiers == modifiers;
	});
}


bool
BWindow::HasShortcut(uint32 key, uint32 modifiers) const
{
	NormalizeShortcut(key, modifiers);
	return std::any_of(fShortcuts.begin(), fShortcuts.end(), [&](const Shortcut& shortcut) {
		return shortcut.key == key && shortcut.modifiers == modifiers;
	});
}


void
BWindow::_Navigate(BView* from, bool backwards)
{
	std::vector<BView*> views;
	fTopView->_CollectNavigable(views);
	if (views.empty())
		return;
	auto found = std::find(views.begin(), views.end(), from);
	size_t count = views.size();
	size_t index;
	if (found == views.end())
		index = backwards ? count - 1 : 0;
	else {
		size_t at = static_cast<size_t>(found - views.begin());
		// Wraps at both ends: of 3 views, backwards from 0 gives (0 + 3 - 1) % 3 = 2, and forwards
		// from 2 gives 0. Adding count first keeps the unsigned sum from going below zero.
		index = backwards ? (at + count - 1) % count : (at + 1) % count;
	}
	views[index]->MakeFocus(true);
}
