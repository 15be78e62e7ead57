/*
 * Translates the display server's events into the messages a window's queue expects.
 * DisplayEventArrived builds one message for an event, lets the helper for its group (pointer,
 * key, window or drop) set the code and fields, and gives the message to the window's _PostEvent.
 * Nothing is handled here: the views hear of it when the window takes the message from its queue.
 * The field names are shared with the window's handlers, so a change here needs one there.
 */
#include "WindowServerLink.h"

#include <AppDefs.h>
#include <EntryRef.h>
#include <Message.h>
#include <Point.h>
#include <Rect.h>
#include <Window.h>

namespace BPrivate {

namespace {

using kserver::DisplayEvent;
using kserver::EventType;

void
AddPoint(BMessage* message, const char* name, kserver::UnitPoint point)
{
	BPoint value(point.x, point.y);
	// Stored as the raw bytes of a BPoint; the window's FindPoint reads it back only if type and
	// size both match.
	message->AddData(name, B_POINT_TYPE, &value, sizeof(value));
}


void
AddFrame(BMessage* message, const DisplayEvent& event)
{
	BRect frame(event.frame.left, event.frame.top, event.frame.right, event.frame.bottom);
	message->AddData("frame", B_RECT_TYPE, &frame, sizeof(frame));
}


void
MakePointerMessage(const DisplayEvent& event, BMessage* message)
{
	switch (event.type) {
		case EventType::MouseDown:
			message->what = B_MOUSE_DOWN;
			message->AddInt32("clicks", event.clicks);
			break;
		case EventType::MouseUp:
			message->what = B_MOUSE_UP;
			break;
		// There is no message code for leaving the window: it travels as a move with a flag, which
		// _HandleMouse turns into "no view under the pointer".
		case EventType::MouseExited:
			message->what = B_MOUSE_MOVED;
			message->AddBool("be:window_exited", true);
			break;
		case EventType::MouseWheel:
			message->what = B_MOUSE_WHEEL_CHANGED;
			message->AddFloat("be:wheel_delta_x", event.wheelX);
			message->AddFloat("be:wheel_delta_y", event.wheelY);
			break;
		default:
			message->what = B_MOUSE_MOVED;
			break;
	}
	// Every pointer message gets these fields, the wheel's too, since _HandleMouse looks for the
	// view under "where" before it looks at the code.
	message->AddInt64("when", event.when);
	AddPoint(message, "where", event.where);
	AddPoint(message, "screen_where", event.screenWhere);
	message->AddInt32("buttons", static_cast<int32>(event.buttons));
	message->AddInt32("modifiers", static_cast<int32>(event.modifiers));
}


void
MakeKeyMessage(const DisplayEvent& event, BMessage* message)
{
	// A change of modifiers alone has no character, so the message carries just the time and the
	// new state.
	if (event.type == EventType::ModifiersChanged)
		message->what = B_MODIFIERS_CHANGED;
	else {
		message->what = event.type == EventType::KeyDown ? B_KEY_DOWN : B_KEY_UP;
		message->AddString("bytes", event.bytes.c_str());
		// Only the first byte of a character that may take several; 0 when the key makes none.
		// "bytes" has them all.
		message->AddInt8("byte", event.bytes.empty() ? 0 : static_cast<int8>(event.bytes[0]));
		message->AddInt32("key", event.key);
		message->AddInt32("raw_char", static_cast<int32>(event.rawChar));
		// Present only for repeats, so a first press is told by the field's absence.
		if (event.repeat)
			message->AddInt32("be:key_repeat", 1);
	}
	message->AddInt64("when", event.when);
	message->AddInt32("modifiers", static_cast<int32>(event.modifiers));
}


void
MakeWindowMessage(const DisplayEvent& event, BMessage* message)
{
	switch (event.type) {
		case EventType::Resized:
			message->what = B_WINDOW_RESIZED;
			// The plain difference of the edges: left 10 and right 110 give a width of 100.
			message->AddFloat("width", event.frame.right - event.frame.left);
			message->AddFloat("height", event.frame.bottom - event.frame.top);
			AddFrame(message, event);
			break;
		case EventType::Moved:
			message->what = B_WINDOW_MOVED;
			AddPoint(message, "where", kserver::UnitPoint{event.frame.left, event.frame.top});
			AddFrame(message, event);
			break;
		case EventType::CloseRequested:
			message->what = B_QUIT_REQUESTED;
			break;
		case EventType::Activated:
		case EventType::Deactivated:
			message->what = B_WINDOW_ACTIVATED;
			// Both events share one code and differ only in this flag.
			message->AddBool("active", event.type == EventType::Activated);
			break;
		case EventType::ScaleChanged:
			message->what = B_SCREEN_CHANGED;
			break;
		default:
			break;
	}
	message->AddInt64("when", event.when);
}


// To the window as a whole, not the view under the point; a path whose
// directory is gone gives no reference. False when none is left.
bool
MakeDropMessage(const DisplayEvent& event, BMessage* message)
{
	message->what = B_SIMPLE_DATA;
	for (const std::string& path : event.paths) {
		entry_ref ref;
		// Of three paths with one that gives no reference, the other two are still delivered.
		if (get_ref_for_path(path.c_str(), &ref) == B_OK)
			message->AddRef("refs", &ref);
	}
	// Without a single reference the message is dropped by the caller, so a receiver does not get
	// an empty drop.
	if (!message->HasData("refs", B_REF_TYPE))
		return false;
	message->SetDropped(true);
	AddPoint(message, "_drop_point_", event.screenWhere);
	message->AddInt64("when", event.when);
	return true;
}

}	// namespace


void
WindowServerLink::DisplayEventArrived(const kserver::DisplayEvent& event)
{
	auto message = std::make_unique<BMessage>();
	// There is no default case: a new event type needs its own, or its message would be posted
	// without a code set here.
	switch (event.type) {
		case EventType::MouseDown:
		case EventType::MouseUp:
		case EventType::MouseMoved:
		case EventType::MouseExited:
		case EventType::MouseWheel:
			MakePointerMessage(event, message.get());
			break;
		case EventType::KeyDown:
		case EventType::KeyUp:
		case EventType::ModifiersChanged:
			MakeKeyMessage(event, message.get());
			break;
		case EventType::Resized:
		case EventType::Moved:
		case EventType::CloseRequested:
		case EventType::Activated:
		case EventType::Deactivated:
		case EventType::ScaleChanged:
			MakeWindowMessage(event, message.get());
			break;
		case EventType::FilesDropped:
			if (!MakeDropMessage(event, message.get()))
				return;
			break;
	}
	// Fails only once the window is quitting, when the event is moot.
	fWindow->_PostEvent(std::move(message));
}

}	// namespace BPrivate
