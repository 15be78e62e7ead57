#pragma once

// xkbcommon, loaded when a key first needs it (its text, or a compose
// sequence) rather than with the display server: a start that only draws
// its first frame does not map or bind it. Never unloaded. Any thread.

#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

namespace kserver {

struct X11KeyboardLibrary {
	decltype(&xkb_keysym_to_utf32) keysymToUtf32 = nullptr;
	decltype(&xkb_keysym_to_utf8) keysymToUtf8 = nullptr;
	decltype(&xkb_context_new) contextNew = nullptr;
	decltype(&xkb_context_unref) contextUnref = nullptr;
	decltype(&xkb_compose_table_new_from_locale) composeTableNewFromLocale = nullptr;
	decltype(&xkb_compose_table_unref) composeTableUnref = nullptr;
	decltype(&xkb_compose_state_new) composeStateNew = nullptr;
	decltype(&xkb_compose_state_unref) composeStateUnref = nullptr;
	decltype(&xkb_compose_state_feed) composeStateFeed = nullptr;
	decltype(&xkb_compose_state_get_status) composeStateGetStatus = nullptr;
	decltype(&xkb_compose_state_reset) composeStateReset = nullptr;
	decltype(&xkb_compose_state_get_utf8) composeStateGetUtf8 = nullptr;
	decltype(&xkb_compose_state_get_one_sym) composeStateGetOneSym = nullptr;

	// The library with every entry point, loaded at the first call; nullptr
	// when it cannot be loaded (keys then have no text and nothing composes).
	static const X11KeyboardLibrary* Get();
};

}	// namespace kserver
