/*
 * Follows one drag at a time from XDND client messages to a FilesDropped event. HandleEvent sends
 * messages for known windows to _HandleMessage: an enter creates fDrag, positions update it, and a
 * drop starts a read through fReader, whose callback _Complete builds the event. _Finish is the
 * common end of a drop: it cancels the read, answers the source and clears fDrag. Open has to
 * succeed before events are fed, since it creates the requestor window and the reader.
 */
#include "X11DropTarget.h"

#include <algorithm>
#include <utility>

#include <X11/Xatom.h>

#include "../ClipboardTransport.h"
#include "DropUriList.h"

namespace kserver {

X11DropTarget::X11DropTarget(Display* display, std::string localHost, WindowFinder find,
	DropHandler dropped)
	:
	fDisplay(display),
	fLocalHost(std::move(localHost)),
	fFind(std::move(find)),
	fDropped(std::move(dropped))
{
}


X11DropTarget::~X11DropTarget()
{
	// After Abandon the display must not be touched; the hidden window goes with the connection.
	if (!fAbandoned && fRequestor != None)
		XDestroyWindow(fDisplay, fRequestor);
}


status_t
X11DropTarget::Open()
{
	// XInternAtoms writes its results straight over the Atoms struct, so the names must stand in
	// the order of its fields. The assertion below compares only the counts: two swapped names
	// would still compile.
	const char* names[] = {"XdndAware", "XdndEnter", "XdndPosition", "XdndStatus",
		"XdndLeave", "XdndDrop", "XdndFinished", "XdndSelection", "XdndTypeList",
		"XdndActionCopy", "text/uri-list", "INCR", "UTF8_STRING", "_KESTRINE_XDND_DATA"};
	static_assert(sizeof(names) / sizeof(names[0]) == sizeof(Atoms) / sizeof(Atom));
	if (XInternAtoms(fDisplay, const_cast<char**>(names), sizeof(names) / sizeof(names[0]),
			False, reinterpret_cast<Atom*>(&fAtoms)) == 0)
		return B_ERROR;
	fRoot = DefaultRootWindow(fDisplay);
	XSetWindowAttributes attributes = {};
	// Chunks of an INCR transfer are announced by PropertyNotify, which comes only with this mask;
	// SelectionNotify needs none.
	attributes.event_mask = PropertyChangeMask;
	fRequestor = XCreateWindow(fDisplay, fRoot, -10, -10, 1, 1, 0, 0, InputOnly,
		CopyFromParent, CWEventMask, &attributes);
	if (fRequestor == None)
		return B_ERROR;
	fReader = std::make_unique<X11SelectionReader>(fDisplay, fRequestor, fAtoms.incr);
	return B_OK;
}


void
X11DropTarget::Abandon()
{
	fAbandoned = true;
	// Passing true keeps the reader from deleting its property on the lost connection. The read's
	// callback is not run, so no XdndFinished is tried either.
	if (fReader != nullptr)
		fReader->Cancel(true);
	fDrag.reset();
	fWindows.clear();
}


void
X11DropTarget::AddWindow(WindowId id)
{
	Window window = fFind(id);
	if (fAbandoned || window == None)
		return;
	fWindows[window] = id;
	// Format-32 properties are handed to Xlib as longs, whatever the size of a long.
	long version = kVersion;
	XChangeProperty(fDisplay, window, fAtoms.aware, XA_ATOM, 32, PropModeReplace,
		reinterpret_cast<unsigned char*>(&version), 1);
}


void
X11DropTarget::RemoveWindow(WindowId id)
{
	// The map is keyed by X window because messages name that one, so an id is found by a search.
	// This does not depend on fFind still knowing the window.
	auto found = std::find_if(fWindows.begin(), fWindows.end(),
		[id](const auto& entry) { return entry.second == id; });
	if (found == fWindows.end())
		return;
	Window window = found->first;
	fWindows.erase(found);
	// A source that has dropped waits for XdndFinished and gets a refusal; a drag still hovering
	// is simply forgotten.
	if (fDrag && fDrag->target == window) {
		if (fDrag->dropped && !fAbandoned)
			_Finish(false);
		fDrag.reset();
	}
}


bool
X11DropTarget::HandleEvent(XEvent& event)
{
	if (fAbandoned || fRequestor == None)
		return false;
	if (event.type == ClientMessage)
		return _HandleMessage(event.xclient);
	if ((event.type == SelectionNotify && event.xselection.requestor == fRequestor)
		|| (event.type == PropertyNotify && event.xproperty.window == fRequestor)) {
		// What no drop waits for any more (a late answer) is ours all the same.
		fReader->HandleEvent(event);
		return true;
	}
	return false;
}


bool
X11DropTarget::_HandleMessage(const XClientMessageEvent& message)
{
	// Returning false leaves the message to other handlers, such as a window manager's request to
	// the same window.
	if (message.format != 32 || fWindows.count(message.window) == 0)
		return false;
	if (message.message_type == fAtoms.enter)
		_Enter(message);
	else if (message.message_type == fAtoms.position)
		_Position(message);
	else if (message.message_type == fAtoms.leave)
		_Leave(message);
	else if (message.message_type == fAtoms.drop)
		_Drop(message);
	else
		return false;
	return true;
}


bigtime_t
X11DropTarget::NextDeadline() const
{
	return fReader != nullptr && !fAbandoned ? fReader->NextDeadline() : B_INFINITE_TIMEOUT;
}


void
X11DropTarget::CheckDeadlines(bigtime_t now)
{
	if (fReader != nullptr && !fAbandoned)
		fReader->CheckDeadlines(now);
}


void
X11DropTarget::_Enter(const XClientMessageEvent& message)
{
	// The new drag takes the place of fDrag, so the source of a drop still being fetched is
	// refused first.
	if (fDrag && fDrag->dropped)
		_Finish(false);
	Drag drag;
	drag.source = static_cast<Window>(message.data.l[0]);
	drag.target = message.window;
	// The version is the top byte and bit 0 says that there are more than three types: 0x05000001
	// is version 5 with a type list. A source that speaks a newer version is held to 5.
	drag.version = std::min((message.data.l[1] >> 24) & 0xff, kVersion);
	// An unacceptable drag is recorded all the same, so that its positions are answered with a
	// refusal.
	drag.acceptable = drag.version >= 3 && _OffersUriList(message);
	fDrag = std::move(drag);
}


bool
X11DropTarget::_OffersUriList(const XClientMessageEvent& enter) const
{
	if ((enter.data.l[1] & 1) == 0) {
		for (int i = 2; i <= 4; i++) {
			if (static_cast<Atom>(enter.data.l[i]) == fAtoms.uriList)
				return true;
		}
		return false;
	}
	// More than three types: the source lists them on its window.
	Atom type = None;
	int format = 0;
	unsigned long count = 0;
	unsigned long after = 0;
	unsigned char* data = nullptr;
	// The length counts 32-bit units, so at most the first 1024 types are looked at. The property
	// belongs to the source and is not deleted.
	if (XGetWindowProperty(fDisplay, static_cast<Window>(enter.data.l[0]), fAtoms.typeList,
			0, 1024, False, XA_ATOM, &type, &format, &count, &after, &data) != Success
		|| data == nullptr)
		return false;
	bool found = false;
	if (type == XA_ATOM && format == 32) {
		// Format-32 data comes as longs.
		auto* atoms = reinterpret_cast<Atom*>(data);
		for (unsigned long i = 0; i < count && !found; i++)
			found = atoms[i] == fAtoms.uriList;
	}
	XFree(data);
	return found;
}


void
X11DropTarget::_Position(const XClientMessageEvent& message)
{
	Window source = static_cast<Window>(message.data.l[0]);
	// Positions of another drag, or late ones after the drop, get no answer and leave the drop
	// point alone.
	if (!fDrag || fDrag->source != source || fDrag->target != message.window || fDrag->dropped)
		return;
	// x is in the high half and y in the low half, both signed: 0x0064FFF6 is x 100, y -10.
	// Without the casts a point left of or above the root's origin would come out near 65535.
	fDrag->rootX = static_cast<int16_t>((message.data.l[2] >> 16) & 0xffff);
	fDrag->rootY = static_cast<int16_t>(message.data.l[2] & 0xffff);
	// An empty rectangle: a position for every move.
	bool accept = fDrag->acceptable;
	_Send(source, fDrag->target, fAtoms.status, accept ? 1 : 0, 0, 0,
		accept ? static_cast<long>(fAtoms.actionCopy) : static_cast<long>(None));
}


void
X11DropTarget::_Leave(const XClientMessageEvent& message)
{
	// Once dropped, the drag lasts until _Finish; a leave must not throw away the data under way.
	if (fDrag && !fDrag->dropped && fDrag->source == static_cast<Window>(message.data.l[0]))
		fDrag.reset();
}


void
X11DropTarget::_Drop(const XClientMessageEvent& message)
{
	Window source = static_cast<Window>(message.data.l[0]);
	if (!fDrag || fDrag->source != source || fDrag->target != message.window
		|| fDrag->dropped) {
		// A drop we were never told of: refuse it, so the source is not
		// left waiting.
		_Send(source, message.window, fAtoms.finished, 0, static_cast<long>(None), 0, 0);
		return;
	}
	if (!fDrag->acceptable) {
		_Finish(false);
		return;
	}
	// From here on _Position and _Leave keep their hands off the drag, and a second drop is
	// refused without disturbing this read.
	fDrag->dropped = true;
	// The time is the one the source sent with the drop. The reader belongs to this object, so the
	// captured pointer does not outlive it.
	fReader->Read(fAtoms.selection, fAtoms.uriList, fAtoms.property,
		static_cast<Time>(message.data.l[2]),
		system_time() + ClipboardDeadlines::Get().fetch,
		[this](X11SelectionReader::Result result) { _Complete(std::move(result)); });
}


void
X11DropTarget::_Complete(X11SelectionReader::Result result)
{
	bool text = result.type == fAtoms.uriList || result.type == fAtoms.utf8String
		|| result.type == XA_STRING;
	// Failed and timed-out reads arrive here too, with their status. An answer labelled as plain
	// text is taken as the list, but only in bytes.
	if (!fDrag || result.status != B_OK || !text || result.format != 8) {
		_Finish(false);
		return;
	}
	std::string list(reinterpret_cast<const char*>(result.bytes.data()), result.bytes.size());
	std::vector<std::string> paths = FilePathsFromUriList(list, fLocalHost);
	auto found = fWindows.find(fDrag->target);
	// A list that yields no path is refused rather than delivered as an empty event.
	if (paths.empty() || found == fWindows.end()) {
		_Finish(false);
		return;
	}
	DisplayEvent event;
	event.type = EventType::FilesDropped;
	event.screenWhere = UnitPoint{float(fDrag->rootX), float(fDrag->rootY)};
	int x = 0;
	int y = 0;
	Window child = None;
	// With the target's corner at root (400, 250), a drop at (500, 300) becomes (100, 50). If the
	// translation fails, where keeps its default and screenWhere still holds the point.
	if (XTranslateCoordinates(fDisplay, fRoot, fDrag->target, fDrag->rootX, fDrag->rootY, &x,
			&y, &child))
		event.where = UnitPoint{float(x), float(y)};
	event.paths = std::move(paths);
	// The id is copied and the drag ended before the handler runs, so a handler that removes the
	// window finds no drag left to refuse.
	WindowId id = found->second;
	_Finish(true);
	fDropped(id, std::move(event));
}


void
X11DropTarget::_Finish(bool accepted)
{
	// A drop given up while its data is on its way takes no more of it.
	fReader->Cancel();
	if (!fDrag)
		return;
	_Send(fDrag->source, fDrag->target, fAtoms.finished, accepted ? 1 : 0,
		accepted ? static_cast<long>(fAtoms.actionCopy) : static_cast<long>(None), 0, 0);
	fDrag.reset();
}


// l1 to l4 fill data.l[1] to data.l[4]; l[0] is always our window. The action's place differs by
// message: l4 in a status, l2 in a finished.
void
X11DropTarget::_Send(Window source, Window target, Atom type, long l1, long l2, long l3,
	long l4)
{
	XEvent event = {};
	event.xclient.type = ClientMessage;
	event.xclient.window = source;
	event.xclient.message_type = type;
	event.xclient.format = 32;
	event.xclient.data.l[0] = static_cast<long>(target);
	event.xclient.data.l[1] = l1;
	event.xclient.data.l[2] = l2;
	event.xclient.data.l[3] = l3;
	event.xclient.data.l[4] = l4;
	// A source that has gone gives BadWindow, which the backend ignores.
	XSendEvent(fDisplay, source, False, NoEventMask, &event);
}

}	// namespace kserver
