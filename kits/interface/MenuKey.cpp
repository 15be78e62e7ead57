#include "MenuKey.h"

#include <InterfaceDefs.h>
#include <Message.h>

namespace BPrivate {

namespace {

// F10 as the platform numbers keys, and as X numbers it (evdev keycode).
const int32 kF10Key = 0x0b;
const int32 kF10X11Keycode = 76;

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

}	// namespace BPrivate
