#pragma once

// Files dropped onto the program's windows from other programs: the
// receiving side of XDND, for the X11 backend.
//
// Implements:    XdndAware (version 5) on each window added; XdndEnter with
//                the types in the message or in the source's XdndTypeList;
//                an XdndStatus for every XdndPosition (accepting, as a copy,
//                when text/uri-list is offered); XdndLeave; XdndDrop, which
//                fetches text/uri-list through a hidden window of its own
//                (INCR too), hands the local files to the window as a
//                FilesDropped event and answers XdndFinished; a refusal
//                answered at once.
// Does not:      act as a drag source, other types than text/uri-list,
//                actions other than copy, versions before 3, drops onto
//                popups (they are never added).
//
// Thread contract: the thread that owns the Display (the display server's)
// makes every call and feeds every event to HandleEvent. Nothing here
// waits for the drag source: a drop whose data does not come within
// kTransferTimeout is given up at the next event that arrives.

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

#include <X11/Xlib.h>

#include <SupportDefs.h>

#include "../include/DisplayEvent.h"

namespace kserver {

class X11DropTarget {
public:
	// Called with the event of a drop: FilesDropped, its where and
	// screenWhere in device pixels.
	using DropHandler = std::function<void(WindowId window, DisplayEvent event)>;

	// display stays open for the life of this object, or until Abandon.
	// localHost: this machine's name, as file URIs may give it.
	X11DropTarget(Display* display, std::string localHost, DropHandler dropped);
	~X11DropTarget();
	X11DropTarget(const X11DropTarget&) = delete;
	X11DropTarget& operator=(const X11DropTarget&) = delete;

	// Creates the hidden window the dropped data is fetched into.
	status_t Open();
	// The connection is gone: no further Xlib call, ever.
	void Abandon();

	// Makes window a drop target (XdndAware), delivering to id.
	void AddWindow(Window window, WindowId id);
	// Forgets window; a drag onto it is given up.
	void RemoveWindow(Window window);

	// true when the event was the drop target's; it has then been handled.
	bool HandleEvent(XEvent& event);

	static constexpr long kVersion = 5;
	static constexpr bigtime_t kTransferTimeout = 5000000;
	// More than this many bytes of dropped URIs are refused.
	static constexpr size_t kMaxListBytes = 16 * 1024 * 1024;

private:
	struct Atoms {
		Atom aware;
		Atom enter;
		Atom position;
		Atom status;
		Atom leave;
		Atom drop;
		Atom finished;
		Atom selection;
		Atom typeList;
		Atom actionCopy;
		Atom uriList;
		Atom incr;
		Atom utf8String;
		Atom property;
	};

	struct Drag {
		Window source = None;
		Window target = None;
		long version = 0;
		bool acceptable = false;	// text/uri-list is offered
		int rootX = 0;
		int rootY = 0;
		// After the drop: the data is on its way.
		bool dropped = false;
		bool incremental = false;
		std::string data;
		bigtime_t deadline = 0;
	};

	void _Enter(const XClientMessageEvent& message);
	void _Position(const XClientMessageEvent& message);
	void _Leave(const XClientMessageEvent& message);
	void _Drop(const XClientMessageEvent& message);
	void _SelectionArrived(const XSelectionEvent& notify);
	void _ChunkArrived(const XPropertyEvent& event);
	bool _OffersUriList(const XClientMessageEvent& enter) const;
	// Reads and deletes the data property; false when it cannot be read.
	bool _ReadProperty(Atom* type, std::string* bytes);
	void _Complete();
	// Tells the source how the drop ended and forgets the drag.
	void _Finish(bool accepted);
	void _Send(Window source, Window target, Atom type, long l1, long l2, long l3, long l4);

	Display* fDisplay;
	std::string fLocalHost;
	DropHandler fDropped;
	bool fAbandoned = false;
	Window fRoot = None;
	Window fRequestor = None;
	Atoms fAtoms = {};
	std::unordered_map<Window, WindowId> fWindows;
	std::optional<Drag> fDrag;
};

}	// namespace kserver
