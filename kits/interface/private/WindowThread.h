#pragma once

// Kit-internal: which window's thread the calling thread is, so that code
// that must wait there (BAlert::Go) can keep that window drawn meanwhile.
// A window's thread is set when it handles its first message; any other
// thread gets nullptr.

class BWindow;

namespace BPrivate {

BWindow* WindowOfCurrentThread();
void SetWindowOfCurrentThread(BWindow* window);

}	// namespace BPrivate
