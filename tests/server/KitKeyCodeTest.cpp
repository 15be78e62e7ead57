// X keys reach the kit as the kit's key codes, whatever X numbers them.

#include <gtest/gtest.h>

// After gtest, which has a type named as Xlib's None macro.
#include <X11/keysym.h>
#include <x11/X11Keyboard.h>

TEST(KitKeyCodeTest, KeysymsGiveTheKitsKeyPositions)
{
	struct Case {
		KeySym keysym;
		int32_t key;
	} cases[] = {
		{XK_Escape, 0x01}, {XK_F1, 0x02}, {XK_F10, 0x0b}, {XK_F12, 0x0d},
		{XK_grave, 0x11}, {XK_1, 0x12}, {XK_equal, 0x1d}, {XK_BackSpace, 0x1e},
		{XK_Tab, 0x26}, {XK_q, 0x27}, {XK_backslash, 0x33}, {XK_Delete, 0x34},
		{XK_a, 0x3c}, {XK_apostrophe, 0x46}, {XK_Return, 0x47},
		{XK_z, 0x4c}, {XK_slash, 0x55}, {XK_Up, 0x57}, {XK_KP_Enter, 0x5b},
		{XK_space, 0x5e}, {XK_Left, 0x61}, {XK_Right, 0x63},
		{XK_KP_7, 0x37}, {XK_KP_Home, 0x37},
		// Keys the kit does not number.
		{XK_F13, 0}, {XK_eacute, 0}, {XK_A, 0},
	};
	for (const Case& c : cases)
		EXPECT_EQ(kserver::KitKeyCode(c.keysym), c.key) << std::hex << c.keysym;
}
