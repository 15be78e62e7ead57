#include "X11KeyboardLibrary.h"

#include <dlfcn.h>

namespace kserver {

namespace {

template<typename Function>
bool
Bind(void* handle, const char* name, Function* function)
{
	*function = reinterpret_cast<Function>(dlsym(handle, name));
	return *function != nullptr;
}


bool
Load(X11KeyboardLibrary* library)
{
	void* handle = dlopen("libxkbcommon.so.0", RTLD_NOW | RTLD_LOCAL);
	if (handle == nullptr)
		return false;
	bool bound = Bind(handle, "xkb_keysym_to_utf32", &library->keysymToUtf32)
		&& Bind(handle, "xkb_keysym_to_utf8", &library->keysymToUtf8)
		&& Bind(handle, "xkb_context_new", &library->contextNew)
		&& Bind(handle, "xkb_context_unref", &library->contextUnref)
		&& Bind(handle, "xkb_compose_table_new_from_locale",
			&library->composeTableNewFromLocale)
		&& Bind(handle, "xkb_compose_table_unref", &library->composeTableUnref)
		&& Bind(handle, "xkb_compose_state_new", &library->composeStateNew)
		&& Bind(handle, "xkb_compose_state_unref", &library->composeStateUnref)
		&& Bind(handle, "xkb_compose_state_feed", &library->composeStateFeed)
		&& Bind(handle, "xkb_compose_state_get_status", &library->composeStateGetStatus)
		&& Bind(handle, "xkb_compose_state_reset", &library->composeStateReset)
		&& Bind(handle, "xkb_compose_state_get_utf8", &library->composeStateGetUtf8)
		&& Bind(handle, "xkb_compose_state_get_one_sym", &library->composeStateGetOneSym);
	if (!bound)
		dlclose(handle);
	return bound;
}

}	// namespace


const X11KeyboardLibrary*
X11KeyboardLibrary::Get()
{
	static X11KeyboardLibrary library;
	static const bool loaded = Load(&library);
	return loaded ? &library : nullptr;
}

}	// namespace kserver
