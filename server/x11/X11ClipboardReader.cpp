/*
 * Reads the selection from whichever client owns it, one queued request at a time. Fetch and Probe
 * fill fWaiting; _StartNext sets fFetch and asks for TARGETS, and each reply goes through
 * _Answered to the handler of the current step. That handler either sends the next _Request or
 * calls _Finish, which answers the caller and starts the next in the queue. fFetch is set while a
 * request is running, which keeps two from overlapping.
 */
#include "X11ClipboardReader.h"

#include <algorithm>

#include <X11/Xatom.h>

namespace kserver {

X11ClipboardReader::X11ClipboardReader(Display* display, Window window,
	const X11ClipboardAtoms& atoms, bool textOnly)
	:
	fDisplay(display),
	fAtoms(atoms),
	fTextOnly(textOnly),
	fReader(display, window, atoms.incr)
{
}


void
X11ClipboardReader::Fetch(FetchDone done)
{
	fWaiting.push_back({std::move(done), false});
	if (!fFetch)
		_StartNext();
}


// Shares the queue with Fetch. It normally ends after TARGETS, but if that is refused it takes the
// fallback steps of a fetch, and the answer comes from the data that arrives.
void
X11ClipboardReader::Probe(ProbeDone done)
{
	fWaiting.push_back({[done](status_t status, ClipboardContent content) {
		done(status, status == B_OK && content.hasAttributeData);
	}, true});
	if (!fFetch)
		_StartNext();
}


void
X11ClipboardReader::Abandon()
{
	fReader.Cancel(true);
	if (fFetch) {
		FetchDone done = std::move(fFetch->request.done);
		fFetch.reset();
		done(B_NO_INIT, {});
	}
	while (!fWaiting.empty()) {
		FetchDone done = std::move(fWaiting.front().done);
		fWaiting.pop_front();
		done(B_NO_INIT, {});
	}
}


void
X11ClipboardReader::_StartNext()
{
	while (!fFetch && !fWaiting.empty()) {
		Request request = std::move(fWaiting.front());
		fWaiting.pop_front();
		if (XGetSelectionOwner(fDisplay, fAtoms.selection) == None) {
			request.done(B_ENTRY_NOT_FOUND, {});
			continue;
		}
		fFetch = std::make_unique<FetchState>();
		fFetch->request = std::move(request);
		// One deadline for the whole fetch: its steps, up to three, share it.
		fFetch->endDeadline = system_time() + ClipboardDeadlines::Get().fetch;
		_Request(Step::Targets, fAtoms.targets);
	}
}


void
X11ClipboardReader::_Request(Step step, Atom target)
{
	fFetch->step = step;
	// A fresh property per request, so that a late answer to an earlier
	// one is not taken for this one's.
	Atom property = fAtoms.fetchProperty[fNextProperty++ % 4];
	fReader.Read(fAtoms.selection, target, property, CurrentTime, fFetch->endDeadline,
		[this](X11SelectionReader::Result result) { _Answered(std::move(result)); });
}


void
X11ClipboardReader::_Answered(X11SelectionReader::Result result)
{
	if (result.status == B_NOT_ALLOWED) {
		_Refused();
		return;
	}
	if (result.status != B_OK) {
		_Finish(result.status);
		return;
	}
	switch (fFetch->step) {
		case Step::Targets:
			_TargetsArrived(result);
			break;
		case Step::Attribute:
			_AttributeArrived(std::move(result));
			break;
		case Step::Text:
			_TextArrived(result);
			break;
	}
}


void
X11ClipboardReader::_TargetsArrived(const X11SelectionReader::Result& result)
{
	// Owners may label the list ATOM or TARGETS, and both are taken. Any other shape counts as a
	// refusal, not as an empty list.
	if (result.format != 32 || (result.type != XA_ATOM && result.type != fAtoms.targets)) {
		_Refused();
		return;
	}
	auto offered = [&](Atom atom) {
		return std::find(result.items.begin(), result.items.end(), static_cast<long>(atom))
			!= result.items.end();
	};
	if (fFetch->request.probe) {
		// The data itself is taken when it is pasted.
		ClipboardContent content;
		content.hasAttributeData = offered(fAtoms.attribute);
		_Finish(B_OK, std::move(content));
		return;
	}
	if (!fTextOnly && offered(fAtoms.attribute)) {
		_Request(Step::Attribute, fAtoms.attribute);
		return;
	}
	// The order of TextTargets() decides, not the order in which the owner lists its targets.
	for (const std::string& name : ClipboardOffer::TextTargets()) {
		if (offered(fAtoms.Target(name))) {
			_Request(Step::Text, fAtoms.Target(name));
			return;
		}
	}
	// The owner has nothing usable, which is a success without content.
	_Finish(B_OK);
}


void
X11ClipboardReader::_AttributeArrived(X11SelectionReader::Result result)
{
	// Some owners answer every target with the same bytes: only the
	// private type is attribute data.
	if (result.type != fAtoms.attribute || result.format != 8) {
		// An owner that listed the attribute and sends another type is an error; after a refused
		// TARGETS it was only a guess, so text is tried.
		if (fFetch->targetsRefused)
			_Request(Step::Text, fAtoms.utf8String);
		else
			_Finish(B_BAD_TYPE);
		return;
	}
	ClipboardContent content;
	content.hasAttributeData = true;
	content.attributeData = std::move(result.bytes);
	_Finish(B_OK, std::move(content));
}


void
X11ClipboardReader::_TextArrived(const X11SelectionReader::Result& result)
{
	// The type of the reply decides the encoding, since TEXT lets the owner choose it. STRING is
	// Latin-1: byte 0xE9 becomes 0xC3 0xA9.
	if (result.format != 8 || (result.type != fAtoms.utf8String
			&& result.type != fAtoms.plainUtf8 && result.type != XA_STRING)) {
		_Finish(B_BAD_TYPE);
		return;
	}
	ClipboardContent content;
	content.hasText = true;
	std::string_view bytes(reinterpret_cast<const char*>(result.bytes.data()),
		result.bytes.size());
	content.text = result.type == XA_STRING ? ClipboardOffer::Latin1ToUtf8(bytes)
		: std::string(bytes);
	_Finish(B_OK, std::move(content));
}


void
X11ClipboardReader::_Refused()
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
		_Finish(B_ERROR);
	}
}


void
X11ClipboardReader::_Finish(status_t status, ClipboardContent content)
{
	// fFetch is cleared before the callback, so a Fetch made inside it can start at once;
	// _StartNext then finds fFetch set and does nothing.
	std::unique_ptr<FetchState> fetch = std::move(fFetch);
	fetch->request.done(status, std::move(content));
	_StartNext();
}

}	// namespace kserver
