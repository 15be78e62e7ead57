/*
 * Binds the xkbcommon functions by name into one table of pointers that the keyboard code shares.
 * Get hands out the table only if Load succeeded as a whole, so callers check one pointer instead
 * of each function.
 */
#include "X11KeyboardLibrary.h"

#include "SharedLibrary.h"

namespace kserver {

namespace {

bool
Load(X11KeyboardLibrary* library)
{
	SharedLibrary shared("libxkbcommon.so.0");
	// Binding stops at the first name that fails, leaving the later pointers null.
	bool bound = shared.IsOpen()
		&& shared.Bind("xkb_keysym_to_utf32", &library->keysymToUtf32)
		&& shared.Bind("xkb_keysym_to_utf8", &library->keysymToUtf8)
		&& shared.Bind("xkb_context_new", &library->contextNew)
		&& shared.Bind("xkb_context_unref", &library->contextUnref)
		&& shared.Bind("xkb_compose_table_new_from_locale",
			&library->composeTableNewFromLocale)
		&& shared.Bind("xkb_compose_table_unref", &library->composeTableUnref)
		&& shared.Bind("xkb_compose_state_new", &library->composeStateNew)
		&& shared.Bind("xkb_compose_state_unref", &library->composeStateUnref)
		&& shared.Bind("xkb_compose_state_feed", &library->composeStateFeed)
		&& shared.Bind("xkb_compose_state_get_status", &library->composeStateGetStatus)
		&& shared.Bind("xkb_compose_state_reset", &library->composeStateReset)
		&& shared.Bind("xkb_compose_state_get_utf8", &library->composeStateGetUtf8)
		&& shared.Bind("xkb_compose_state_get_one_sym", &library->composeStateGetOneSym);
	return shared.Keep(bound);
}

}	// namespace


const X11KeyboardLibrary*
X11KeyboardLibrary::Get()
{
	static X11KeyboardLibrary library;
	// Initialization of a local static runs once, even with several threads calling, and a failure
	// is remembered as well: later calls return nullptr without another try.
	static const bool loaded = Load(&library);
	return loaded ? &library : nullptr;
}

}	// namespace kserver
