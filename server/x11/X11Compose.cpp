#include "X11Compose.h"

#include <cstdlib>

#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

namespace kserver {

namespace {

const char*
ProgramLocale()
{
	for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
		const char* value = std::getenv(name);
		if (value != nullptr && value[0] != '\0')
			return value;
	}
	return "C";
}

}	// namespace


X11Compose::X11Compose(const char* locale)
	:
	fLocale(locale != nullptr ? locale : ProgramLocale())
{
}


bool
X11Compose::IsReady()
{
	_Compile();
	return fState != nullptr;
}


void
X11Compose::_Compile()
{
	if (fCompiled)
		return;
	fCompiled = true;
	fContext = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
	if (fContext == nullptr)
		return;
	for (const char* candidate : {fLocale.c_str(), "en_US.UTF-8"}) {
		fTable = xkb_compose_table_new_from_locale(fContext, candidate,
			XKB_COMPOSE_COMPILE_NO_FLAGS);
		if (fTable != nullptr)
			break;
	}
	if (fTable != nullptr)
		fState = xkb_compose_state_new(fTable, XKB_COMPOSE_STATE_NO_FLAGS);
}


X11Compose::~X11Compose()
{
	xkb_compose_state_unref(fState);
	xkb_compose_table_unref(fTable);
	xkb_context_unref(fContext);
}


X11Compose::Result
X11Compose::Feed(uint32_t keysym, std::string* text, uint32_t* composedKeysym)
{
	_Compile();
	if (fState == nullptr
		|| xkb_compose_state_feed(fState, keysym) == XKB_COMPOSE_FEED_IGNORED)
		return Result::Pass;
	switch (xkb_compose_state_get_status(fState)) {
		case XKB_COMPOSE_COMPOSING:
			return Result::Swallow;
		case XKB_COMPOSE_CANCELLED:
			xkb_compose_state_reset(fState);
			return Result::Swallow;
		case XKB_COMPOSE_COMPOSED:
		{
			char utf8[64];
			int length = xkb_compose_state_get_utf8(fState, utf8, sizeof(utf8));
			*composedKeysym = xkb_compose_state_get_one_sym(fState);
			xkb_compose_state_reset(fState);
			if (length <= 0 || length >= static_cast<int>(sizeof(utf8)))
				return Result::Swallow;
			text->assign(utf8, static_cast<size_t>(length));
			return Result::Composed;
		}
		case XKB_COMPOSE_NOTHING:
		default:
			return Result::Pass;
	}
}


void
X11Compose::Reset()
{
	if (fState != nullptr)
		xkb_compose_state_reset(fState);
}

}	// namespace kserver
