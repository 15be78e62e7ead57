/*
 * Translates X key and button state into the kit's codes. TranslateKey looks at a key twice: the
 * keysym with modifiers applied gives the text, by way of compose, KeyByte or xkbcommon in that
 * order, while the plain keysym of the same key gives the key code and rawChar. The other
 * functions are table lookups without state.
 */
#include "X11Keyboard.h"

#include "X11Compose.h"
#include "X11KeyboardLibrary.h"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace kserver {

uint32_t
ModifiersFromState(unsigned int state)
{
	uint32_t modifiers = 0;
	if (state & ShiftMask)
		modifiers |= kShiftKey;
	if (state & ControlMask)
		modifiers |= kCommandKey;
	// X gives Mod1 to Mod5 no meaning of their own; the usual assignment is taken here, and the
	// server's modifier map is not asked.
	if (state & Mod1Mask)
		modifiers |= kOptionKey;
	if (state & Mod4Mask)
		modifiers |= kControlKey;
	if (state & LockMask)
		modifiers |= kCapsLock;
	if (state & Mod2Mask)
		modifiers |= kNumLock;
	return modifiers;
}


uint32_t
ButtonsFromState(unsigned int state)
{
	uint32_t buttons = 0;
	if (state & Button1Mask)
		buttons |= kPrimaryButton;
	// X counts the middle button as 2 and the right one as 3, so the secondary button is Button3.
	if (state & Button3Mask)
		buttons |= kSecondaryButton;
	if (state & Button2Mask)
		buttons |= kTertiaryButton;
	return buttons;
}


uint32_t
ButtonFromNumber(unsigned int button)
{
	switch (button) {
		case Button1:
			return kPrimaryButton;
		case Button3:
			return kSecondaryButton;
		case Button2:
			return kTertiaryButton;
		default:
			return 0;
	}
}


namespace {

// The key byte of keys without text, or 0.
uint8_t
KeyByte(KeySym keysym)
{
	switch (keysym) {
		case XK_Return:
		case XK_KP_Enter:
			return kReturnKey;
		case XK_BackSpace:
			return kBackspaceKey;
		case XK_Tab:
		// Shift+Tab commonly arrives as this keysym; the shift shows only in the modifiers.
		case XK_ISO_Left_Tab:
		case XK_KP_Tab:
			return kTabKey;
		case XK_Escape:
			return kEscapeKey;
		case XK_Delete:
		case XK_KP_Delete:
			return kDeleteKey;
		case XK_Insert:
		case XK_KP_Insert:
			return kInsertKey;
		case XK_Home:
		case XK_KP_Home:
			return kHomeKey;
		case XK_End:
		case XK_KP_End:
			return kEndKey;
		case XK_Page_Up:
		case XK_KP_Page_Up:
			return kPageUpKey;
		case XK_Page_Down:
		case XK_KP_Page_Down:
			return kPageDownKey;
		case XK_Left:
		case XK_KP_Left:
			return kLeftArrowKey;
		case XK_Right:
		case XK_KP_Right:
			return kRightArrowKey;
		case XK_Up:
		case XK_KP_Up:
			return kUpArrowKey;
		case XK_Down:
		case XK_KP_Down:
			return kDownArrowKey;
		default:
			// Function keys share one byte and are told apart by the key code, which KitKeyCode
			// gives for F1 to F12 only.
			if (keysym >= XK_F1 && keysym <= XK_F35)
				return kFunctionKey;
			return 0;
	}
}

}	// namespace


