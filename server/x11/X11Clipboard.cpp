/*
 * Serves one X selection through a hidden window. HandleEvent sorts the events: requests for our
 * contents go to fOwner, answers from other clients to fReader, and changes of owner through
 * _Changed to the listener. Open has to succeed before contents are claimed, fetched, probed or
 * handed over, as it creates both helpers. A hand-over tries the clipboard manager, then the
 * keeper, and ends in _FinishHandOver; events or CheckDeadlines move it along.
 */
#include "X11Clipboard.h"

#include <algorithm>
#include <cstring>

#include <X11/Xatom.h>
#include <X11/extensions/Xfixes.h>

namespace kserver {

namespace {

// Above this a property is written in chunks (INCR): about what one
// request may carry without BIG-REQUESTS.
constexpr size_t kIncrThreshold = 256 * 1024;
// Upper limits: Open lowers both sizes when the X server takes only smaller requests.
constexpr size_t kChunkSize = 64 * 1024;

}	// namespace


// Only the pointer to the name is kept, so the string has to live until Open has used it. Any name
// but CLIPBOARD makes the object text only.
X11Clipboard::X11Clipboard(Display* display, const char* selection)
	:
	fDisplay(display),
	fSelectionName(selection),
	fTextOnly(strcmp(selection, "CLIPBOARD") != 0)
{
}


X11Clipboard::~X11Clipboard()
{
	// The owner goes while its window still exists. Abandon then skips it, but still fails the
	// reader's waiting calls and runs the hand-over callbacks.
	if (!fAbandoned && fWindow != None) {
		// Destroying the owner window gives the selection up.
		fOwner.reset();
		XDestroyWindow(fDisplay, fWindow);
		XFlush(fDisplay);
	}
	Abandon();
}


status_t
X11Clipboard::Open()
{
	if (fDisplay == nullptr)
		return B_NO_INIT;
	if (!fAtoms.Intern(fDisplay, fSelectionName))
		return B_ERROR;

	XSetWindowAttributes attributes = {};
	// Property changes on this window are how the reader follows an answer that comes in chunks.
	attributes.event_mask = PropertyChangeMask;
	attributes.override_redirect = True;
	fWindow = XCreateWindow(fDisplay, DefaultRootWindow(fDisplay), -10, -10, 1, 1, 0, 0,
		InputOnly, CopyFromParent, CWEventMask | CWOverrideRedirect, &attributes);
	if (fWindow == None)
		return B_ERROR;
	fOwner = std::make_unique<X11ClipboardOwner>(fDisplay, fWindow, fAtoms, fTextOnly);
	fReader = std::make_unique<X11ClipboardReader>(fDisplay, fWindow, fAtoms, fTextOnly);

	// Zero means the server has no BIG-REQUESTS, and the plain limit counts. With 65535 units that
	// is 65535 * 4 - 256 = 261884 bytes, a little under kIncrThreshold, so the threshold drops to
	// it and the chunks stay at 65536.
	long maxRequest = XExtendedMaxRequestSize(fDisplay);
	if (maxRequest == 0)
		maxRequest = XMaxRequestSize(fDisplay);
	// Request units are 4 bytes; leave room for the request's header.
	size_t maxBytes = static_cast<size_t>(std::max(1024L, maxRequest * 4 - 256));
	fOwner->SetTransferSizes(std::min(kIncrThreshold, maxBytes), std::min(kChunkSize, maxBytes));

	int errorBase = 0;
	int major = 5;
	int minor = 0;
	if (XFixesQueryExtension(fDisplay, &fXFixesEventBase, &errorBase)
		&& XFixesQueryVersion(fDisplay, &major, &minor)) {
		// Another client may claim before the X server has our
		// subscription, and that claim then sends us nothing: subscribe with
		// a round trip, and count an owner that changed meanwhile.
		Window before = XGetSelectionOwner(fDisplay, fAtoms.selection);
		XFixesSelectSelectionInput(fDisplay, fWindow, fAtoms.selection,
			XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask
				| XFixesSelectionClientCloseNotifyMask);
		XSync(fDisplay, False);
		if (XGetSelectionOwner(fDisplay, fAtoms.selection) != before)
			_Changed();
	} else {
		// The query may have set the base before the version check failed. With -1 WatchesOwners
		// is false, and SelectionClear reports our losses instead.
		fXFixesEventBase = -1;
	}
	XFlush(fDisplay);
	return B_OK;
}


void
X11Clipboard::Abandon()
{
	// Set first: a callback failed below may call Fetch or Claim again, and must not reach Xlib.
	fAbandoned = true;
	if (fOwner != nullptr)
		fOwner->Abandon();
	if (fReader != nullptr)
		fReader->Abandon();
	_FinishHandOver();
}


void
X11Clipboard::ConnectionLost()
{
	Abandon();
	_Changed();
}


void
X11Clipboard::SetEvents(ClipboardEvents* events)
{
	fEvents = events;
	if (fEvents != nullptr && fUnreportedChange) {
		// Cleared before the call, so a listener that calls SetEvents again is not told twice.
		// Several changes missed earlier are reported as one.
		fUnreportedChange = false;
		fEvents->ClipboardChanged();
	}
}


void
X11Clipboard::_Changed()
{
	if (fEvents != nullptr)
		fEvents->ClipboardChanged();
	else
		fUnreportedChange = true;
}


bool
X11Clipboard::HandleEvent(XEvent& event)
{
	if (fAbandoned || fWindow == None)
		return false;
	// Extension events get their numbers at run time, so they cannot be a case of the switch in
	// _HandleSelectionEvent.
	if (fXFixesEventBase >= 0 && event.type == fXFixesEventBase + XFixesSelectionNotify) {
		auto& notify = reinterpret_cast<XFixesSelectionNotifyEvent&>(event);
		if (notify.window != fWindow)
			return false;
		// Our own claims were counted when they were made.
		if (notify.selection == fAtoms.selection && notify.owner != fWindow)
			_OwnerChanged();
		return true;
	}
	return _HandleSelectionEvent(event);
}


bool
X11Clipboard::_HandleSelectionEvent(XEvent& event)
{
	switch (event.type) {
		case SelectionRequest:
			if (event.xselectionrequest.owner != fWindow)
				return false;
			fOwner->HandleRequest(event.xselectionrequest);
			return true;
		case SelectionClear:
			if (event.xselectionclear.window != fWindow)
				return false;
			// With XFixes the same loss also arrives as its own event, and counting it here would
			// report it twice.
			if (fOwner->HandleClear(event.xselectionclear) && !WatchesOwners())
				_OwnerChanged();
			return true;
		case SelectionNotify:
			if (event.xselection.requestor != fWindow)
				return false;
			// The manager's answer to SAVE_TARGETS. Even a refusal (property None) goes to
			// _ManagerDone, which looks at who owns the selection.
			if (event.xselection.selection == fAtoms.clipboardManager) {
				if (event.xselection.property != None)
					XDeleteProperty(fDisplay, fWindow, event.xselection.property);
				// An answer that comes after the deadline already moved on to the keeper must not
				// start a second one.
				if (!fHandOverDone.empty() && !fAwaitingKeeper)
					_ManagerDone();
			} else {
				// A late answer to an earlier request is ours all the same.
				fReader->HandleEvent(event);
			}
			return true;
		case PropertyNotify:
			// Changes on our window concern the reader; those on other windows come from
			// requestors taking chunks from the owner.
			if (event.xproperty.window == fWindow) {
				fReader->HandleEvent(event);
				return true;
			}
			return fOwner->HandleTransferEvent(event);
		case DestroyNotify:
			return fOwner->HandleTransferEvent(event);
		default:
			return false;
	}
}


void
X11Clipboard::Claim(std::shared_ptr<const ClipboardOffer> offer)
{
	if (fAbandoned)
		return;
	if (!fOwner->Claim(std::move(offer)))
		_Changed();
}


void
X11Clipboard::_OwnerChanged()
{
	_Changed();
	// The server is asked for the present owner, since this news may be older than a later claim
	// of ours.
	if (fAwaitingKeeper && XGetSelectionOwner(fDisplay, fAtoms.selection) != fWindow)
		_FinishHandOver();
}


void
X11Clipboard::Fetch(FetchDone done)
{
	// Here and for our own offer done runs before Fetch returns, so callers must be ready for
	// that.
	if (fAbandoned) {
		done(B_NO_INIT, {});
		return;
	}
	if (const auto& offer = fOwner->Offer()) {
		// Asking the X server would have us answer ourselves.
		ClipboardContent content;
		content.hasAttributeData = true;
		content.attributeData = offer->AttributeData();
		done(B_OK, std::move(content));
		return;
	}
	fReader->Fetch(std::move(done));
}


void
X11Clipboard::Probe(ProbeDone done)
{
	if (fAbandoned) {
		done(B_NO_INIT, false);
		return;
	}
	if (const auto& offer = fOwner->Offer()) {
		done(B_OK, offer->HoldsAttributes());
		return;
	}
	fReader->Probe(std::move(done));
}


void
X11Clipboard::HandOver(std::function<void()> done)
{
	if (fAbandoned || !fOwner->Offer() || fTextOnly) {
		done();
		return;
	}
	fHandOverDone.push_back(std::move(done));
	// A hand-over is under way already; this callback waits for the same end.
	if (fHandOverDone.size() > 1)
		return;
	fHandOverDeadline = system_time() + ClipboardDeadlines::Get().handOver;
	// With no manager nobody would answer, so the keeper's turn comes at once and not after the
	// deadline.
	if (XGetSelectionOwner(fDisplay, fAtoms.clipboardManager) == None) {
		_ManagerDone();
		return;
	}
	// The targets worth saving; the manager fetches them from us (MULTIPLE).
	std::vector<long> targets;
	for (const std::string& name : fOwner->Offer()->Targets())
		targets.push_back(static_cast<long>(fAtoms.Target(name)));
	// Xlib takes format 32 as an array of long, even where long has 64 bits.
	XChangeProperty(fDisplay, fWindow, fAtoms.saveProperty, XA_ATOM, 32, PropModeReplace,
		reinterpret_cast<unsigned char*>(targets.data()), static_cast<int>(targets.size()));
	XConvertSelection(fDisplay, fAtoms.clipboardManager, fAtoms.saveTargets,
		fAtoms.saveProperty, fWindow, CurrentTime);
	XFlush(fDisplay);
}


void
X11Clipboard::_ManagerDone()
{
	// A manager that took the contents owns the selection now.
	const auto& offer = fOwner->Offer();
	// The order matters: the keeper is called last, and so only while we still have an offer and
	// own the selection.
	if (!offer || !fKeeper || XGetSelectionOwner(fDisplay, fAtoms.selection) != fWindow
		|| !fKeeper(*offer)) {
		_FinishHandOver();
		return;
	}
	fAwaitingKeeper = true;
	// The keeper gets the full time anew, so a hand-over can last about twice the handOver time.
	fHandOverDeadline = system_time() + ClipboardDeadlines::Get().handOver;
}


void
X11Clipboard::_FinishHandOver()
{
	fAwaitingKeeper = false;
	std::vector<std::function<void()>> done;
	// The list is emptied before the callbacks run, so one that calls HandOver starts a new
	// hand-over and does not join the finished one.
	done.swap(fHandOverDone);
	for (auto& callback : done)
		callback();
}


bigtime_t
X11Clipboard::NextDeadline() const
{
	if (fAbandoned || fOwner == nullptr)
		return B_INFINITE_TIMEOUT;
	bigtime_t next = std::min(fReader->NextDeadline(), fOwner->NextDeadline());
	// fHandOverDeadline keeps its old value after the end, so it counts only while somebody waits.
	if (!fHandOverDone.empty())
		next = std::min(next, fHandOverDeadline);
	return next;
}


void
X11Clipboard::CheckDeadlines(bigtime_t now)
{
	if (fAbandoned || fOwner == nullptr)
		return;
	fReader->CheckDeadlines(now);
	fOwner->CheckDeadlines(now);
	// A manager that is too slow leads on to the keeper; a keeper that is too slow ends the
	// hand-over, so the callbacks run in either case.
	if (!fHandOverDone.empty() && now >= fHandOverDeadline) {
		if (fAwaitingKeeper)
			_FinishHandOver();
		else
			_ManagerDone();
	}
}

}	// namespace kserver
