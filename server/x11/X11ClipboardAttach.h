#pragma once

// Puts the X11 clipboard on the display server's connection, for
// ClipboardService; free of X11 headers, so the core includes no Xlib.

namespace kserver {

class ClipboardTransport;
class DisplayServer;

// On the server thread only: an X11 clipboard (CLIPBOARD, or PRIMARY when
// primary) on the server's display, filtering its native events and woken
// for its deadlines; nullptr when the server has no X connection or the
// clipboard cannot open. It lives as long as the process.
ClipboardTransport* AttachX11Clipboard(DisplayServer& server, bool primary = false);

// The serving process that keeps the clipboard after the program ends
// (X11ClipboardKeeper): enabling it, and its whole run.
void EnableX11ClipboardKeeper();
int RunX11ClipboardKeeper();
extern const char* const kX11ClipboardKeeperFlag;

}	// namespace kserver
