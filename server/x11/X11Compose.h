#pragma once

// Dead keys and compose sequences (Multi_key, ' , e -> é) through
// xkbcommon's compose tables, for the locale of the program (LC_ALL,
// LC_CTYPE, LANG; en_US.UTF-8's table where the locale has none).
// Server thread only. The table is compiled, and xkbcommon loaded, when it
// is first needed (a locale's table takes milliseconds, which a start would
// pay before its first frame).

#include <cstdint>
#include <string>

struct xkb_context;
struct xkb_compose_table;
struct xkb_compose_state;

namespace kserver {

struct X11KeyboardLibrary;

class X11Compose {
public:
	// locale: nullptr for the program's.
	explicit X11Compose(const char* locale = nullptr);
	~X11Compose();
	X11Compose(const X11Compose&) = delete;
	X11Compose& operator=(const X11Compose&) = delete;

	bool IsReady();

	enum class Result {
		Pass,		// not part of a sequence: handle the key as it is
		Swallow,	// inside a sequence, or one that came to nothing
		Composed,	// a sequence ended: text and keysym hold its result
	};
	// Feeds the keysym of a key press.
	Result Feed(uint32_t keysym, std::string* text, uint32_t* composedKeysym);
	// Forgets a sequence under way (the focus left).
	void Reset();

private:
	void _Compile();

	std::string fLocale;
	bool fCompiled = false;
	const X11KeyboardLibrary* fLibrary = nullptr;
	xkb_context* fContext = nullptr;
	xkb_compose_table* fTable = nullptr;
	xkb_compose_state* fState = nullptr;
};

}	// namespace kserver
