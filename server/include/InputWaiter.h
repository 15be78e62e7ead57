#pragma once

// Lets a window's thread sleep on the display connection itself: input
// for the window then wakes that thread alone, instead of the server
// thread, which would hand it over and wake the window in turn (two
// sleeps and wake-ups an event instead of one).
//
// Thread contract: Wait only on the window's own thread, holding nothing
// of the server or of its queue; Notify from any thread.

namespace kserver {

class InputWaiter {
public:
	virtual ~InputWaiter() = default;

	// Returns after a Notify, or once input has been read off the display
	// and handed out (which may have queued messages for the caller).
	virtual void Wait() = 0;
	virtual void Notify() = 0;
};

}	// namespace kserver
