#pragma once

// Kit-internal: one lock for the state of every menu and menu item in the
// process (their items, labels, marks, enabled states, frames, and which
// popup shows a menu). The menu bar's window, the popup windows and other
// threads (an item enabled from the application thread) all read and
// change that state, so each does it under this lock.
//
// It is a leaf lock: while it is held nothing waits on a window's lock or
// on another thread; messages may be posted (posting never waits).

#include <mutex>

namespace BPrivate {

std::recursive_mutex& MenuLock();

using MenuLocker = std::lock_guard<std::recursive_mutex>;

}	// namespace BPrivate
