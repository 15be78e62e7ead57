#pragma once

// Files dropped onto the program's windows from other programs: the
// receiving side of XDND, for the X11 backend.
//
// Implements:    XdndAware (version 5) on each window added; XdndEnter with
//                the types in the message or in the source's XdndTypeList;
//                an XdndStatus for every XdndPosition (accepting, as a copy,
//                when text/uri-list is offered); XdndLeave; XdndDrop, which
//                fetches text/uri-list through a hidden window of its own
//                (X11SelectionReader: INCR too, the clipboard's deadlines
//                and size cap), hands the local files to the window as a
//                FilesDropped event and answers XdndFinished; a refusal
//                answered at once.
// Does not:      act as a drag source, other types than text/uri-list,
//                actions other than copy, versions before 3, drops onto
//                popups (they are never added).
//
// Thread contract: the thread that owns the Display (the display server's)
// makes every call, feeds every event to HandleEvent and runs
// CheckDeadlines when NextDeadline is due. Nothing here waits for the drag
// source: a drop whose data does not come in time is given up.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include <X11/Xlib.h>

#include <SupportDefs.h>

#include "../DisplayBackend.h"
#include "../DisplayEvent.h"
#include "X11SelectionReader.h"

namespace kserver {

class X11DropTarget : public DropTarget {
public:
	// Called with the event of a drop: FilesDropped, its where and
	// screenWhere in device pixels.
	using DropHandler = std::function<void(WindowId window, DisplayEvent event)>;
	// The X window of one of the program's windows, or None.
	using WindowFinder = std::function<Window(WindowId window)>;

	// display stays open for the life of this object, or until Abandon.
	// localHost: this machine's name, as file URIs may give it.
	X11DropTarget(Display* display, std::string localHost, WindowFinder find,
		DropHandler dropped);
	~X11DropTarget() override;
	X11DropTarget(const X11DropTarget&) = delete;
	X11DropTarget& operator=(const X11DropTarget&) = delete;

	// Creates the hidden window the dropped data is fetched into.
	status_t Open();
	// The connection is gone: no further Xlib call, ever.
	void Abandon();

	// DropTarget: the window becomes XdndAware.
	void AddWindow(WindowId id) override;
	void RemoveWindow(WindowId id) override;

	// true when the event was the drop target's; it has then been handled.
	bool HandleEvent(XEvent& event);
	bigtime_t NextDeadline() const;
	void CheckDeadlines(bigtime_t now);

	static constexpr long kVersion = 5;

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
	};

	void _Enter(const XClientMessageEvent& message);
	void _Position(const XClientMessageEvent& message);
	void _Leave(const XClientMessageEvent& message);
	void _Drop(const XClientMessageEvent& message);
	bool _HandleMessage(const XClientMessageEvent& message);
	bool _OffersUriList(const XClientMessageEvent& enter) const;
	void _Complete(X11SelectionReader::Result result);
	// Tells the source how the drop ended and forgets the drag.
	void _Finish(bool accepted);
	void _Send(Window source, Window target, Atom type, long l1, long l2, long l3, long l4);

	Display* fDisplay;
	std::string fLocalHost;
	WindowFinder fFind;
	DropHandler fDropped;
	bool fAbandoned = false;
	Window fRoot = None;
	Window fRequestor = None;
	Atoms fAtoms = {};
	std::unordered_map<Window, WindowId> fWindows;
	std::optional<Drag> fDrag;
	std::unique_ptr<X11SelectionReader> fReader;
};

}	// namespace kserver
