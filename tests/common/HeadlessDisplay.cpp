#include "HeadlessDisplay.h"

#include <DisplayEvent.h>
#include <PngWriter.h>
#include <Window.h>

namespace kestrine_test {

namespace {

kserver::DisplayServer&
Server()
{
	return kserver::DisplayServer::Default();
}


void
Inject(BWindow* window, kserver::DisplayEvent event)
{
	Server().InjectEvent(window->ServerWindow(), event);
}


kserver::DisplayEvent
MouseEvent(kserver::EventType type, BPoint where, uint32 buttons, int64 when,
	uint32 modifiers)
{
	kserver::DisplayEvent event;
	event.type = type;
	event.where = kserver::UnitPoint{where.x, where.y};
	event.buttons = buttons;
	event.when = when;
	event.modifiers = modifiers;
	return event;
}

}	// namespace


void
UseHeadlessDisplay()
{
	kserver::DisplayServer::SelectBackend(kserver::BackendChoice::Headless);
}


void
Sync(BWindow* window)
{
	window->Sync();
}


kserver::FrameBuffer
WindowPixels(BWindow* window)
{
	Sync(window);
	kserver::FrameBuffer pixels;
	Server().ReadPixels(window->ServerWindow(), &pixels);
	return pixels;
}


rgb_color
PixelAt(const kserver::FrameBuffer& frame, int32 x, int32 y)
{
	if (x < 0 || y < 0 || x >= frame.Width() || y >= frame.Height())
		return make_color(0, 0, 0, 0);
	uint32 pixel = frame.PixelAt(x, y);
	return make_color(uint8(pixel >> 16), uint8(pixel >> 8), uint8(pixel));
}


rgb_color
WindowPixel(BWindow* window, int32 x, int32 y)
{
	return PixelAt(WindowPixels(window), x, y);
}


status_t
SaveWindowPng(BWindow* window, const std::string& path)
{
	return kserver::WritePng(WindowPixels(window), path);
}


void
MouseDown(BWindow* window, BPoint where, uint32 buttons, int64 when, uint32 modifiers)
{
	Inject(window, MouseEvent(kserver::EventType::MouseDown, where, buttons, when, modifiers));
}


void
MouseUp(BWindow* window, BPoint where, int64 when, uint32 modifiers)
{
	Inject(window, MouseEvent(kserver::EventType::MouseUp, where, 0, when, modifiers));
}


void
MouseMove(BWindow* window, BPoint where, uint32 buttons)
{
	Inject(window, MouseEvent(kserver::EventType::MouseMoved, where, buttons, 0, 0));
}


void
Click(BWindow* window, BPoint where, uint32 buttons, int64 when)
{
	MouseDown(window, where, buttons, when);
	MouseUp(window, where, when);
}


void
Wheel(BWindow* window, BPoint where, float dx, float dy)
{
	kserver::DisplayEvent event = MouseEvent(kserver::EventType::MouseWheel, where, 0, 0, 0);
	event.wheelX = dx;
	event.wheelY = dy;
	Inject(window, event);
}


void
KeyDown(BWindow* window, const char* bytes, uint32 modifiers)
{
	kserver::DisplayEvent event;
	event.type = kserver::EventType::KeyDown;
	event.bytes = bytes;
	event.modifiers = modifiers;
	event.rawChar = bytes[0] != '\0' ? static_cast<uint8>(bytes[0]) : 0;
	Inject(window, event);
	event.type = kserver::EventType::KeyUp;
	Inject(window, event);
}


void
PressCloseBox(BWindow* window)
{
	kserver::DisplayEvent event;
	event.type = kserver::EventType::CloseRequested;
	Inject(window, event);
}


void
ResizeByUser(BWindow* window, float width, float height)
{
	kserver::WindowState state;
	Server().GetWindowState(window->ServerWindow(), &state);
	kserver::DisplayEvent event;
	event.type = kserver::EventType::Resized;
	event.frame = kserver::UnitRect{state.frame.left, state.frame.top,
		state.frame.left + width, state.frame.top + height};
	Inject(window, event);
}

}	// namespace kestrine_test
