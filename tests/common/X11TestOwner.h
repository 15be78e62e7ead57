#pragma once

// The base of the test programs that own the desktop clipboard: an X
// connection and a window of their own, a thread that hands them every
// event, and the replies an owner makes. Xlib's headers stay out of the
// tests that use the owners.
//
// A subclass calls Stop() in its destructor: the thread calls its members.

#include <atomic>
#include <string>
#include <thread>

#include <SupportDefs.h>

typedef struct _XDisplay Display;
union _XEvent;

namespace kestrine_test {

// Ignores X errors in this process (requestors that went away are
// routine); only for a process without a display server of its own.
void IgnoreXErrors();

class X11TestOwner {
public:
	virtual ~X11TestOwner();
	X11TestOwner(const X11TestOwner&) = delete;
	X11TestOwner& operator=(const X11TestOwner&) = delete;

	// Ends the thread, then the connection.
	void Stop();

protected:
	X11TestOwner() = default;

	// Connects to display and makes the window; with claim it takes
	// CLIPBOARD, failing when another client holds it afterwards.
	status_t Open(const std::string& display, bool claim = true);
	// Starts the thread: HandleEvent for each event, Idle after each wait
	// of at most pollMs.
	void Run(int pollMs = 50);
	virtual void HandleEvent(const _XEvent& event) = 0;
	virtual void Idle() {}

	// Takes CLIPBOARD again; false when another client holds it after.
	bool Claim();
	// From the thread: closes the connection, as an owner that quits in
	// the middle of something; the thread then ends.
	void Vanish();

	unsigned long Intern(const char* name);
	// The property a selection request asks for (its target for an old
	// requestor that named none).
	static unsigned long PropertyOf(const _XEvent& request);
	// Sets the requestor's property and tells it.
	void Reply(const _XEvent& request, unsigned long type, int format, const void* data,
		int count);
	// Tells the requestor that its property holds the answer (after an
	// INCR announcement, say), or, with property 0, that there is none.
	void Notify(const _XEvent& request, unsigned long property);

	Display* fDisplay = nullptr;
	unsigned long fWindow = 0;
	std::atomic<bool> fQuit{false};

private:
	void _Loop(int pollMs);

	std::thread fThread;
};

}	// namespace kestrine_test
