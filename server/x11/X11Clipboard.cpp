#include "X11Clipboard.h"
#include "X11ClipboardAttach.h"
#include "X11ClipboardKeeper.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include <X11/Xatom.h>
#include <X11/extensions/Xfixes.h>

namespace kserver {

namespace {

// Above this a property is written in chunks (INCR): about what one
// request may carry without BIG-REQUESTS.
constexpr size_t kIncrThreshold = 256 * 1024;
constexpr size_t kChunkSize = 64 * 1024;


Bool
IsTimeProperty(Display*, XEvent* event, XPointer arg)
{
	auto* wanted = reinterpret_cast<XPropertyEvent*>(arg);
	return event->type == PropertyNotify && event->xproperty.window == wanted->window
		&& event->xproperty.atom == wanted->atom;
}

}	// namespace


X11Clipboard::X11Clipboard(Display* display, const char* selection)
	:
	fDisplay(display),
	fSelectionName(selection),
	fTextOnly(strcmp(selection, "CLIPBOARD") != 0)
{
}


X11Clipboard::~X11Clipboard()
{
	if (!fAbandoned && fWindow != None) {
		// Destroying the owner window gives the selection up.
		for (const Transfer& transfer : fTransfers)
			XSelectInput(fDisplay, transfer.requestor, NoEventMask);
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
	const char* names[] = {fSelectionName, "TARGETS", "TIMESTAMP", "MULTIPLE", "SAVE_TARGETS",
		"INCR", "ATOM_PAIR", "NULL", "CLIPBOARD_MANAGER", "UTF8_STRING", "TEXT",
		"text/plain;charset=utf-8", ClipboardOffer::kAttributeTarget, "_KESTRINE_TIME",
		"_KESTRINE_SAVE", "_KESTRINE_CLIP_0", "_KESTRINE_CLIP_1", "_KESTRINE_CLIP_2",
		"_KESTRINE_CLIP_3"};
	static_assert(sizeof(names) / sizeof(names[0]) == sizeof(Atoms) / sizeof(Atom));
	if (!XInternAtoms(fDisplay, const_cast<char**>(names), sizeof(names) / sizeof(names[0]),
			False, reinterpret_cast<Atom*>(&fAtoms)))
		return B_ERROR;

	XSetWindowAttributes attributes = {};
	attributes.event_mask = PropertyChangeMask;
	attributes.override_redirect = True;
	fWindow = XCreateWindow(fDisplay, DefaultRootWindow(fDisplay), -10, -10, 1, 1, 0, 0,
		InputOnly, CopyFromParent, CWEventMask | CWOverrideRedirect, &attributes);
	if (fWindow == None)
		return B_ERROR;

	long maxRequest = XExtendedMaxRequestSize(fDisplay);
	if (maxRequest == 0)
		maxRequest = XMaxRequestSize(fDisplay);
	// Request units are 4 bytes; leave room for the request's header.
	size_t maxBytes = static_cast<size_t>(std::max(1024L, maxRequest * 4 - 256));
	fIncrThreshold = std::min(kIncrThreshold, maxBytes);
	fChunkSize = std::min(kChunkSize, maxBytes);

	int errorBase = 0;
	int major = 5;
	int minor = 0;
	if (XFixesQueryExtension(fDisplay, &fXFixesEventBase, &errorBase)
		&& XFixesQueryVersion(fDisplay, &major, &minor)) {
		// Another client may claim before the X server has our
		// subscription, and that claim then sends us nothing: subscribe with
		// a round trip, and count an owner that changed meanwhile.
		Window before = XGetSelectionOwner(fDisplay, fAtoms.clipboard);
		XFixesSelectSelectionInput(fDisplay, fWindow, fAtoms.clipboard,
			XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask
				| XFixesSelectionClientCloseNotifyMask);
		XSync(fDisplay, False);
		if (XGetSelectionOwner(fDisplay, fAtoms.clipboard) != before)
			_Changed();
	} else {
		fXFixesEventBase = -1;
	}
	XFlush(fDisplay);
	return B_OK;
}


void
X11Clipboard::Abandon()
{
	fAbandoned = true;
	fOffer.reset();
	fTransfers.clear();
	if (fFetch) {
		FetchDone done = std::move(fFetch->done);
		fFetch.reset();
		done(B_NO_INIT, {});
	}
	while (!fWaiting.empty()) {
		FetchDone done = std::move(fWaiting.front().done);
		fWaiting.pop_front();
		done(B_NO_INIT, {});
	}
	_FinishHandOver();
}


void
X11Clipboard::NativeConnectionLost()
{
	Abandon();
	// What we owned is gone with the connection, and another owner's data
	// can no longer be fetched.
	_Changed();
}


void
X11Clipboard::SetEvents(ClipboardEvents* events)
{
	fEvents = events;
	if (fEvents != nullptr && fUnreportedChange) {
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
	if (fXFixesEventBase >= 0 && event.type == fXFixesEventBase + XFixesSelectionNotify) {
		auto& notify = reinterpret_cast<XFixesSelectionNotifyEvent&>(event);
		if (notify.window != fWindow)
			return false;
		// Our own claims were counted when they were made.
		if (notify.selection == fAtoms.clipboard && notify.owner != fWindow)
			_OwnerChanged();
		return true;
	}
	switch (event.type) {
		case SelectionRequest:
			if (event.xselectionrequest.owner != fWindow)
				return false;
			_HandleRequest(event.xselectionrequest);
			return true;
		case SelectionClear:
			if (event.xselectionclear.window != fWindow)
				return false;
			_HandleClear(event.xselectionclear);
			return true;
		case SelectionNotify:
			if (event.xselection.requestor != fWindow)
				return false;
			_HandleNotify(event.xselection);
			return true;
		case PropertyNotify:
			if (event.xproperty.window == fWindow) {
				_ReadChunk(event.xproperty);
				return true;
			}
			if (!_HasTransfers(event.xproperty.window))
				return false;
			_ContinueTransfer(event.xproperty);
			return true;
		case DestroyNotify:
			if (!_HasTransfers(event.xdestroywindow.window))
				return false;
			_DropTransfers(event.xdestroywindow.window);
			return true;
		default:
			return false;
	}
}


Time
X11Clipboard::_ServerTime()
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


Atom
X11Clipboard::_TargetAtom(const std::string& name) const
{
	if (name == ClipboardOffer::kAttributeTarget)
		return fAtoms.attribute;
	if (name == "UTF8_STRING")
		return fAtoms.utf8String;
	if (name == "TEXT")
		return fAtoms.text;
	if (name == "text/plain;charset=utf-8")
		return fAtoms.plainUtf8;
	if (name == "STRING")
		return XA_STRING;
	return None;
}


std::string
X11Clipboard::_TargetName(Atom atom) const
{
	if (atom == fAtoms.attribute)
		return ClipboardOffer::kAttributeTarget;
	if (atom == fAtoms.utf8String)
		return "UTF8_STRING";
	if (atom == fAtoms.text)
		return "TEXT";
	if (atom == fAtoms.plainUtf8)
		return "text/plain;charset=utf-8";
	if (atom == XA_STRING)
		return "STRING";
	return std::string();
}


void
X11Clipboard::Claim(std::shared_ptr<const ClipboardOffer> offer)
{
	if (fAbandoned)
		return;
	Time time = _ServerTime();
	XSetSelectionOwner(fDisplay, fAtoms.clipboard, fWindow, time);
	if (XGetSelectionOwner(fDisplay, fAtoms.clipboard) != fWindow) {
		fOffer.reset();
		_Changed();
		return;
	}
	fOffer = std::move(offer);
	fClaimTime = time;
}


void
X11Clipboard::_HandleClear(const XSelectionClearEvent& clear)
{
	if (clear.selection != fAtoms.clipboard || !fOffer)
		return;
	// A clear that was on its way while we claimed again is stale.
	if (XGetSelectionOwner(fDisplay, fAtoms.clipboard) == fWindow)
		return;
	fOffer.reset();
	if (!WatchesOwners())
		_OwnerChanged();
}


void
X11Clipboard::_OwnerChanged()
{
	_Changed();
	if (fAwaitingKeeper && XGetSelectionOwner(fDisplay, fAtoms.clipboard) != fWindow)
		_FinishHandOver();
}


void
X11Clipboard::_HandleRequest(const XSelectionRequestEvent& request)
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
	bool inTime = request.time == CurrentTime || fClaimTime == CurrentTime
		|| static_cast<int32_t>(request.time - fClaimTime) >= 0;
	if (request.selection == fAtoms.clipboard && fOffer && inTime) {
		bool done = request.target == fAtoms.multiple
			? request.property != None && _ConvertMultiple(request.requestor, property)
			: _Convert(request.requestor, request.target, property);
		if (done)
			reply.xselection.property = property;
	}
	XSendEvent(fDisplay, request.requestor, False, NoEventMask, &reply);
}


bool
X11Clipboard::_Convert(Window requestor, Atom target, Atom property)
{
	if (target == fAtoms.targets) {
		std::vector<long> atoms = {static_cast<long>(fAtoms.targets),
			static_cast<long>(fAtoms.timestamp), static_cast<long>(fAtoms.multiple),
			static_cast<long>(fAtoms.saveTargets)};
		for (const std::string& name : fOffer->Targets()) {
			if (!fTextOnly || name != ClipboardOffer::kAttributeTarget)
				atoms.push_back(static_cast<long>(_TargetAtom(name)));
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
	std::string name = _TargetName(target);
	if (name.empty() || (fTextOnly && name == ClipboardOffer::kAttributeTarget)
		|| !fOffer->Convert(name, &conversion))
		return false;
	Atom type = _TargetAtom(conversion.type);
	if (conversion.bytes->size() > fIncrThreshold) {
		_StartTransfer(requestor, property, type, conversion.bytes);
		return true;
	}
	XChangeProperty(fDisplay, requestor, property, type, 8, PropModeReplace,
		conversion.bytes->data(), static_cast<int>(conversion.bytes->size()));
	return true;
}


bool
X11Clipboard::_ConvertMultiple(Window requestor, Atom property)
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


void
X11Clipboard::_StartTransfer(Window requestor, Atom property, Atom type,
	std::shared_ptr<const ClipboardBytes> bytes)
{
	std::erase_if(fTransfers, [&](const Transfer& transfer) {
		return transfer.requestor == requestor && transfer.property == property;
	});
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


void
X11Clipboard::_ContinueTransfer(const XPropertyEvent& event)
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
	size_t chunk = std::min(fChunkSize, transfer.bytes->size() - transfer.offset);
	XChangeProperty(fDisplay, transfer.requestor, transfer.property, transfer.type, 8,
		PropModeReplace, transfer.bytes->data() + transfer.offset, static_cast<int>(chunk));
	if (chunk > 0) {
		transfer.offset += chunk;
		transfer.deadline = system_time() + ClipboardDeadlines::Get().requestor;
		return;
	}
	// The empty chunk just written ends the transfer.
	Window requestor = transfer.requestor;
	fTransfers.erase(found);
	if (!_HasTransfers(requestor))
		XSelectInput(fDisplay, requestor, NoEventMask);
}


bool
X11Clipboard::_HasTransfers(Window requestor) const
{
	return std::any_of(fTransfers.begin(), fTransfers.end(),
		[&](const Transfer& transfer) { return transfer.requestor == requestor; });
}


void
X11Clipboard::_DropTransfers(Window requestor)
{
	std::erase_if(fTransfers,
		[&](const Transfer& transfer) { return transfer.requestor == requestor; });
}


void
X11Clipboard::Fetch(FetchDone done)
{
	if (fAbandoned) {
		done(B_NO_INIT, {});
		return;
	}
	if (fOffer) {
		// Asking the X server would have us answer ourselves.
		ClipboardContent content;
		content.hasAttributeData = true;
		content.attributeData = fOffer->AttributeData();
		done(B_OK, std::move(content));
		return;
	}
	fWaiting.push_back({std::move(done), false});
	if (!fFetch)
		_StartNextFetch();
}


void
X11Clipboard::Probe(ProbeDone done)
{
	if (fAbandoned) {
		done(B_NO_INIT, false);
		return;
	}
	if (fOffer) {
		done(B_OK, fOffer->HoldsAttributes());
		return;
	}
	fWaiting.push_back({[done](status_t status, ClipboardContent content) {
		done(status, status == B_OK && content.hasAttributeData);
	}, true});
	if (!fFetch)
		_StartNextFetch();
}


void
X11Clipboard::_StartNextFetch()
{
	while (!fFetch && !fWaiting.empty()) {
		auto fetch = std::make_unique<FetchState>();
		fetch->done = std::move(fWaiting.front().done);
		fetch->probe = fWaiting.front().probe;
		fWaiting.pop_front();
		if (XGetSelectionOwner(fDisplay, fAtoms.clipboard) == None) {
			fetch->done(B_ENTRY_NOT_FOUND, {});
			continue;
		}
		fetch->endDeadline = system_time() + ClipboardDeadlines::Get().fetch;
		fFetch = std::move(fetch);
		_Request(Step::Targets, fAtoms.targets);
	}
}


void
X11Clipboard::_Request(Step step, Atom target)
{
	FetchState& fetch = *fFetch;
	fetch.step = step;
	fetch.target = target;
	// A fresh property per request, so that a late answer to an earlier
	// one is not taken for this one's.
	fetch.property = fAtoms.fetchProperty[fNextProperty++ % 4];
	fetch.incremental = false;
	fetch.type = None;
	fetch.format = 0;
	fetch.bytes.clear();
	fetch.items.clear();
	fetch.stepDeadline = system_time() + ClipboardDeadlines::Get().step;
	XDeleteProperty(fDisplay, fWindow, fetch.property);
	XConvertSelection(fDisplay, fAtoms.clipboard, target, fetch.property, fWindow, CurrentTime);
	XFlush(fDisplay);
}


void
X11Clipboard::_HandleNotify(const XSelectionEvent& notify)
{
	if (notify.selection == fAtoms.clipboardManager) {
		if (notify.property != None)
			XDeleteProperty(fDisplay, fWindow, notify.property);
		if (!fHandOverDone.empty() && !fAwaitingKeeper)
			_ManagerDone();
		return;
	}
	if (!fFetch || notify.selection != fAtoms.clipboard || notify.target != fFetch->target
		|| (notify.property != None && notify.property != fFetch->property))
		return;
	if (notify.property == None) {
		_Refused();
		return;
	}
	bool isIncr = false;
	bool more = false;
	if (!_ReadProperty(&isIncr, &more))
		return;
	if (isIncr) {
		// Deleting the INCR property (done by the read) starts the chunks.
		fFetch->incremental = true;
		fFetch->type = None;
		fFetch->stepDeadline = system_time() + ClipboardDeadlines::Get().step;
		return;
	}
	_StepDone();
}


void
X11Clipboard::_ReadChunk(const XPropertyEvent& event)
{
	if (!fFetch || !fFetch->incremental || event.atom != fFetch->property
		|| event.state != PropertyNewValue)
		return;
	bool isIncr = false;
	bool more = false;
	if (!_ReadProperty(&isIncr, &more))
		return;
	if (more) {
		fFetch->stepDeadline = system_time() + ClipboardDeadlines::Get().step;
		return;
	}
	_StepDone();
}


bool
X11Clipboard::_ReadProperty(bool* isIncr, bool* more)
{
	FetchState& fetch = *fFetch;
	size_t room = kMaxFetchBytes - std::min(kMaxFetchBytes, fetch.bytes.size()
		+ fetch.items.size() * 4);
	Atom type = None;
	int format = 0;
	unsigned long count = 0;
	unsigned long after = 0;
	unsigned char* data = nullptr;
	if (XGetWindowProperty(fDisplay, fWindow, fetch.property, 0,
			static_cast<long>(room / 4 + 1), True, AnyPropertyType, &type, &format, &count,
			&after, &data) != Success) {
		_FinishFetch(B_ERROR);
		return false;
	}
	if (after > 0) {
		// More than we take: a read that leaves bytes does not delete.
		if (data != nullptr)
			XFree(data);
		XDeleteProperty(fDisplay, fWindow, fetch.property);
		_FinishFetch(B_NO_MEMORY);
		return false;
	}
	if (!fetch.incremental && type == fAtoms.incr) {
		if (data != nullptr)
			XFree(data);
		*isIncr = true;
		return true;
	}
	if (fetch.incremental && count == 0) {
		if (data != nullptr)
			XFree(data);
		// No property: an event for a chunk already taken. An empty one
		// ends the transfer.
		*more = type == None;
		return true;
	}
	if (fetch.type == None) {
		fetch.type = type;
		fetch.format = format;
	} else if (type != fetch.type || format != fetch.format) {
		if (data != nullptr)
			XFree(data);
		_FinishFetch(B_BAD_TYPE);
		return false;
	}
	if (data != nullptr) {
		if (format == 32) {
			auto* items = reinterpret_cast<long*>(data);
			fetch.items.insert(fetch.items.end(), items, items + count);
		} else {
			size_t size = count * static_cast<size_t>(format / 8);
			fetch.bytes.insert(fetch.bytes.end(), data, data + size);
		}
		XFree(data);
	}
	if (fetch.bytes.size() + fetch.items.size() * 4 > kMaxFetchBytes) {
		_FinishFetch(B_NO_MEMORY);
		return false;
	}
	*more = fetch.incremental;
	return true;
}


void
X11Clipboard::_StepDone()
{
	FetchState& fetch = *fFetch;
	switch (fetch.step) {
		case Step::Targets:
		{
			if (fetch.format != 32 || (fetch.type != XA_ATOM && fetch.type != fAtoms.targets)) {
				_Refused();
				return;
			}
			auto offered = [&](Atom atom) {
				return std::find(fetch.items.begin(), fetch.items.end(), static_cast<long>(atom))
					!= fetch.items.end();
			};
			if (fetch.probe) {
				// The data itself is taken when it is pasted.
				ClipboardContent content;
				content.hasAttributeData = offered(fAtoms.attribute);
				_FinishFetch(B_OK, std::move(content));
				return;
			}
			if (!fTextOnly && offered(fAtoms.attribute)) {
				_Request(Step::Attribute, fAtoms.attribute);
				return;
			}
			for (const std::string& name : ClipboardOffer::TextTargets()) {
				if (offered(_TargetAtom(name))) {
					_Request(Step::Text, _TargetAtom(name));
					return;
				}
			}
			_FinishFetch(B_OK);
			return;
		}
		case Step::Attribute:
		{
			// Some owners answer every target with the same bytes: only the
			// private type is attribute data.
			if (fetch.type != fAtoms.attribute || fetch.format != 8) {
				if (fetch.targetsRefused)
					_Request(Step::Text, fAtoms.utf8String);
				else
					_FinishFetch(B_BAD_TYPE);
				return;
			}
			ClipboardContent content;
			content.hasAttributeData = true;
			content.attributeData = std::move(fetch.bytes);
			_FinishFetch(B_OK, std::move(content));
			return;
		}
		case Step::Text:
		{
			if (fetch.format != 8 || (fetch.type != fAtoms.utf8String
					&& fetch.type != fAtoms.plainUtf8 && fetch.type != XA_STRING)) {
				_FinishFetch(B_BAD_TYPE);
				return;
			}
			ClipboardContent content;
			content.hasText = true;
			std::string_view bytes(reinterpret_cast<const char*>(fetch.bytes.data()),
				fetch.bytes.size());
			content.text = fetch.type == XA_STRING ? ClipboardOffer::Latin1ToUtf8(bytes)
				: std::string(bytes);
			_FinishFetch(B_OK, std::move(content));
			return;
		}
	}
}


void
X11Clipboard::_Refused()
{
	FetchState& fetch = *fFetch;
	// An owner without TARGETS may still have the data: ask for it
	// directly, then for text.
	if (fetch.step == Step::Targets) {
		fetch.targetsRefused = true;
		if (fTextOnly)
			_Request(Step::Text, fAtoms.utf8String);
		else
			_Request(Step::Attribute, fAtoms.attribute);
	} else if (fetch.step == Step::Attribute && fetch.targetsRefused) {
		_Request(Step::Text, fAtoms.utf8String);
	} else {
		_FinishFetch(B_ERROR);
	}
}


void
X11Clipboard::_FinishFetch(status_t status, ClipboardContent content)
{
	std::unique_ptr<FetchState> fetch = std::move(fFetch);
	if (!fAbandoned)
		XDeleteProperty(fDisplay, fWindow, fetch->property);
	fetch->done(status, std::move(content));
	if (!fAbandoned)
		_StartNextFetch();
}


void
X11Clipboard::HandOver(std::function<void()> done)
{
	if (fAbandoned || !fOffer || fTextOnly) {
		done();
		return;
	}
	fHandOverDone.push_back(std::move(done));
	if (fHandOverDone.size() > 1)
		return;
	fHandOverDeadline = system_time() + ClipboardDeadlines::Get().handOver;
	if (XGetSelectionOwner(fDisplay, fAtoms.clipboardManager) == None) {
		_ManagerDone();
		return;
	}
	// The targets worth saving; the manager fetches them from us (MULTIPLE).
	std::vector<long> targets;
	for (const std::string& name : fOffer->Targets())
		targets.push_back(static_cast<long>(_TargetAtom(name)));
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
	if (!fOffer || !fKeeper || XGetSelectionOwner(fDisplay, fAtoms.clipboard) != fWindow
		|| !fKeeper(*fOffer)) {
		_FinishHandOver();
		return;
	}
	fAwaitingKeeper = true;
	fHandOverDeadline = system_time() + ClipboardDeadlines::Get().handOver;
}


void
X11Clipboard::_FinishHandOver()
{
	fAwaitingKeeper = false;
	std::vector<std::function<void()>> done;
	done.swap(fHandOverDone);
	for (auto& callback : done)
		callback();
}


bigtime_t
X11Clipboard::NextDeadline() const
{
	bigtime_t next = B_INFINITE_TIMEOUT;
	if (fFetch)
		next = std::min({next, fFetch->stepDeadline, fFetch->endDeadline});
	for (const Transfer& transfer : fTransfers)
		next = std::min(next, transfer.deadline);
	if (!fHandOverDone.empty())
		next = std::min(next, fHandOverDeadline);
	return next;
}


void
X11Clipboard::CheckDeadlines(bigtime_t now)
{
	if (fAbandoned)
		return;
	if (fFetch && (now >= fFetch->stepDeadline || now >= fFetch->endDeadline))
		_FinishFetch(B_TIMED_OUT);
	std::vector<Window> stalled;
	std::erase_if(fTransfers, [&](const Transfer& transfer) {
		if (now < transfer.deadline)
			return false;
		stalled.push_back(transfer.requestor);
		return true;
	});
	for (Window requestor : stalled) {
		if (!_HasTransfers(requestor))
			XSelectInput(fDisplay, requestor, NoEventMask);
	}
	if (!fHandOverDone.empty() && now >= fHandOverDeadline) {
		if (fAwaitingKeeper)
			_FinishHandOver();
		else
			_ManagerDone();
	}
}



ClipboardTransport*
AttachX11Clipboard(DisplayServer& server, bool primary)
{
	auto* display = static_cast<Display*>(server.NativeDisplay());
	if (display == nullptr)
		return nullptr;
	auto clipboard = std::make_unique<X11Clipboard>(display, primary ? "PRIMARY" : "CLIPBOARD");
	if (clipboard->Open() != B_OK)
		return nullptr;
	if (!primary)
		clipboard->SetKeeper(&X11ClipboardKeeper::Spawn);
	server.AddNativeEventFilter(clipboard.get());
	server.AddDeadlineSource(clipboard.get());
	// Heard by the server until the process ends; never deleted, since the
	// server thread may still call it while the process exits.
	return clipboard.release();
}

}	// namespace kserver
