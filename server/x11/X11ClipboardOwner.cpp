/*
 * Holds the selection for one offer and answers other clients' requests for it. HandleRequest
 * passes each accepted target to _Convert, directly or pair by pair through _ConvertMultiple, and
 * reports the result with SelectionNotify. Data above the threshold becomes an entry in
 * fTransfers, which HandleTransferEvent advances as the requestor deletes the property and
 * CheckDeadlines drops when it stalls. An entry shares ownership of its bytes, so it can finish
 * after HandleClear or a new Claim has replaced fOffer.
 */
#include "X11ClipboardOwner.h"

#include <algorithm>
#include <climits>

#include <X11/Xatom.h>

#include "../ClipboardTransport.h"

namespace kserver {

namespace {

Bool
IsTimeProperty(Display*, XEvent* event, XPointer arg)
{
	auto* wanted = reinterpret_cast<XPropertyEvent*>(arg);
	return event->type == PropertyNotify && event->xproperty.window == wanted->window
		&& event->xproperty.atom == wanted->atom;
}

}	// namespace


X11ClipboardOwner::X11ClipboardOwner(Display* display, Window window,
	const X11ClipboardAtoms& atoms, bool textOnly)
	:
	fDisplay(display),
	fWindow(window),
	fAtoms(atoms),
	fTextOnly(textOnly)
{
}


// After Abandon the list is empty, so no Xlib call is made on a lost connection.
X11ClipboardOwner::~X11ClipboardOwner()
{
	for (const Transfer& transfer : fTransfers)
		XSelectInput(fDisplay, transfer.requestor, NoEventMask);
}


void
X11ClipboardOwner::SetTransferSizes(size_t threshold, size_t chunkSize)
{
	fIncrThreshold = threshold;
	fChunkSize = chunkSize;
}


void
X11ClipboardOwner::Abandon()
{
	fOffer.reset();
	fTransfers.clear();
}


// XSync waits until the server has handled the append, so its PropertyNotify is already queued
// when XCheckIfEvent looks, given that fWindow selects property changes. Other events stay queued;
// without a match the result is CurrentTime.
Time
X11ClipboardOwner::_ServerTime()
{
	// Appending nothing to a property still tells its time.
	XChangeProperty(fDisplay, fWindow, fAtoms.timeProperty, XA_INTEGER, 8, PropModeAppend,
		nullptr, 0);
	XSync(fDisplay, False);
	XPropertyEvent wanted = {};
	wanted.window = fWindow;
	wanted.atom = fAtoms.timeProperty;
	XEvent event;
	if (XCheckIfEvent(fDisplay, &event, IsTimeProperty, reinterpret_cast<XPointer>(&wanted)))
		return event.xproperty.time;
	return CurrentTime;
}


bool
X11ClipboardOwner::Claim(std::shared_ptr<const ClipboardOffer> offer)
{
	Time time = _ServerTime();
	XSetSelectionOwner(fDisplay, fAtoms.selection, fWindow, time);
	// XSetSelectionOwner returns no verdict, and the server ignores a time older than the last
	// change of owner, so the owner is asked for.
	if (XGetSelectionOwner(fDisplay, fAtoms.selection) != fWindow) {
		fOffer.reset();
		return false;
	}
	fOffer = std::move(offer);
	fClaimTime = time;
	return true;
}


bool
X11ClipboardOwner::HandleClear(const XSelectionClearEvent& clear)
{
	if (clear.selection != fAtoms.selection || !fOffer)
		return false;
	// A clear that was on its way while we claimed again is stale.
	if (XGetSelectionOwner(fDisplay, fAtoms.selection) == fWindow)
		return false;
	fOffer.reset();
	return true;
}


void
X11ClipboardOwner::HandleRequest(const XSelectionRequestEvent& request)
{
	XEvent reply = {};
	reply.xselection.type = SelectionNotify;
	reply.xselection.display = fDisplay;
	reply.xselection.requestor = request.requestor;
	reply.xselection.selection = request.selection;
	reply.xselection.target = request.target;
	reply.xselection.time = request.time;
	reply.xselection.property = None;

	// Obsolete requestors leave the property out: the target names it.
	Atom property = request.property != None ? request.property : request.target;
	// X time is 32 bits of milliseconds and wraps, so the signed difference decides. A claim at
	// 0xFFFFFFF0 and a request at 0x10 differ by 32, which counts as later; a request older than
	// the claim is refused.
	bool inTime = request.time == CurrentTime || fClaimTime == CurrentTime
		|| static_cast<int32_t>(request.time - fClaimTime) >= 0;
	if (request.selection == fAtoms.selection && fOffer && inTime) {
		// MULTIPLE needs a real property, as its list of pairs is read from there.
		bool done = request.target == fAtoms.multiple
			? request.property != None && _ConvertMultiple(request.requestor, property)
			: _Convert(request.requestor, request.target, property);
		if (done)
			reply.xselection.property = property;
	}
	// Sent on refusal too, with the property None, or the requestor would wait for an answer. The
	// property is written before this, so it is there when the event arrives.
	XSendEvent(fDisplay, request.requestor, False, NoEventMask, &reply);
}


bool
X11ClipboardOwner::_Convert(Window requestor, Atom target, Atom property)
{
	if (target == fAtoms.targets) {
		// Xlib takes format 32 data as an array of long, even where long has 64 bits; an array of
		// 32-bit integers would be misread.
		std::vector<long> atoms = {static_cast<long>(fAtoms.targets),
			static_cast<long>(fAtoms.timestamp), static_cast<long>(fAtoms.multiple),
			static_cast<long>(fAtoms.saveTargets)};
		for (const std::string& name : fOffer->Targets()) {
			if (!fTextOnly || name != ClipboardOffer::kAttributeTarget)
				atoms.push_back(static_cast<long>(fAtoms.Target(name)));
		}
		XChangeProperty(fDisplay, requestor, property, XA_ATOM, 32, PropModeReplace,
			reinterpret_cast<unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
		return true;
	}
	if (target == fAtoms.timestamp) {
		long time = static_cast<long>(fClaimTime);
		XChangeProperty(fDisplay, requestor, property, XA_INTEGER, 32, PropModeReplace,
			reinterpret_cast<unsigned char*>(&time), 1);
		return true;
	}
	if (target == fAtoms.saveTargets) {
		// What a clipboard manager answers; we have nothing more to say.
		XChangeProperty(fDisplay, requestor, property, fAtoms.null, 32, PropModeReplace,
			nullptr, 0);
		return true;
	}
	ClipboardOffer::Conversion conversion;
	std::string name = fAtoms.TargetName(target);
	if (name.empty() || (fTextOnly && name == ClipboardOffer::kAttributeTarget)
		|| !fOffer->Convert(name, &conversion))
		return false;
	Atom type = fAtoms.Target(conversion.type);
	// Exactly the threshold still goes out in one piece.
	if (conversion.bytes->size() > fIncrThreshold) {
		_StartTransfer(requestor, property, type, conversion.bytes);
		return true;
	}
	XChangeProperty(fDisplay, requestor, property, type, 8, PropModeReplace,
		conversion.bytes->data(), static_cast<int>(conversion.bytes->size()));
	return true;
}


bool
X11ClipboardOwner::_ConvertMultiple(Window requestor, Atom property)
{
	Atom type = None;
	int format = 0;
	unsigned long count = 0;
	unsigned long after = 0;
	unsigned char* data = nullptr;
	// A requestor that went away answers BadWindow here.
	if (XGetWindowProperty(fDisplay, requestor, property, 0, 1 << 16, False, AnyPropertyType,
			&type, &format, &count, &after, &data) != Success)
		return false;
	if (data == nullptr || format != 32 || count % 2 != 0) {
		if (data != nullptr)
			XFree(data);
		return false;
	}
	std::vector<long> pairs(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
	XFree(data);
	// Each pair is a target and the property to put it in. A failed pair gets None for its
	// property while the others go on, and a nested MULTIPLE fails so that it cannot recurse.
	for (size_t i = 0; i < pairs.size(); i += 2) {
		auto target = static_cast<Atom>(pairs[i]);
		auto into = static_cast<Atom>(pairs[i + 1]);
		if (into == None || target == fAtoms.multiple || !_Convert(requestor, target, into))
			pairs[i + 1] = None;
	}
	XChangeProperty(fDisplay, requestor, property, fAtoms.atomPair, 32, PropModeReplace,
		reinterpret_cast<unsigned char*>(pairs.data()), static_cast<int>(pairs.size()));
	return true;
}


// Announces the size under INCR and waits; the data follows in _ContinueTransfer. A second
// transfer to the same requestor and property replaces the first, as a deletion could not tell
// them apart.
void
X11ClipboardOwner::_StartTransfer(Window requestor, Atom property, Atom type,
	std::shared_ptr<const ClipboardBytes> bytes)
{
	std::erase_if(fTransfers, [&](const Transfer& transfer) {
		return transfer.requestor == requestor && transfer.property == property;
	});
	// Watching starts before the INCR property is written, so its deletion cannot be missed.
	if (!_HasTransfers(requestor))
		XSelectInput(fDisplay, requestor, PropertyChangeMask | StructureNotifyMask);
	long size = static_cast<long>(std::min<size_t>(bytes->size(), LONG_MAX));
	XChangeProperty(fDisplay, requestor, property, fAtoms.incr, 32, PropModeReplace,
		reinterpret_cast<unsigned char*>(&size), 1);
	Transfer transfer;
	transfer.requestor = requestor;
	transfer.property = property;
	transfer.type = type;
	transfer.bytes = std::move(bytes);
	transfer.deadline = system_time() + ClipboardDeadlines::Get().requestor;
	fTransfers.push_back(std::move(transfer));
}


bool
X11ClipboardOwner::HandleTransferEvent(const XEvent& event)
{
	if (event.type == PropertyNotify && _HasTransfers(event.xproperty.window)) {
		_ContinueTransfer(event.xproperty);
		return true;
	}
	if (event.type == DestroyNotify && _HasTransfers(event.xdestroywindow.window)) {
		// The requestor window is gone.
		Window gone = event.xdestroywindow.window;
		std::erase_if(fTransfers,
			[&](const Transfer& transfer) { return transfer.requestor == gone; });
		return true;
	}
	return false;
}


void
X11ClipboardOwner::_ContinueTransfer(const XPropertyEvent& event)
{
	// The requestor deleting the property asks for the next chunk.
	if (event.state != PropertyDelete)
		return;
	auto found = std::find_if(fTransfers.begin(), fTransfers.end(), [&](const Transfer& t) {
		return t.requestor == event.window && t.property == event.atom;
	});
	if (found == fTransfers.end())
		return;
	Transfer& transfer = *found;
	// With 64 KiB chunks, 300 KiB goes out as four of 65536 bytes and one of 45056, and the sixth
	// deletion gets the empty one.
	size_t chunk = std::min(fChunkSize, transfer.bytes->size() - transfer.offset);
	XChangeProperty(fDisplay, transfer.requestor, transfer.property, transfer.type, 8,
		PropModeReplace, transfer.bytes->data() + transfer.offset, static_cast<int>(chunk));
	if (chunk > 0) {
		transfer.offset += chunk;
		// Each chunk renews the deadline, so it limits the requestor's silence and not the whole
		// transfer.
		transfer.deadline = system_time() + ClipboardDeadlines::Get().requestor;
		return;
	}
	// The empty chunk just written ends the transfer.
	Window requestor = transfer.requestor;
	fTransfers.erase(found);
	_Unwatch(requestor);
}


bool
X11ClipboardOwner::_HasTransfers(Window requestor) const
{
	return std::any_of(fTransfers.begin(), fTransfers.end(),
		[&](const Transfer& transfer) { return transfer.requestor == requestor; });
}


void
X11ClipboardOwner::_Unwatch(Window requestor)
{
	if (!_HasTransfers(requestor))
		XSelectInput(fDisplay, requestor, NoEventMask);
}


bigtime_t
X11ClipboardOwner::NextDeadline() const
{
	bigtime_t next = B_INFINITE_TIMEOUT;
	for (const Transfer& transfer : fTransfers)
		next = std::min(next, transfer.deadline);
	return next;
}


void
X11ClipboardOwner::CheckDeadlines(bigtime_t now)
{
	// Requestors are unwatched only after the erase, because _Unwatch looks for transfers that
	// remain. A window with another live transfer stays watched.
	std::vector<Window> stalled;
	std::erase_if(fTransfers, [&](const Transfer& transfer) {
		if (now < transfer.deadline)
			return false;
		stalled.push_back(transfer.requestor);
		return true;
	});
	for (Window requestor : stalled)
		_Unwatch(requestor);
}

}	// namespace kserver
