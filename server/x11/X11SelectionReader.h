#pragma once

// Takes one conversion of a selection from its owner into a window of
// ours: the request, the property read (and deleted), an INCR transfer
// chunk by chunk, a deadline for each step (the answer, every chunk) and
// one for the whole, and the size cap. The clipboard's fetches and the
// drops both read through it, with the clipboard's limits and deadlines
// (ClipboardDeadlines, ClipboardTransport::kMaxFetchBytes).
//
// Thread contract: the thread that owns the Display makes every call,
// feeds the window's SelectionNotify and PropertyNotify events to
// HandleEvent and runs CheckDeadlines when NextDeadline is due. One read
// at a time; done runs on that thread, never inside Read.

#include <functional>
#include <optional>
#include <vector>

#include <X11/Xlib.h>

#include <SupportDefs.h>

namespace kserver {

class X11SelectionReader {
public:
	struct Result {
		// B_OK; B_NOT_ALLOWED: the owner refused (no property); B_ERROR:
		// the property could not be read; B_BAD_TYPE: a chunk of another
		// type than the first; B_NO_MEMORY: more than the cap; B_TIMED_OUT.
		status_t status = B_ERROR;
		Atom type = None;
		int format = 0;
		std::vector<uint8_t> bytes;	// formats 8 and 16
		std::vector<long> items;	// format 32, as Xlib gives it
	};
	using Done = std::function<void(Result result)>;

	// window: ours, selecting PropertyChangeMask; incr: the INCR atom.
	X11SelectionReader(Display* display, Window window, Atom incr);

	// Asks selection's owner for target into property (on our window), at
	// time; the whole read ends by endDeadline.
	void Read(Atom selection, Atom target, Atom property, Time time, bigtime_t endDeadline,
		Done done);
	bool Busy() const { return fRead.has_value(); }
	// Forgets the read under way (done is not called); with the
	// connection gone, without an Xlib call.
	void Cancel(bool connectionGone = false);

	// true when the event was the read's; it has then been handled.
	bool HandleEvent(const XEvent& event);

	bigtime_t NextDeadline() const;
	void CheckDeadlines(bigtime_t now);

private:
	struct State {
		Done done;
		Atom selection = None;
		Atom target = None;
		Atom property = None;
		bool incremental = false;
		Result result;
		bigtime_t stepDeadline = 0;
		bigtime_t endDeadline = 0;
	};

	void _Answered(const XSelectionEvent& notify);
	void _ChunkArrived(const XPropertyEvent& event);
	// Takes the property: the transfer goes on, or it ends here.
	void _Take();
	// Appends the property to the result; false when the read ended.
	bool _ReadProperty(bool* isIncr, bool* more);
	void _Finish(status_t status);

	Display* fDisplay;
	Window fWindow;
	Atom fIncr;
	std::optional<State> fRead;
};

}	// namespace kserver
