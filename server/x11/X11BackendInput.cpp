/*
 * Turns the X events of a window into DisplayEvents and hands them to _Deliver; a ping from the
 * window manager is answered here instead. The button, motion and key handlers also keep the
 * event's time in fLastTime, which later activation and focus requests carry. _OnConfigure and
 * _OnKey compare an event with what the window's record last held before they overwrite it, so
 * events have to come in the order they arrived.
 */
#include "X11Backend.h"

#include "X11Compose.h"
#include "X11Keyboard.h"

namespace kserver {

void
X11Backend::_OnConfigure(XWin& win, const XConfigureEvent& configure)
{
	int x = configure.x;
	int y = configure.y;
	if (!configure.send_event) {
		// Under a window manager real events are relative to its frame;
		// ask where the content is on the root.
		Window child;
		XTranslateCoordinates(fDisplay, win.window, fRoot, 0, 0, &x, &y, &child);
	}
	IntRect frame{x, y, x + configure.width, y + configure.height};
	// Compared before win.frame is overwritten. SetFrame stores its frame at once, so the event
	// that merely confirms it delivers nothing. A change of both place and size gives one Resized,
	// whose frame has the new place too.
	bool resized = frame.Width() != win.frame.Width() || frame.Height() != win.frame.Height();
	bool moved = frame.left != win.frame.left || frame.top != win.frame.top;
	win.frame = frame;
	if (!resized && !moved)
		return;
	DisplayEvent out;
	out.type = resized ? EventType::Resized : EventType::Moved;
	out.frame = UnitRect{float(frame.left), float(frame.top), float(frame.right),
		float(frame.bottom)};
	_Deliver(win, out);
}


void
X11Backend::_OnClientMessage(XWin& win, const XClientMessageEvent& message)
{
	if (message.message_type != fAtoms.wmProtocols)
		return;
	Atom protocol = static_cast<Atom>(message.data.l[0]);
	if (protocol == fAtoms.wmDeleteWindow) {
		DisplayEvent out;
		out.type = EventType::CloseRequested;
		_Deliver(win, out);
	} else if (protocol == fAtoms.netWmPing) {
		// The reply is the same message with only the window changed to the root: its data tells
		// the window manager which ping is answered.
		XEvent reply = {};
		reply.xclient = message;
		reply.xclient.window = fRoot;
		XSendEvent(fDisplay, fRoot, False, SubstructureRedirectMask | SubstructureNotifyMask,
			&reply);
	}
}


void
X11Backend::_OnButton(XWin& win, const XButtonEvent& button)
{
	fLastTime = button.time;
	DisplayEvent out;
	out.where = UnitPoint{float(button.x), float(button.y)};
	out.screenWhere = UnitPoint{float(button.x_root), float(button.y_root)};
	out.modifiers = ModifiersFromState(button.state);
	// A wheel step arrives as a press and a release of buttons 4 to 7; only the press counts, so
	// button 4 gives wheelY -1 once.
	if (button.button >= 4 && button.button <= 7) {
		if (button.type == ButtonRelease)
			return;
		out.type = EventType::MouseWheel;
		out.buttons = ButtonsFromState(button.state);
		if (button.button == 4 || button.button == 5)
			out.wheelY = button.button == 4 ? -1 : 1;
		else
			out.wheelX = button.button == 6 ? -1 : 1;
		_Deliver(win, out);
		return;
	}
	uint32_t which = ButtonFromNumber(button.button);
	if (which == 0)
		return;
	// The state is from just before this event. Pressing left while right is held gives held =
	// right, so left is added; on its release held has both, so left is taken out.
	uint32_t held = ButtonsFromState(button.state);
	if (button.type == ButtonPress) {
		out.type = EventType::MouseDown;
		out.buttons = held | which;
	} else {
		out.type = EventType::MouseUp;
		out.buttons = held & ~which;
	}
	_Deliver(win, out);
}


void
X11Backend::_OnMotion(XWin& win, XEvent& event)
{
	// Only the newest position of a burst matters.
	while (XCheckTypedWindowEvent(fDisplay, win.window, MotionNotify, &event)) {
	}
	// Read only after the loop, which overwrites event; with no newer motion queued it still holds
	// the original.
	const XMotionEvent& motion = event.xmotion;
	fLastTime = motion.time;
	DisplayEvent out;
	out.type = EventType::MouseMoved;
	out.where = UnitPoint{float(motion.x), float(motion.y)};
	out.screenWhere = UnitPoint{float(motion.x_root), float(motion.y_root)};
	out.buttons = ButtonsFromState(motion.state);
	out.modifiers = ModifiersFromState(motion.state);
	_Deliver(win, out);
}


void
X11Backend::_OnLeave(XWin& win, const XCrossingEvent& crossing)
{
	// Grabs and ungrabs send crossings as well, though the pointer has not moved out.
	if (crossing.mode != NotifyNormal)
		return;
	DisplayEvent out;
	out.type = EventType::MouseExited;
	out.where = UnitPoint{float(crossing.x), float(crossing.y)};
	out.buttons = ButtonsFromState(crossing.state);
	out.modifiers = ModifiersFromState(crossing.state);
	_Deliver(win, out);
}


void
X11Backend::_OnKey(XWin& win, XKeyEvent& key)
{
	fLastTime = key.time;
	bool press = key.type == KeyPress;
	DisplayEvent out;
	// This path leaves heldKey alone, so a key held meanwhile still counts as repeating.
	if (!TranslateKey(&key, &out, fCompose.get())) {
		out.type = EventType::ModifiersChanged;
		_Deliver(win, out);
		return;
	}
	out.type = press ? EventType::KeyDown : EventType::KeyUp;
	// With detectable auto-repeat a held key repeats its presses without
	// releases in between.
	out.repeat = press && win.heldKey == key.keycode;
	// Presses of keycode 38, 38 give repeat false, then true. Zero stands for no key, as X
	// keycodes start at 8.
	win.heldKey = press ? key.keycode : 0;
	_Deliver(win, out);
}

}	// namespace kserver
