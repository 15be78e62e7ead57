#pragma once

// Driving windows on the headless display server from tests.
//
// Call UseHeadlessDisplay() before anything touches a window, a view or a
// font (a test's SetUp, or main). Then every BWindow gets a frame buffer
// that the helpers below read back, and input is injected as if a user
// gave it. Each helper first waits until the window has handled what came
// before (BWindow::Sync), so a test reads what the window drew in answer.
//
// Call the helpers without holding the window's lock.

#include <cstdint>
#include <string>
#include <vector>

#include <DisplayEvent.h>
#include <DisplayServer.h>
#include <FrameBuffer.h>
#include <GraphicsDefs.h>
#include <Point.h>
#include <SupportDefs.h>

class BWindow;

namespace kestrine_test {

void UseHeadlessDisplay();

// The window's last frame, in device pixels, after a Sync.
kserver::FrameBuffer WindowPixels(BWindow* window);
rgb_color PixelAt(const kserver::FrameBuffer& frame, int32 x, int32 y);
rgb_color WindowPixel(BWindow* window, int32 x, int32 y);
// Writes the window's pixels to path as a PNG; B_OK or the write's error.
status_t SaveWindowPng(BWindow* window, const std::string& path);

// Input, in window coordinates. when 0 means now.
void MouseDown(BWindow* window, BPoint where, uint32 buttons = 1, int64 when = 0,
	uint32 modifiers = 0);
void MouseUp(BWindow* window, BPoint where, int64 when = 0, uint32 modifiers = 0);
void MouseMove(BWindow* window, BPoint where, uint32 buttons = 0);
void Click(BWindow* window, BPoint where, uint32 buttons = 1, int64 when = 0);
void Wheel(BWindow* window, BPoint where, float dx, float dy);
// bytes: the key's UTF-8 text or a key byte such as B_TAB.
void KeyDown(BWindow* window, const char* bytes, uint32 modifiers = 0);
// As the window manager's close button does.
void PressCloseBox(BWindow* window);
// As a user dragging the frame does: the content area becomes width x
// height units (Be-style: right - left).
void ResizeByUser(BWindow* window, float width, float height);

// Waits until the window has handled everything sent to it so far.
void Sync(BWindow* window);

// Windows the test knows only by their display-server id (the popups of
// menus, which hold the pointer grab on a real display, and alerts).
kserver::WindowState StateOf(kserver::WindowId window);
// Visible popup windows, bottom first.
std::vector<kserver::WindowId> Popups();
// Waits (bounded) until exactly count popups are visible, none of them one
// of gone (popups being replaced); their ids.
std::vector<kserver::WindowId> WaitForPopups(size_t count,
	const std::vector<kserver::WindowId>& gone = {});
void Inject(kserver::WindowId window, kserver::DisplayEvent event);
// A press and release of the first button, in the window's coordinates.
void ClickAt(kserver::WindowId window, BPoint where, uint32 modifiers = 0, int64 when = 0);
void MoveTo(kserver::WindowId window, BPoint where);
// bytes as the key's text or key byte; key as the kit's key code
// (B_F10_KEY and so on), which every backend translates its own codes to.
void PressKey(kserver::WindowId window, const char* bytes, uint32 modifiers = 0,
	int32 key = 0);

}	// namespace kestrine_test
