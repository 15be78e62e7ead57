#pragma once

// What the display server tells a window: input, geometry changes, the
// close box, activation. Codes and bit values are the interface kit's
// (mouse buttons, modifiers, key codes), so the kit copies them through.

#include <cstdint>
#include <string>
#include <vector>

#include "Geometry.h"

namespace kserver {

using WindowId = int32_t;

enum class EventType {
	MouseDown,
	MouseUp,
	MouseMoved,
	MouseWheel,
	KeyDown,
	KeyUp,
	ModifiersChanged,
	Resized,		// frame: the new content frame
	Moved,			// frame: the new content frame
	CloseRequested,
	Activated,
	Deactivated,
	MouseExited,	// the pointer left the window
	FilesDropped,	// paths: dropped by another program at where
	ScaleChanged,	// the desktop's scale changed: draw again at the server's
};

// Mouse buttons, as the kit's B_PRIMARY_MOUSE_BUTTON and so on.
enum : uint32_t {
	kPrimaryButton = 1,
	kSecondaryButton = 2,
	kTertiaryButton = 4,
};

// Modifier bits, as the kit's B_SHIFT_KEY and so on. Ctrl is the command
// key, the platform's shortcut modifier.
enum : uint32_t {
	kShiftKey = 0x1,
	kCommandKey = 0x2,
	kControlKey = 0x4,
	kCapsLock = 0x8,
	kNumLock = 0x20,
	kOptionKey = 0x40,
	kMenuKey = 0x80,
};

// Key bytes for keys without text, as the kit's B_LEFT_ARROW and so on.
enum : uint8_t {
	kHomeKey = 0x01,
	kEndKey = 0x04,
	kInsertKey = 0x05,
	kBackspaceKey = 0x08,
	kTabKey = 0x09,
	kReturnKey = 0x0a,
	kPageUpKey = 0x0b,
	kPageDownKey = 0x0c,
	kFunctionKey = 0x10,
	kEscapeKey = 0x1b,
	kLeftArrowKey = 0x1c,
	kRightArrowKey = 0x1d,
	kUpArrowKey = 0x1e,
	kDownArrowKey = 0x1f,
	kDeleteKey = 0x7f,
};

struct DisplayEvent {
	EventType type = EventType::MouseMoved;
	int64_t when = 0;			// microseconds, system_time()
	UnitPoint where;			// in the window's content, units
	UnitPoint screenWhere;
	uint32_t buttons = 0;		// held after the event
	uint32_t modifiers = 0;
	int32_t clicks = 0;			// filled in by the server for MouseDown
	float wheelX = 0;			// wheel steps, positive right / down
	float wheelY = 0;
	std::string bytes;			// UTF-8 of a key, or a key byte above
	int32_t key = 0;			// the kit's key code (position on the keyboard)
	uint32_t rawChar = 0;		// the key's character without modifiers
	bool repeat = false;
	UnitRect frame;				// Resized, Moved
	std::vector<std::string> paths;	// FilesDropped: absolute, in the source's order
};

}	// namespace kserver
