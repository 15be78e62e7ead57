#pragma once

// Kit-internal: the key that opens a window's menu bar (F10).
//
// A window hands keys to its focus view, so the kit's controls pass F10
// on to the first menu bar of their window through HandleMenuKey.

class BMessage;
class BMenuBar;
class BView;
class BWindow;

namespace BPrivate {

// Whether message is a key-down of F10 without modifiers.
bool IsMenuKey(const BMessage* message);
// The first menu bar among the window's views, or nullptr.
BMenuBar* FindMenuBar(const BWindow* window);
// For a view's KeyDown: when the key being handled is F10 and the window
// has a menu bar, opens the bar's first menu and answers true.
bool HandleMenuKey(BView* view);

}	// namespace BPrivate
