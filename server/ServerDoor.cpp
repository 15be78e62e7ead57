// Where the door's interfaces meet what implements them.

#include "ClipboardService.h"
#include "DisplayServer.h"
#include "FontEngine.h"

namespace kserver {

// The concrete server is named only in the body, so callers need just the interface.
WindowServer&
WindowServer::Default()
{
	return DisplayServer::Default();
}


SystemClipboard&
SystemClipboard::Clipboard()
{
	return ClipboardService::Default();
}


// Primary is a service object reached separately from Clipboard(), which maps to Default().
SystemClipboard&
SystemClipboard::Primary()
{
	return ClipboardService::Primary();
}


void
SystemClipboard::KeepAfterExit()
{
	ClipboardService::KeepAfterExit();
}


const char*
SystemClipboard::KeeperFlag()
{
	return ClipboardService::KeeperFlag();
}


// The keeper's result is handed back to the caller unchanged.
int
SystemClipboard::RunKeeper()
{
	return ClipboardService::RunKeeper();
}


FontService&
FontService::Default()
{
	return FontEngine::Default();
}

}	// namespace kserver