int32_t
KitKeyCode(KeySym plain)
{
	// F5 is 0x02 + 4 = 0x06. F13 and above match nothing below and end as 0.
	if (plain >= XK_F1 && plain <= XK_F12)
		return static_cast<int32_t>(0x02 + (plain - XK_F1));
	// The rows of letters and digits, left to right, as the kit numbers them.
	static const struct {
		const char* keys;
		int32_t first;
	} rows[] = {
		{"`1234567890-=", 0x11},
		{"qwertyuiop[]\\", 0x27},
		{"asdfghjkl;'", 0x3c},
		{"zxcvbnm,./", 0x4c},
	};
	// Keysyms in this range equal their ASCII codes, so they compare directly with the characters
	// of the rows. Unshifted symbols are expected: A in upper case is not found.
	if (plain >= 0x20 && plain < 0x7f) {
		for (const auto& row : rows) {
			for (int32_t i = 0; row.keys[i] != '\0'; i++) {
				// The code is the row's first plus the index: d is third in its row, 0x3c + 2 =
				// 0x3e. It follows the symbol, so a layout with a in the place of the US q still
				// gives 0x3c for it.
				if (static_cast<KeySym>(row.keys[i]) == plain)
					return row.first + i;
			}
		}
		if (plain == XK_space)
			return 0x5e;
	}
	switch (plain) {
		case XK_Escape: return 0x01;
		case XK_Print: return 0x0e;
		case XK_Scroll_Lock: return 0x0f;
		case XK_Pause: return 0x10;
		case XK_BackSpace: return 0x1e;
		case XK_Insert: return 0x1f;
		case XK_Home: return 0x20;
		case XK_Page_Up: return 0x21;
		case XK_Num_Lock: return 0x22;
		case XK_KP_Divide: return 0x23;
		case XK_KP_Multiply: return 0x24;
		case XK_KP_Subtract: return 0x25;
		case XK_Tab: case XK_ISO_Left_Tab: return 0x26;
		case XK_Delete: return 0x34;
		case XK_End: return 0x35;
		case XK_Page_Down: return 0x36;
		// A keypad key has the same code under its digit and its navigation keysym, so it does not
		// matter which of them is on level 0.
		case XK_KP_7: case XK_KP_Home: return 0x37;
		case XK_KP_8: case XK_KP_Up: return 0x38;
		case XK_KP_9: case XK_KP_Page_Up: return 0x39;
		case XK_KP_Add: return 0x3a;
		case XK_Caps_Lock: return 0x3b;
		case XK_Return: return 0x47;
		case XK_KP_4: case XK_KP_Left: return 0x48;
		case XK_KP_5: case XK_KP_Begin: return 0x49;
		case XK_KP_6: case XK_KP_Right: return 0x4a;
		case XK_Shift_L: return 0x4b;
		case XK_Shift_R: return 0x56;
		case XK_Up: return 0x57;
		case XK_KP_1: case XK_KP_End: return 0x58;
		case XK_KP_2: case XK_KP_Down: return 0x59;
		case XK_KP_3: case XK_KP_Page_Down: return 0x5a;
		case XK_KP_Enter: return 0x5b;
		case XK_Control_L: return 0x5c;
		case XK_Alt_L: return 0x5d;
		case XK_Alt_R: case XK_ISO_Level3_Shift: return 0x5f;
		case XK_Control_R: return 0x60;
		case XK_Left: return 0x61;
		case XK_Down: return 0x62;
		case XK_Right: return 0x63;
		case XK_KP_0: case XK_KP_Insert: return 0x64;
		case XK_KP_Decimal: case XK_KP_Delete: return 0x65;
		case XK_Super_L: return 0x66;
		case XK_Super_R: return 0x67;
		case XK_Menu: return 0x68;
		default: return 0;
	}
}


bool
TranslateKey(XKeyEvent* event, DisplayEvent* out, X11Compose* compose)
{
	char latin1[32];
	KeySym keysym = NoSymbol;
	// The keysym with Shift and Lock applied; the bytes (Latin-1, control
	// codes under Ctrl) are not used: text comes from the keysym.
	XLookupString(event, latin1, sizeof(latin1), &keysym, nullptr);
	// Modifiers, key and rawChar are filled before any return, so they hold even when the result
	// is false.
	out->modifiers = ModifiersFromState(event->state);
	// Shift+A gives plain a here: key 0x3c and rawChar 0x61, while the bytes become "A" from
	// keysym.
	KeySym plain = XkbKeycodeToKeysym(event->display, static_cast<KeyCode>(event->keycode), 0, 0);
	out->key = KitKeyCode(plain);
	const X11KeyboardLibrary* xkb = X11KeyboardLibrary::Get();
	uint32_t plainChar = xkb != nullptr
		? xkb->keysymToUtf32(static_cast<xkb_keysym_t>(plain)) : 0;
	out->rawChar = plainChar;

	// Releases stay out of compose; feeding them would put each key into the sequence twice.
	if (compose != nullptr && event->type == KeyPress) {
		std::string composed;
		uint32_t composedKeysym = 0;
		switch (compose->Feed(static_cast<uint32_t>(keysym), &composed, &composedKeysym)) {
			case X11Compose::Result::Swallow:
				return false;
			case X11Compose::Result::Composed:
				// Only the text comes from the sequence; key and rawChar stay those of the key
				// that ended it.
				out->bytes = composed;
				return true;
			case X11Compose::Result::Pass:
				break;
		}
	}
	uint8_t byte = KeyByte(keysym);
	if (byte != 0) {
		out->bytes.assign(1, static_cast<char>(byte));
		// Keys without a character, such as the arrows, take their byte as rawChar; one that
		// xkbcommon gave is kept.
		if (out->rawChar == 0)
			out->rawChar = byte;
		return true;
	}
	// Room for the four bytes of the longest UTF-8 character and its NUL.
	char utf8[8];
	int length = xkb != nullptr
		? xkb->keysymToUtf8(static_cast<xkb_keysym_t>(keysym), utf8, sizeof(utf8)) : 0;
	// The count includes the terminating NUL; control characters are
	// keys without text here.
	if (length <= 1 || (length == 2 && static_cast<uint8_t>(utf8[0]) < 0x20))
		return false;
	// A count of 2 for "A" leaves one byte, 3 for é leaves two.
	out->bytes.assign(utf8, static_cast<size_t>(length - 1));
	return true;
}

}	// namespace kserver
