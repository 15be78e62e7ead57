#pragma once

// The requestor half of the X11 clipboard: fetches and probes of what
// another client owns, one at a time in the order asked. A fetch asks
// TARGETS, then the private target or the best text target (an owner
// that refuses TARGETS is asked for both directly); a probe asks TARGETS
// only. The type of each answer is checked, since some owners answer every
// target with the same bytes.
//
// Thread contract: as X11Clipboard's, whose window it reads into.

#include <deque>
#include <memory>

#include <X11/Xlib.h>

#include "../ClipboardTransport.h"
#include "X11ClipboardAtoms.h"
#include "X11SelectionReader.h"

namespace kserver {

class X11ClipboardReader {
public:
	// textOnly: PRIMARY, where only text is taken.
	X11ClipboardReader(Display* display, Window window, const X11ClipboardAtoms& atoms,
		bool textOnly);

	void Fetch(FetchDone done);
	void Probe(ProbeDone done);
	// The connection is gone: fails whatever waits, without an Xlib call.
	void Abandon();

	// true when the event was a fetch's; it has then been handled.
	bool HandleEvent(const XEvent& event) { return fReader.HandleEvent(event); }
	bigtime_t NextDeadline() const { return fReader.NextDeadline(); }
	void CheckDeadlines(bigtime_t now) { fReader.CheckDeadlines(now); }

private:
	enum class Step { Targets, Attribute, Text };

	struct Request {
		FetchDone done;
		// Only whether the private target is offered, when TARGETS tells.
		bool probe = false;
	};

	struct FetchState {
		Request request;
		Step step = Step::Targets;
		bool targetsRefused = false;
		bigtime_t endDeadline = 0;
	};

	void _StartNext();
	void _Request(Step step, Atom target);
	void _Answered(X11SelectionReader::Result result);
	void _TargetsArrived(const X11SelectionReader::Result& result);
	void _AttributeArrived(X11SelectionReader::Result result);
	void _TextArrived(const X11SelectionReader::Result& result);
	void _Refused();
	void _Finish(status_t status, ClipboardContent content = {});

	Display* fDisplay;
	const X11ClipboardAtoms& fAtoms;
	bool fTextOnly;
	X11SelectionReader fReader;
	std::unique_ptr<FetchState> fFetch;
	std::deque<Request> fWaiting;
	unsigned fNextProperty = 0;
};

}	// namespace kserver
