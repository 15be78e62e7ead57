/*
 * Recognizes the plain F10 key-down by its bytes, key code and modifiers together.
 */
#include "MenuKey.h"

#include <InterfaceDefs.h>
#include <Message.h>

namespace BPrivate {

bool
IsMenuKey(const BMessage* message)
{
	if (message == nullptr)
		return false;
	const char* bytes = message->GetString("bytes", "");
	int32 key = message->GetInt32("key", 0);
	// Other modifier bits are masked off, so they do not spoil the match.
	uint32 modifiers = static_cast<uint32>(message->GetInt32("modifiers", 0))
		& (B_SHIFT_KEY | B_COMMAND_KEY | B_OPTION_KEY | B_CONTROL_KEY);
	return bytes[0] == B_FUNCTION_KEY && bytes[1] == '\0'
		&& key == B_F10_KEY && modifiers == 0;
}

}	// namespace BPrivate
