#pragma once

// The system clipboard on X11: the CLIPBOARD selection, through one hidden
// window that is both owner and requestor. The same code serves PRIMARY
// (a second object on its own window): there only text is offered and
// taken, and nothing outlives the process.
//
// Implements:    ownership with a server timestamp; TARGETS, TIMESTAMP,
//                MULTIPLE, SAVE_TARGETS, the private attribute target and
//                the text targets (UTF8_STRING, TEXT, STRING,
//                text/plain;charset=utf-8) as owner; INCR transfers out,
//                several at once, dropped when the requestor goes or stalls;
//                fetches from another owner (TARGETS, then the private
//                target or text; straight to them when TARGETS is refused),
//                with a deadline per step and for the whole, a type check,
//                INCR in, and a size cap; owner changes by any client
//                through XFixes (SelectionClear without it); the hand-over
//                to a clipboard manager (SAVE_TARGETS) at exit.
// Does not:      COMPOUND_TEXT, the time of the user's event behind
//                a copy (a fresh server time stands in for it).
//
// Thread contract: the thread that owns the Display (the display server's)
// makes every call, feeds every event to HandleEvent (as a native event
// filter) and runs CheckDeadlines when NextDeadline is due (as a deadline
// source). Nothing here ever waits for
// another client: every exchange is a state machine with deadlines. Only
// round trips to the X server itself are synchronous.

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <X11/Xlib.h>

#include "../ClipboardTransport.h"
#include "../DisplayBackend.h"
#include "../DisplayServer.h"

namespace kserver {

class X11Clipboard : public ClipboardTransport, public NativeEventFilter,
	public DeadlineSource {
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
	bool Serving() const { return fOffer != nullptr || !fTransfers.empty(); }

	// NativeEventFilter: the display server's events and its lost
	// connection (reported as a change: nobody can be asked any more).
	bool FilterNativeEvent(void* event) override
	{
		return HandleEvent(*static_cast<XEvent*>(event));
	}
	void NativeConnectionLost() override;

	// DeadlineSource.
	bigtime_t NextDeadline() const override;
	void CheckDeadlines(bigtime_t now) override;

private:
	struct Atoms {
		Atom clipboard;
		Atom targets;
		Atom timestamp;
		Atom multiple;
		Atom saveTargets;
		Atom incr;
		Atom atomPair;
		Atom null;
		Atom clipboardManager;
		Atom utf8String;
		Atom text;
		Atom plainUtf8;
		Atom attribute;
		Atom timeProperty;
		Atom saveProperty;
		Atom fetchProperty[4];
	};

	enum class Step { Targets, Attribute, Text };

	struct Request {
		FetchDone done;
		// Only whether the private target is offered, when TARGETS tells.
		bool probe = false;
	};

	struct FetchState {
		FetchDone done;
		bool probe = false;
		Step step = Step::Targets;
		bool targetsRefused = false;
		Atom target = None;
		Atom property = None;
		bool incremental = false;
		Atom type = None;
		int format = 0;
		std::vector<uint8_t> bytes;
		std::vector<long> items;	// format-32 data
		bigtime_t stepDeadline = 0;
		bigtime_t endDeadline = 0;
	};

	// One INCR transfer to a requestor.
	struct Transfer {
		Window requestor = None;
		Atom property = None;
		Atom type = None;
		std::shared_ptr<const ClipboardBytes> bytes;
		size_t offset = 0;
		bigtime_t deadline = 0;
	};

	void _Changed();
	Time _ServerTime();
	Atom _TargetAtom(const std::string& name) const;
	std::string _TargetName(Atom atom) const;

	// Owner.
	void _HandleRequest(const XSelectionRequestEvent& request);
	bool _Convert(Window requestor, Atom target, Atom property);
	bool _ConvertMultiple(Window requestor, Atom property);
	void _StartTransfer(Window requestor, Atom property, Atom type,
		std::shared_ptr<const ClipboardBytes> bytes);
	void _ContinueTransfer(const XPropertyEvent& event);
	bool _HasTransfers(Window requestor) const;
	// The requestor window is gone.
	void _DropTransfers(Window requestor);
	void _HandleClear(const XSelectionClearEvent& clear);

	// Requestor.
	void _StartNextFetch();
	void _Request(Step step, Atom target);
	void _HandleNotify(const XSelectionEvent& notify);
	void _ReadChunk(const XPropertyEvent& event);
	bool _ReadProperty(bool* isIncr, bool* more);
	void _StepDone();
	void _Refused();
	void _FinishFetch(status_t status, ClipboardContent content = {});
	void _ManagerDone();
	void _OwnerChanged();
	void _FinishHandOver();

	Display* fDisplay;
	const char* fSelectionName;
	// PRIMARY: text only, and not handed over at exit.
	bool fTextOnly;
	bool fAbandoned = false;
	Window fWindow = None;
	Atoms fAtoms = {};
	int fXFixesEventBase = -1;
	size_t fIncrThreshold = 0;
	size_t fChunkSize = 0;
	ClipboardEvents* fEvents = nullptr;
	// A change seen before anybody listened.
	bool fUnreportedChange = false;

	std::shared_ptr<const ClipboardOffer> fOffer;
	Time fClaimTime = CurrentTime;
	std::vector<Transfer> fTransfers;

	std::unique_ptr<FetchState> fFetch;
	std::deque<Request> fWaiting;
	unsigned fNextProperty = 0;

	std::vector<std::function<void()>> fHandOverDone;
	bigtime_t fHandOverDeadline = 0;
	Keeper fKeeper;
	// The keeper was started; waiting for it to take the selection.
	bool fAwaitingKeeper = false;
};

}	// namespace kserver
