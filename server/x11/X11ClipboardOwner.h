#pragma once

// The owner half of the X11 clipboard: claims with a server timestamp and
// answers requestors: TARGETS, TIMESTAMP, MULTIPLE, SAVE_TARGETS, the
// private attribute target and the text targets (UTF8_STRING, TEXT,
// STRING, text/plain;charset=utf-8); INCR transfers out, several at once,
// dropped when the requestor goes or stalls.
//
// Thread contract: as X11Clipboard's, whose window owns the selection.

#include <memory>
#include <vector>

#include <X11/Xlib.h>

#include <SupportDefs.h>

#include "../ClipboardOffer.h"
#include "X11ClipboardAtoms.h"

namespace kserver {

class X11ClipboardOwner {
public:
	// textOnly: PRIMARY, where only text is offered.
	X11ClipboardOwner(Display* display, Window window, const X11ClipboardAtoms& atoms,
		bool textOnly);
	// Stops watching the requestors of unfinished transfers.
	~X11ClipboardOwner();
	X11ClipboardOwner(const X11ClipboardOwner&) = delete;
	X11ClipboardOwner& operator=(const X11ClipboardOwner&) = delete;

	// Sizes above threshold go out in chunks of chunkSize.
	void SetTransferSizes(size_t threshold, size_t chunkSize);

	// Takes the selection for offer; false when another client kept it.
	bool Claim(std::shared_ptr<const ClipboardOffer> offer);
	const std::shared_ptr<const ClipboardOffer>& Offer() const { return fOffer; }
	// Whether there is still something to serve: the offer, or transfers
	// that started before the selection was lost.
	bool Serving() const { return fOffer != nullptr || !fTransfers.empty(); }
	// The connection is gone: forgets everything, without an Xlib call.
	void Abandon();

	void HandleRequest(const XSelectionRequestEvent& request);
	// true when the clear took our offer away.
	bool HandleClear(const XSelectionClearEvent& clear);
	// true when the event was a transfer's (its requestor's property or
	// window); it has then been handled.
	bool HandleTransferEvent(const XEvent& event);

	bigtime_t NextDeadline() const;
	void CheckDeadlines(bigtime_t now);

private:
	// One INCR transfer to a requestor.
	struct Transfer {
		Window requestor = None;
		Atom property = None;
		Atom type = None;
		std::shared_ptr<const ClipboardBytes> bytes;
		size_t offset = 0;
		bigtime_t deadline = 0;
	};

	Time _ServerTime();
	bool _Convert(Window requestor, Atom target, Atom property);
	bool _ConvertMultiple(Window requestor, Atom property);
	void _StartTransfer(Window requestor, Atom property, Atom type,
		std::shared_ptr<const ClipboardBytes> bytes);
	void _ContinueTransfer(const XPropertyEvent& event);
	bool _HasTransfers(Window requestor) const;
	// Stops watching requestor once no transfer to it is left.
	void _Unwatch(Window requestor);

	Display* fDisplay;
	Window fWindow;
	const X11ClipboardAtoms& fAtoms;
	bool fTextOnly;
	size_t fIncrThreshold = 256 * 1024;
	size_t fChunkSize = 64 * 1024;

	std::shared_ptr<const ClipboardOffer> fOffer;
	Time fClaimTime = CurrentTime;
	std::vector<Transfer> fTransfers;
};

}	// namespace kserver
