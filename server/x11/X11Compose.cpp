/*
 * Turns key presses into composed text through a compose table that is built on first use. IsReady
 * and Feed both go through _Compile, which does its work once and leaves fState null on failure;
 * Feed then passes each key on as it is. After a keysym is fed, the state's status decides the
 * result, and the state is reset whenever a sequence ends or breaks.
 */
#include "X11Compose.h"

#include "X11KeyboardLibrary.h"

#include <cstdlib>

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
	// Set before anything can fail, so a missing library or table is not tried again at every key.
	fCompiled = true;
	fLibrary = X11KeyboardLibrary::Get();
	if (fLibrary == nullptr)
		return;
	fContext = fLibrary->contextNew(XKB_CONTEXT_NO_FLAGS);
	if (fContext == nullptr)
		return;
	for (const char* candidate : {fLocale.c_str(), "en_US.UTF-8"}) {
		fTable = fLibrary->composeTableNewFromLocale(fContext, candidate,
			XKB_COMPOSE_COMPILE_NO_FLAGS);
		if (fTable != nullptr)
			break;
	}
	if (fTable != nullptr)
		fState = fLibrary->composeStateNew(fTable, XKB_COMPOSE_STATE_NO_FLAGS);
}


X11Compose::~X11Compose()
{
	if (fLibrary == nullptr)
		return;
	fLibrary->composeStateUnref(fState);
	fLibrary->composeTableUnref(fTable);
	fLibrary->contextUnref(fContext);
}


X11Compose::Result
X11Compose::Feed(uint32_t keysym, std::string* text, uint32_t* composedKeysym)
{
	_Compile();
	// Modifier keysyms are ignored by the state, so pressing Shift between two steps does not
	// break a sequence.
	if (fState == nullptr
		|| fLibrary->composeStateFeed(fState, keysym) == XKB_COMPOSE_FEED_IGNORED)
		return Result::Pass;
	switch (fLibrary->composeStateGetStatus(fState)) {
		case XKB_COMPOSE_COMPOSING:
			return Result::Swallow;
		// The key that breaks a sequence is swallowed along with it.
		case XKB_COMPOSE_CANCELLED:
			fLibrary->composeStateReset(fState);
			return Result::Swallow;
		case XKB_COMPOSE_COMPOSED:
		{
			// Text and keysym are read before the reset clears them. The length leaves out the
			// NUL, so 64 or more means the text was cut short; é gives 2.
			char utf8[64];
			int length = fLibrary->composeStateGetUtf8(fState, utf8, sizeof(utf8));
			*composedKeysym = fLibrary->composeStateGetOneSym(fState);
			fLibrary->composeStateReset(fState);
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
		fLibrary->composeStateReset(fState);
}

}	// namespace kserver
