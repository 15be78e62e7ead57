/*
 * Fetches one selection at a time into a property of fWindow and hands the result to a callback.
 * Read asks for the conversion; HandleEvent then picks out the events of that read, and _Take
 * collects the property, once for a plain answer or chunk by chunk for INCR. Success, failure and
 * timeout end in _Finish, which runs the callback, while Cancel drops the read without running it.
 */
#include "X11SelectionReader.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "../ClipboardTransport.h"

namespace kserver {

X11SelectionReader::X11SelectionReader(Display* display, Window window, Atom incr)
	:
	fDisplay(display),
	fWindow(window),
	fIncr(incr)
{
}


void
X11SelectionReader::Read(Atom selection, Atom target, Atom property, Time time,
	bigtime_t endDeadline, Done done)
{
	State state;
	state.done = std::move(done);
	state.selection = selection;
	state.target = target;
	state.property = property;
	// The step deadline is renewed as data arrives; the end deadline bounds the whole read.
	state.stepDeadline = system_time() + ClipboardDeadlines::Get().step;
	state.endDeadline = endDeadline;
	fRead = std::move(state);
	// Clears a leftover value before the request, so that it cannot be taken for the answer.
	XDeleteProperty(fDisplay, fWindow, property);
	XConvertSelection(fDisplay, selection, target, property, fWindow, time);
	XFlush(fDisplay);
}


void
X11SelectionReader::Cancel(bool connectionGone)
{
	if (fRead && !connectionGone)
		XDeleteProperty(fDisplay, fWindow, fRead->property);
	fRead.reset();
}


bool
X11SelectionReader::HandleEvent(const XEvent& event)
{
	if (!fRead)
		return false;
	if (event.type == SelectionNotify) {
		const XSelectionEvent& notify = event.xselection;
		// A property of None is a refusal and still belongs to this read.
		if (notify.requestor != fWindow || notify.selection != fRead->selection
			|| notify.target != fRead->target
			|| (notify.property != None && notify.property != fRead->property))
			return false;
		_Answered(notify);
		return true;
	}
	if (event.type == PropertyNotify && event.xproperty.window == fWindow
		&& event.xproperty.atom == fRead->property) {
		_ChunkArrived(event.xproperty);
		return true;
	}
	return false;
}


void
X11SelectionReader::_Answered(const XSelectionEvent& notify)
{
	if (fRead->incremental)
		return;
	if (notify.property == None)
		_Finish(B_NOT_ALLOWED);
	else
		_Take();
}


void
X11SelectionReader::_ChunkArrived(const XPropertyEvent& event)
{
	// Before INCR is known, SelectionNotify says when to read. Deletions, our own included, also
	// raise this event and are skipped by the state check.
	if (fRead->incremental && event.state == PropertyNewValue)
		_Take();
}


void
X11SelectionReader::_Take()
{
	bool isIncr = false;
	bool more = false;
	if (!_ReadProperty(&isIncr, &more))
		return;
	if (isIncr) {
		// Deleting the INCR property (done by the read) starts the chunks.
		fRead->incremental = true;
		fRead->result.type = None;
	}
	if (isIncr || more) {
		fRead->stepDeadline = system_time() + ClipboardDeadlines::Get().step;
		return;
	}
	_Finish(B_OK);
}


bool
X11SelectionReader::_ReadProperty(bool* isIncr, bool* more)
{
	constexpr size_t kMax = ClipboardTransport::kMaxFetchBytes;
	Result& result = fRead->result;
	// Items count as 4 bytes each, their size in the protocol, even where a long takes 8.
	size_t room = kMax - std::min(kMax, result.bytes.size() + result.items.size() * 4);
	Atom type = None;
	int format = 0;
	unsigned long count = 0;
	unsigned long after = 0;
	unsigned char* data = nullptr;
	// Lengths are in 32-bit units.
	if (XGetWindowProperty(fDisplay, fWindow, fRead->property, 0,
			static_cast<long>(room / 4 + 1), True, AnyPropertyType, &type, &format, &count,
			&after, &data) != Success) {
		_Finish(B_ERROR);
		return false;
	}
	// Freed on every way out.
	std::unique_ptr<unsigned char, int (*)(void*)> owned(data, XFree);
	if (after > 0) {
		// More than we take: a read that leaves bytes does not delete.
		_Finish(B_NO_MEMORY);
		return false;
	}
	if (!fRead->incremental && type == fIncr) {
		*isIncr = true;
		return true;
	}
	// Zero items mean two things: with no type the property is absent and the wait goes on; with a
	// type it is the empty chunk that ends the transfer.
	if (fRead->incremental && count == 0) {
		// No property: an event for a chunk already taken. An empty one
		// ends the transfer.
		*more = type == None;
		return true;
	}
	if (result.type == None) {
		result.type = type;
		result.format = format;
	} else if (type != result.type || format != result.format) {
		_Finish(B_BAD_TYPE);
		return false;
	}
	if (data != nullptr) {
		if (format == 32) {
			auto* items = reinterpret_cast<long*>(data);
			result.items.insert(result.items.end(), items, items + count);
		} else {
			size_t size = count * static_cast<size_t>(format / 8);
			result.bytes.insert(result.bytes.end(), data, data + size);
		}
	}
	// The request is rounded up to whole units, so it can pass the cap by a few bytes: a room of
	// 10 asks for 3 units, 12 bytes.
	if (result.bytes.size() + result.items.size() * 4 > kMax) {
		_Finish(B_NO_MEMORY);
		return false;
	}
	*more = fRead->incremental;
	return true;
}


void
X11SelectionReader::_Finish(status_t status)
{
	// The state is moved out and fRead emptied first, so a read begun by the callback is not wiped
	// out here.
	State state = std::move(*fRead);
	fRead.reset();
	XDeleteProperty(fDisplay, fWindow, state.property);
	state.result.status = status;
	// May start the next read.
	state.done(std::move(state.result));
}


bigtime_t
X11SelectionReader::NextDeadline() const
{
	return fRead ? std::min(fRead->stepDeadline, fRead->endDeadline) : B_INFINITE_TIMEOUT;
}


void
X11SelectionReader::CheckDeadlines(bigtime_t now)
{
	if (fRead && (now >= fRead->stepDeadline || now >= fRead->endDeadline))
		_Finish(B_TIMED_OUT);
}

}	// namespace kserver
