#pragma once

// Keys and modifiers of X events in the interface kit's terms.

#include <cstdint>

#include <X11/Xlib.h>

#include "../include/DisplayEvent.h"

namespace kserver {

// Shift -> shift, Ctrl -> command (the shortcut key), Alt -> option,
// Super -> control, Lock -> caps lock, Mod2 -> num lock.
uint32_t ModifiersFromState(unsigned int state);
// Be mouse buttons held in state.
uint32_t ButtonsFromState(unsigned int state);
// The Be button of X button number, or 0 for wheel and other buttons.
uint32_t ButtonFromNumber(unsigned int button);

// The kit's key code (its position on the keyboard: Esc 0x01, F1 0x02 to
// F12 0x0d, A 0x3c and so on) of a key by its keysym without modifiers
// (level 0 of the first group), or 0 for keys the kit does not number.
int32_t KitKeyCode(KeySym plain);

class X11Compose;

// Fills bytes, key, rawChar and modifiers from a key event. False when the
// key has no text and no key byte (a modifier key on its own, or a key
// press that compose takes: a dead key, a step of a sequence). Presses go
// through compose when it is given; a finished sequence gives its text.
bool TranslateKey(XKeyEvent* event, DisplayEvent* out, X11Compose* compose = nullptr);

}	// namespace kserver
