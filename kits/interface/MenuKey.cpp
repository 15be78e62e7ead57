#include "MenuKey.h"

#include <InterfaceDefs.h>
#include <MenuBar.h>
#include <Message.h>
#include <Window.h>

namespace BPrivate {

namespace {

// F10 as the platform numbers keys, and as X numbers it (evdev keycode).
const int32 kF10Key = 0x0b;
const int32 kF10X11Keycode = 76;

BMenuBar*
FindIn(BView* view)
{
	if (auto* bar = dynamic_cast<BMenuBar*>(view))
		return bar;
	for (int32 i = 0; BView* child = view->ChildAt(i); i++) {
		if (BMenuBar* bar = FindIn(child))
			return bar;
	}
	return nullptr;
}

}	// namespace


bool
IsMenuKey(const BMessage* message)
{
	if (message == nullptr)
		return false;
	const char* bytes = message->GetString("bytes", "");
	int32 key = message->GetInt32("key", 0);
	uint32 modifiers = static_cast<uint32>(message->GetInt32("modifiers", 0))
		& (B_SHIFT_KEY | B_COMMAND_KEY | B_OPTION_KEY | B_CONTROL_KEY);
	return bytes[0] == B_FUNCTION_KEY && bytes[1] == '\0'
		&& (key == kF10Key || key == kF10X11Keycode) && modifiers == 0;
}


BMenuBar*
FindMenuBar(const BWindow* window)
{
	if (window == nullptr)
		return nullptr;
	for (int32 i = 0; BView* child = window->ChildAt(i); i++) {
		if (BMenuBar* bar = FindIn(child))
			return bar;
	}
	return nullptr;
}


bool
HandleMenuKey(BView* view)
{
	BWindow* window = view->Window();
	if (window == nullptr || !IsMenuKey(window->CurrentMessage()))
		return false;
	BMenuBar* bar = FindMenuBar(window);
	if (bar == nullptr)
		return false;
	bar->StartMenuBar(0, true, true);
	return true;
}

}	// namespace BPrivate
