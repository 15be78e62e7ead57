#include "X11Keyboard.h"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>

namespace kserver {

uint32_t
ModifiersFromState(unsigned int state)
{
	uint32_t modifiers = 0;
	if (state & ShiftMask)
		modifiers |= kShiftKey;
	if (state & ControlMask)
		modifiers |= kCommandKey;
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
			if (keysym >= XK_F1 && keysym <= XK_F35)
				return kFunctionKey;
			return 0;
	}
}

}	// namespace


bool
TranslateKey(XKeyEvent* event, DisplayEvent* out)
{
	char latin1[32];
	KeySym keysym = NoSymbol;
	// The keysym with Shift and Lock applied; the bytes (Latin-1, control
	// codes under Ctrl) are not used: text comes from the keysym.
	XLookupString(event, latin1, sizeof(latin1), &keysym, nullptr);
	out->modifiers = ModifiersFromState(event->state);
	out->key = static_cast<int32_t>(event->keycode);
	KeySym plain = XkbKeycodeToKeysym(event->display, static_cast<KeyCode>(event->keycode), 0, 0);
	uint32_t plainChar = xkb_keysym_to_utf32(static_cast<xkb_keysym_t>(plain));
	out->rawChar = plainChar;

	uint8_t byte = KeyByte(keysym);
	if (byte != 0) {
		out->bytes.assign(1, static_cast<char>(byte));
		if (out->rawChar == 0)
			out->rawChar = byte;
		return true;
	}
	char utf8[8];
	int length = xkb_keysym_to_utf8(static_cast<xkb_keysym_t>(keysym), utf8, sizeof(utf8));
	// The count includes the terminating NUL; control characters are
	// keys without text here.
	if (length <= 1 || (length == 2 && static_cast<uint8_t>(utf8[0]) < 0x20))
		return false;
	out->bytes.assign(utf8, static_cast<size_t>(length - 1));
	return true;
}

}	// namespace kserver
