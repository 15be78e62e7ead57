#include "WindowServerLink.h"

#include <AppDefs.h>
#include <EntryRef.h>
#include <Message.h>
#include <Point.h>
#include <Rect.h>
#include <Window.h>

namespace BPrivate {

void
WindowServerLink::DisplayEventArrived(const kserver::DisplayEvent& event)
{
	BMessage message;
	auto addPoint = [&message](const char* name, kserver::UnitPoint point) {
		BPoint value(point.x, point.y);
		message.AddData(name, B_POINT_TYPE, &value, sizeof(value));
	};
	auto addFrame = [&message, &event] {
		BRect frame(event.frame.left, event.frame.top, event.frame.right, event.frame.bottom);
		message.AddData("frame", B_RECT_TYPE, &frame, sizeof(frame));
	};

	switch (event.type) {
		case kserver::EventType::MouseDown:
			message.what = B_MOUSE_DOWN;
			message.AddInt32("clicks", event.clicks);
			break;
		case kserver::EventType::MouseUp:
			message.what = B_MOUSE_UP;
			break;
		case kserver::EventType::MouseMoved:
			message.what = B_MOUSE_MOVED;
			break;
		case kserver::EventType::MouseExited:
			message.what = B_MOUSE_MOVED;
			message.AddBool("be:window_exited", true);
			break;
		case kserver::EventType::MouseWheel:
			message.what = B_MOUSE_WHEEL_CHANGED;
			message.AddFloat("be:wheel_delta_x", event.wheelX);
			message.AddFloat("be:wheel_delta_y", event.wheelY);
			break;
		case kserver::EventType::KeyDown:
		case kserver::EventType::KeyUp:
			message.what = event.type == kserver::EventType::KeyDown ? B_KEY_DOWN : B_KEY_UP;
			message.AddString("bytes", event.bytes.c_str());
			message.AddInt8("byte", event.bytes.empty() ? 0 : static_cast<int8>(event.bytes[0]));
			message.AddInt32("key", event.key);
			message.AddInt32("raw_char", static_cast<int32>(event.rawChar));
			if (event.repeat)
				message.AddInt32("be:key_repeat", 1);
			break;
		case kserver::EventType::ModifiersChanged:
			message.what = B_MODIFIERS_CHANGED;
			break;
		case kserver::EventType::Resized:
			message.what = B_WINDOW_RESIZED;
			message.AddFloat("width", event.frame.right - event.frame.left);
			message.AddFloat("height", event.frame.bottom - event.frame.top);
			addFrame();
			break;
		case kserver::EventType::Moved:
			message.what = B_WINDOW_MOVED;
			addPoint("where", kserver::UnitPoint{event.frame.left, event.frame.top});
			addFrame();
			break;
		case kserver::EventType::CloseRequested:
			message.what = B_QUIT_REQUESTED;
			break;
		case kserver::EventType::Activated:
		case kserver::EventType::Deactivated:
			message.what = B_WINDOW_ACTIVATED;
			message.AddBool("active", event.type == kserver::EventType::Activated);
			break;
		case kserver::EventType::ScaleChanged:
			message.what = B_SCREEN_CHANGED;
			break;
		case kserver::EventType::FilesDropped:
			// To the window as a whole, not the view under the point; a
			// path whose directory is gone gives no reference.
			message.what = B_SIMPLE_DATA;
			for (const std::string& path : event.paths) {
				entry_ref ref;
				if (get_ref_for_path(path.c_str(), &ref) == B_OK)
					message.AddRef("refs", &ref);
			}
			if (!message.HasData("refs", B_REF_TYPE))
				return;
			message.SetDropped(true);
			addPoint("_drop_point_", event.screenWhere);
			break;
	}
	message.AddInt64("when", event.when);
	switch (event.type) {
		case kserver::EventType::MouseDown:
		case kserver::EventType::MouseUp:
		case kserver::EventType::MouseMoved:
		case kserver::EventType::MouseExited:
		case kserver::EventType::MouseWheel:
			addPoint("where", event.where);
			addPoint("screen_where", event.screenWhere);
			message.AddInt32("buttons", static_cast<int32>(event.buttons));
			message.AddInt32("modifiers", static_cast<int32>(event.modifiers));
			break;
		case kserver::EventType::KeyDown:
		case kserver::EventType::KeyUp:
		case kserver::EventType::ModifiersChanged:
			message.AddInt32("modifiers", static_cast<int32>(event.modifiers));
			break;
		default:
			break;
	}
	// Fails only once the window is quitting, when the event is moot.
	fWindow->PostMessage(&message);
}

}	// namespace BPrivate
