#pragma once

// A small XDND drag source for the drop end-to-end test: it enters a
// target window, moves over it, drops, serves the XdndSelection (whole or
// in INCR pieces) and reports what the target answered. It runs in the
// test's own thread on a connection of its own, with a deadline for every
// wait.

#include <string>
#include <vector>

#include <X11/Xlib.h>

namespace e2e_drop {

// Stalled: announces pieces (INCR) and then sends none, as a source that
// hangs mid-drop.
enum class Transfer { Whole, Incremental, Stalled };

struct DragResult {
	bool statusSeen = false;
	bool statusAccepted = false;
	std::string statusAction;	// atom name, "" for None
	bool dataRequested = false;
	bool finishedSeen = false;
	bool finishedAccepted = false;
	std::string finishedAction;
};

class DragSource {
public:
	explicit DragSource(const std::string& display);
	~DragSource();
	DragSource(const DragSource&) = delete;
	DragSource& operator=(const DragSource&) = delete;

	bool IsOpen() const { return fWindow != None; }
	// The version in target's XdndAware, or -1 without one.
	long AwareVersion(unsigned long target);
	// Where (x, y) of target is on the screen.
	bool ToRoot(unsigned long target, int x, int y, int* rootX, int* rootY);

	// Drags data, offered as types, onto target at (x, y) of its content,
	// and drops it there.
	DragResult Drag(unsigned long target, int x, int y, const std::vector<std::string>& types,
		const std::string& data, Transfer transfer = Transfer::Whole);

private:
	Atom _Atom(const char* name);
	std::string _Name(Atom atom);
	void _Send(Window target, const char* type, long l1, long l2, long l3, long l4);
	// The next event, or false at the deadline (microseconds, monotonic).
	bool _Next(XEvent* event, long long deadline);
	void _Serve(const XSelectionRequestEvent& request, const std::string& data,
		Transfer transfer, DragResult* result);
	void _Continue(const XPropertyEvent& event, const std::string& data);

	Display* fDisplay = nullptr;
	Window fWindow = None;
	// An INCR transfer under way.
	Window fRequestor = None;
	Atom fProperty = None;
	size_t fOffset = 0;
	bool fIncrDone = true;
};

}	// namespace e2e_drop
