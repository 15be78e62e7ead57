/*
 * Plays the source's side of XDND over Xlib, one blocking drag at a time. Drag claims
 * XdndSelection, announces itself and its position, waits for the status, drops, and then answers
 * events until the target reports that it finished or the deadline passes. _Serve answers a
 * request for the data, either at once or by starting an INCR transfer; _Continue then sends one
 * piece for each deletion of the property, using the transfer state kept in the members. Events
 * are read only inside Drag, so nothing is served between drags.
 */
#include "DropSource.h"

#include <poll.h>
#include <time.h>

#include <algorithm>

#include <X11/Xatom.h>

namespace e2e_drop {

namespace {

// Microseconds on a clock that setting the system time doesn't move, so deadlines hold. 2 s and
// 500000000 ns give 2500000.
long long
Now()
{
	timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	return now.tv_sec * 1000000LL + now.tv_nsec / 1000;
}


// Xlib's default handler ends the process on a protocol error, such as a window that is already
// gone. With this one the call merely fails and the test can report it. The handler applies to the
// whole process, not just this connection.
int
IgnoreErrors(Display*, XErrorEvent*)
{
	return 0;
}

// Five seconds in the unit of Now. Drag starts it afresh for the status and for the finish, so one
// drag can take about twice as long.
const long long kWait = 5000000;
const size_t kChunk = 64 * 1024;

}	// namespace


DragSource::DragSource(const std::string& display)
{
	XSetErrorHandler(IgnoreErrors);
	fDisplay = XOpenDisplay(display.c_str());
	if (fDisplay == nullptr)
		return;
	XSetWindowAttributes attributes = {};
	attributes.event_mask = PropertyChangeMask;
	// Never mapped: it only owns the selection and identifies the source in messages. An InputOnly
	// window must have depth and border width 0. If the display didn't open, fWindow stays None,
	// which IsOpen reports.
	fWindow = XCreateWindow(fDisplay, DefaultRootWindow(fDisplay), -10, -10, 1, 1, 0, 0,
		InputOnly, CopyFromParent, CWEventMask, &attributes);
}


DragSource::~DragSource()
{
	if (fDisplay == nullptr)
		return;
	if (fWindow != None)
		XDestroyWindow(fDisplay, fWindow);
	XCloseDisplay(fDisplay);
}


Atom
DragSource::_Atom(const char* name)
{
	return XInternAtom(fDisplay, name, False);
}


std::string
DragSource::_Name(Atom atom)
{
	if (atom == None)
		return "";
	char* name = XGetAtomName(fDisplay, atom);
	std::string result = name != nullptr ? name : "?";
	if (name != nullptr)
		XFree(name);
	return result;
}


long
DragSource::AwareVersion(unsigned long target)
{
	Atom type = None;
	int format = 0;
	unsigned long count = 0;
	unsigned long after = 0;
	unsigned char* data = nullptr;
	if (XGetWindowProperty(fDisplay, target, _Atom("XdndAware"), 0, 1, False, XA_ATOM, &type,
			&format, &count, &after, &data) != Success || data == nullptr)
		return -1;
	// Xlib hands out format 32 data as an array of long, even where long has 64 bits. A missing
	// property or one of another type fails the checks and gives -1.
	long version = count == 1 && format == 32 ? *reinterpret_cast<long*>(data) : -1;
	XFree(data);
	return version;
}


bool
DragSource::ToRoot(unsigned long target, int x, int y, int* rootX, int* rootY)
{
	Window child = None;
	return XTranslateCoordinates(fDisplay, target, DefaultRootWindow(fDisplay), x, y, rootX,
		rootY, &child) == True;
}


void
DragSource::_Send(Window target, const char* type, long l1, long l2, long l3, long l4)
{
	XEvent event = {};
	event.xclient.type = ClientMessage;
	event.xclient.window = target;
	event.xclient.message_type = _Atom(type);
	event.xclient.format = 32;
	// XDND messages carry the source window in the first slot, so callers fill only the other
	// four. With an empty event mask the server delivers the message to the client that created
	// the target.
	event.xclient.data.l[0] = static_cast<long>(fWindow);
	event.xclient.data.l[1] = l1;
	event.xclient.data.l[2] = l2;
	event.xclient.data.l[3] = l3;
	event.xclient.data.l[4] = l4;
	XSendEvent(fDisplay, target, False, NoEventMask, &event);
	XFlush(fDisplay);
}


bool
DragSource::_Next(XEvent* event, long long deadline)
{
	for (;;) {
		// Must come before poll: events Xlib has already read into its queue no longer make the
		// socket readable.
		if (XPending(fDisplay) > 0) {
			XNextEvent(fDisplay, event);
			return true;
		}
		long long left = deadline - Now();
		if (left <= 0)
			return false;
		pollfd descriptor = {ConnectionNumber(fDisplay), POLLIN, 0};
		// Microseconds become milliseconds, rounded up so that the last fraction doesn't spin with
		// a timeout of 0: 400 left gives 1 ms. Longer waits are cut to 1000 ms and the loop goes
		// round again.
		poll(&descriptor, 1, static_cast<int>(std::min(left / 1000 + 1, 1000LL)));
	}
}


DragResult
DragSource::Drag(unsigned long target, int x, int y, const std::vector<std::string>& types,
	const std::string& data, Transfer transfer)
{
	DragResult result;
	if (!IsOpen())
		return result;
	XSetSelectionOwner(fDisplay, _Atom("XdndSelection"), fWindow, CurrentTime);
	std::vector<Atom> atoms;
	for (const std::string& type : types)
		atoms.push_back(_Atom(type.c_str()));
	// Has to be in place before XdndEnter, whose lowest bit sends the target to this property.
	if (atoms.size() > 3) {
		XChangeProperty(fDisplay, fWindow, _Atom("XdndTypeList"), XA_ATOM, 32, PropModeReplace,
			reinterpret_cast<unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
	}
	auto typeAt = [&](size_t i) { return i < atoms.size() ? static_cast<long>(atoms[i]) : 0L; };
	// The top byte is the protocol version and bit 0 says that there are more than three types:
	// four types give 0x05000001. Unused slots are 0, which is None.
	_Send(target, "XdndEnter", (5L << 24) | (atoms.size() > 3 ? 1 : 0), typeAt(0), typeAt(1),
		typeAt(2));

	int rootX = 0;
	int rootY = 0;
	ToRoot(target, x, y, &rootX, &rootY);
	// Screen coordinates share one value, x in the upper 16 bits and y in the lower: (100, 90)
	// becomes 6553690.
	_Send(target, "XdndPosition", 0, (long(rootX) << 16) | long(rootY), CurrentTime,
		static_cast<long>(_Atom("XdndActionCopy")));

	Atom status = _Atom("XdndStatus");
	Atom finished = _Atom("XdndFinished");
	long long deadline = Now() + kWait;
	XEvent event;
	while (!result.statusSeen && _Next(&event, deadline)) {
		if (event.type == ClientMessage && event.xclient.message_type == status) {
			result.statusSeen = true;
			result.statusAccepted = (event.xclient.data.l[1] & 1) != 0;
			result.statusAction = _Name(static_cast<Atom>(event.xclient.data.l[4]));
		}
	}

	// Sent even after a refusal or a missing status; RefusedDragsDeliverNothing relies on this to
	// see a refused drop answered too.
	_Send(target, "XdndDrop", 0, CurrentTime, 0, 0);
	deadline = Now() + kWait;
	// One deadline covers the whole transfer; pieces that get through don't extend it.
	while (!result.finishedSeen && _Next(&event, deadline)) {
		if (event.type == ClientMessage && event.xclient.message_type == finished) {
			result.finishedSeen = true;
			result.finishedAccepted = (event.xclient.data.l[1] & 1) != 0;
			result.finishedAction = _Name(static_cast<Atom>(event.xclient.data.l[2]));
		} else if (event.type == SelectionRequest) {
			_Serve(event.xselectionrequest, data, transfer, &result);
		} else if (event.type == PropertyNotify) {
			_Continue(event.xproperty, data);
		}
	}
	XSetSelectionOwner(fDisplay, _Atom("XdndSelection"), None, CurrentTime);
	XFlush(fDisplay);
	return result;
}


void
DragSource::_Serve(const XSelectionRequestEvent& request, const std::string& data,
	Transfer transfer, DragResult* result)
{
	XEvent reply = {};
	reply.xselection.type = SelectionNotify;
	reply.xselection.requestor = request.requestor;
	reply.xselection.selection = request.selection;
	reply.xselection.target = request.target;
	reply.xselection.time = request.time;
	// None tells the requestor that the conversion was refused, and stays so for any target but
	// text/uri-list.
	reply.xselection.property = None;
	if (request.target == _Atom("text/uri-list") && request.property != None) {
		result->dataRequested = true;
		reply.xselection.property = request.property;
		if (transfer == Transfer::Whole) {
			XChangeProperty(fDisplay, request.requestor, request.property, request.target, 8,
				PropModeReplace, reinterpret_cast<const unsigned char*>(data.data()),
				static_cast<int>(data.size()));
		} else {
			// An INCR announcement carries the size as a single format 32 item, which Xlib takes
			// as a long.
			long size = static_cast<long>(data.size());
			XChangeProperty(fDisplay, request.requestor, request.property, _Atom("INCR"), 32,
				PropModeReplace, reinterpret_cast<unsigned char*>(&size), 1);
			// Stalled skips this: no deletions are selected and no transfer is recorded, so
			// nothing follows the announcement.
			if (transfer == Transfer::Incremental) {
				// Told to go on by each deletion of the property.
				XSelectInput(fDisplay, request.requestor, PropertyChangeMask);
				fRequestor = request.requestor;
				fProperty = request.property;
				fOffset = 0;
				fIncrDone = false;
			}
		}
	}
	// Comes last, because the requestor reads and deletes the property once it hears of it; by
	// then the data must be there and deletions selected.
	XSendEvent(fDisplay, request.requestor, False, NoEventMask, &reply);
	XFlush(fDisplay);
}


void
DragSource::_Continue(const XPropertyEvent& event, const std::string& data)
{
	// Writing a piece raises a PropertyNotify as well, with state PropertyNewValue. Without the
	// state check each piece would set off the next before the requestor had read it.
	if (fIncrDone || event.window != fRequestor || event.atom != fProperty
		|| event.state != PropertyDelete)
		return;
	// fOffset never passes the size, so the subtraction can't wrap. 150000 bytes go out as 65536,
	// 65536, 18928 and 0.
	size_t length = std::min(kChunk, data.size() - fOffset);
	XChangeProperty(fDisplay, fRequestor, fProperty, _Atom("text/uri-list"), 8,
		PropModeReplace, reinterpret_cast<const unsigned char*>(data.data() + fOffset),
		static_cast<int>(length));
	fOffset += length;
	// The zero-length piece after the last ends the transfer.
	if (length == 0) {
		fIncrDone = true;
		XSelectInput(fDisplay, fRequestor, NoEventMask);
	}
	XFlush(fDisplay);
}

}	// namespace e2e_drop
