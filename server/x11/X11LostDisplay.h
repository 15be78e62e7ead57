#pragma once

// What Xlib needs when its I/O error exit handler returns instead of ending
// the process.

typedef struct _XDisplay Display;

namespace kserver {

// From the exit handler only: libX11 releases the display's lock before it
// calls the handler, and the call that ran into the loss releases it once
// more on return (an unlock of an unlocked mutex, in libX11 alone). Taken
// again here, the books balance. Nothing calls Xlib after a loss, so on a
// libX11 that does not release it twice the lock held on is never waited
// for.
void RetakeLockOfLostDisplay(Display* display);

}	// namespace kserver
