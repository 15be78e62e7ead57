#pragma once

// Kit-internal: the key that opens a window's key menu bar (F10).

class BMessage;

namespace BPrivate {

// Whether message is a key-down of F10 without modifiers.
bool IsMenuKey(const BMessage* message);

}	// namespace BPrivate
