/*
 * Turns clicks, key presses, resizes and the like into DisplayEvents for the default display
 * server, and reads back what windows drew and which popups are up. Helpers that take a BWindow
 * pass its server id on, so they end in the same Inject as those that take an id. The input
 * helpers call no Sync of their own; WindowPixels does so before it reads, which puts the read
 * after the input sent before it. UseHeadlessDisplay picks the backend and has to run before
 * anything else reaches the server.
 */
#include "HeadlessDisplay.h"

#include <algorithm>

#include <DisplayEvent.h>
#include <Window.h>

#include "Pixmap.h"
#include "Wait.h"

namespace kestrine_test {

void
Inject(kserver::WindowId window, kserver::DisplayEvent event)
{
	kserver::DisplayServer::Default().InjectEvent(window, event);
}


namespace {

kserver::DisplayServer&
Server()
{
	return kserver::DisplayServer::Default();
}


void
Inject(BWindow* window, kserver::DisplayEvent event)
{
	// The qualified name is needed: inside this unnamed namespace a plain Inject finds just this
	// overload, which hides the one taking an id.
	kestrine_test::Inject(window->ServerWindow(), event);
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
	// The casts keep the low byte of each shift, so 0x00ff8040 gives red 255, green 128 and blue
	// 64; the top byte is dropped.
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
	return WritePng(WindowPixels(window), path);
}


void
MouseDown(BWindow* window, BPoint where, uint32 buttons, int64 when, uint32 modifiers)
{
	Inject(window, MouseEvent(kserver::EventType::MouseDown, where, buttons, when, modifiers));
}


void
MouseUp(BWindow* window, BPoint where, int64 when, uint32 modifiers)
{
	// A release leaves no button down, so the event carries 0 whichever one MouseDown pressed.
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
	PressKey(window->ServerWindow(), bytes, modifiers);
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
	// The top left corner stays where the server has it and the other two edges move: a frame at
	// (10, 20) resized to 200 x 100 ends at (210, 120).
	event.frame = kserver::UnitRect{state.frame.left, state.frame.top,
		state.frame.left + width, state.frame.top + height};
	Inject(window, event);
}


kserver::WindowState
StateOf(kserver::WindowId window)
{
	kserver::WindowState state;
	Server().GetWindowState(window, &state);
	return state;
}


std::vector<kserver::WindowId>
Popups()
{
	std::vector<kserver::WindowId> popups;
	for (kserver::WindowId id : Server().Windows()) {
		kserver::WindowState state = StateOf(id);
		if (state.kind == kserver::WindowKind::Popup && state.visible)
			popups.push_back(id);
	}
	return popups;
}


// Lists the popups anew at each poll. The list gone matters when one popup replaces another: the
// count is 1 before and after, so just the absence of the old id tells that the change is done.
// After a timeout the last poll's list comes back, so a caller has to check its size.
std::vector<kserver::WindowId>
WaitForPopups(size_t count, const std::vector<kserver::WindowId>& gone)
{
	std::vector<kserver::WindowId> popups;
	WaitUntil([&] {
		kserver::DisplayServer::Default().Sync();
		popups = Popups();
		for (kserver::WindowId id : gone) {
			if (std::find(popups.begin(), popups.end(), id) != popups.end())
				return false;
		}
		return popups.size() == count;
	});
	return popups;
}


void
ClickAt(kserver::WindowId window, BPoint where, uint32 modifiers, int64 when)
{
	Inject(window, MouseEvent(kserver::EventType::MouseDown, where, 1, when, modifiers));
	Inject(window, MouseEvent(kserver::EventType::MouseUp, where, 0, when, modifiers));
}


void
MoveTo(kserver::WindowId window, BPoint where)
{
	Inject(window, MouseEvent(kserver::EventType::MouseMoved, where, 0, 0, 0));
}


void
PressKey(kserver::WindowId window, const char* bytes, uint32 modifiers, int32 key)
{
	kserver::DisplayEvent event;
	event.type = kserver::EventType::KeyDown;
	event.bytes = bytes;
	event.modifiers = modifiers;
	event.key = key;
	// The cast keeps text beyond ASCII positive: a key whose UTF-8 text starts with 0xc3 gives
	// 195. An empty string gives 0, for a key known by its code alone; bytes must not be null.
	event.rawChar = bytes[0] != '\0' ? static_cast<uint8>(bytes[0]) : 0;
	Inject(window, event);
	event.type = kserver::EventType::KeyUp;
	Inject(window, event);
}

}	// namespace kestrine_test
