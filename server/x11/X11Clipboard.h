#pragma once

// The system clipboard on X11: the CLIPBOARD selection, through one hidden
// window that is both owner (X11ClipboardOwner) and requestor
// (X11ClipboardReader). The same code serves PRIMARY (a second object on
// its own window): there only text is offered and taken, and nothing
// outlives the process.
//
// Implements:    what the owner and the reader do; owner changes by any
//                client through XFixes (SelectionClear without it); the
//                hand-over to a clipboard manager (SAVE_TARGETS) at exit,
//                and to the keeper when none takes it.
// Does not:      COMPOUND_TEXT, the time of the user's event behind
//                a copy (a fresh server time stands in for it).
//
// Thread contract: the thread that owns the Display (the display server's)
// makes every call, feeds every event to HandleEvent and runs
// CheckDeadlines when NextDeadline is due. Nothing here ever waits for
// another client: every exchange is a state machine with deadlines. Only
// round trips to the X server itself are synchronous.

#include <memory>
#include <string>
#include <vector>

#include <X11/Xlib.h>

#include "../ClipboardTransport.h"
#include "X11ClipboardAtoms.h"
#include "X11ClipboardOwner.h"
#include "X11ClipboardReader.h"

namespace kserver {

class X11Clipboard : public ClipboardTransport {
public:
	// display stays open for the life of this object, or until Abandon.
	// selection: "CLIPBOARD", or "PRIMARY" for the text selected last.
	explicit X11Clipboard(Display* display, const char* selection = "CLIPBOARD");
	~X11Clipboard() override;
	X11Clipboard(const X11Clipboard&) = delete;
	X11Clipboard& operator=(const X11Clipboard&) = delete;

	// Creates the hidden window and asks XFixes for owner changes.
	status_t Open();
	// The connection is gone: fails whatever waits, and makes no further
	// Xlib call, ever.
	void Abandon();
	// Abandon, reported as a change: what we owned is gone with the
	// connection, and nobody can be asked any more.
	void ConnectionLost();
	// true when the event was the clipboard's; it has then been handled.
	bool HandleEvent(XEvent& event);

	Window ClipboardWindow() const { return fWindow; }
	// false when the X server lacks XFixes: only our own loss of ownership
	// is seen then.
	bool WatchesOwners() const { return fXFixesEventBase >= 0; }

	void SetEvents(ClipboardEvents* events) override;
	void Claim(std::shared_ptr<const ClipboardOffer> offer) override;
	void Fetch(FetchDone done) override;
	void Probe(ProbeDone done) override;
	// When no clipboard manager takes what we own, keeper (if set) is asked
	// to start a process that goes on serving it, and the hand-over ends
	// once another client (that process) owns the selection.
	void HandOver(std::function<void()> done) override;
	using Keeper = std::function<bool(const ClipboardOffer& offer)>;
	void SetKeeper(Keeper keeper) { fKeeper = std::move(keeper); }

	// Whether there is still something to serve: our offer, or transfers
	// that started before we lost the selection.
	bool Serving() const { return fOwner != nullptr && fOwner->Serving(); }

	bigtime_t NextDeadline() const;
	void CheckDeadlines(bigtime_t now);

private:
	void _Changed();
	bool _HandleSelectionEvent(XEvent& event);
	void _ManagerDone();
	void _OwnerChanged();
	void _FinishHandOver();

	Display* fDisplay;
	const char* fSelectionName;
	// PRIMARY: text only, and not handed over at exit.
	bool fTextOnly;
	bool fAbandoned = false;
	Window fWindow = None;
	X11ClipboardAtoms fAtoms = {};
	int fXFixesEventBase = -1;
	ClipboardEvents* fEvents = nullptr;
	// A change seen before anybody listened.
	bool fUnreportedChange = false;

	std::unique_ptr<X11ClipboardOwner> fOwner;
	std::unique_ptr<X11ClipboardReader> fReader;

	std::vector<std::function<void()>> fHandOverDone;
	bigtime_t fHandOverDeadline = 0;
	Keeper fKeeper;
	// The keeper was started; waiting for it to take the selection.
	bool fAwaitingKeeper = false;
};

}	// namespace kserver
