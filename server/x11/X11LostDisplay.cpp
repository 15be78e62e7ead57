#include "X11LostDisplay.h"

// Alone in this file: Xlib's internal header defines macros (Data, ...)
// that clash with ordinary names.
#include <X11/Xlibint.h>

namespace kserver {

void
RetakeLockOfLostDisplay(Display* display)
{
	LockDisplay(display);
}

}	// namespace kserver
