/*
 * Supplies the interface kit's constant patterns and colours and a few global helpers.
 * User-interface colours come from a fixed table, and tint_color derives lighter or darker shades
 * from a given colour. The modifier state and the startup identifier are passed through to the
 * window server, with no state kept here.
 */
#include <InterfaceDefs.h>

#include <algorithm>
#include <cstring>

#include <ServerDoor.h>

const pattern B_SOLID_HIGH = {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}};
const pattern B_MIXED_COLORS = {{0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55}};
const pattern B_SOLID_LOW = {{0, 0, 0, 0, 0, 0, 0, 0}};

const rgb_color B_TRANSPARENT_COLOR = {0x77, 0x74, 0x77, 0x00};


bool
pattern::operator==(const pattern& other) const
{
	return std::memcmp(data, other.data, sizeof(data)) == 0;
}


uint32
modifiers()
{
	return kserver::WindowServer::Default().Pointer().modifiers;
}


void
hand_over_startup_id(const char* startupId)
{
	kserver::WindowServer::Default().HandOverStartup(startupId);
}


rgb_color
ui_color(color_which which)
{
	// Roles grouped above one return share its colour, so changing that value changes them all. A
	// number that matches no case gets the grey after the switch.
	switch (which) {
		case B_PANEL_BACKGROUND_COLOR:
		case B_MENU_BACKGROUND_COLOR:
		case B_SCROLL_BAR_THUMB_COLOR:
			return make_color(216, 216, 216);
		case B_PANEL_TEXT_COLOR:
		case B_DOCUMENT_TEXT_COLOR:
		case B_CONTROL_TEXT_COLOR:
		case B_MENU_ITEM_TEXT_COLOR:
		case B_MENU_SELECTED_ITEM_TEXT_COLOR:
		case B_LIST_ITEM_TEXT_COLOR:
		case B_LIST_SELECTED_ITEM_TEXT_COLOR:
		case B_TOOL_TIP_TEXT_COLOR:
		case B_NAVIGATION_PULSE_COLOR:
		case B_SHADOW_COLOR:
			return make_color(0, 0, 0);
		case B_DOCUMENT_BACKGROUND_COLOR:
		case B_LIST_BACKGROUND_COLOR:
		case B_SHINE_COLOR:
			return make_color(255, 255, 255);
		case B_CONTROL_BACKGROUND_COLOR:
			return make_color(245, 245, 245);
		case B_CONTROL_BORDER_COLOR:
			return make_color(172, 172, 172);
		case B_CONTROL_HIGHLIGHT_COLOR:
			return make_color(102, 152, 203);
		case B_NAVIGATION_BASE_COLOR:
			return make_color(0, 0, 229);
		case B_MENU_SELECTED_BACKGROUND_COLOR:
			return make_color(168, 168, 168);
		case B_MENU_SELECTED_BORDER_COLOR:
			return make_color(136, 136, 136);
		case B_LIST_SELECTED_BACKGROUND_COLOR:
			return make_color(190, 190, 190);
		case B_TOOL_TIP_BACKGROUND_COLOR:
			return make_color(255, 255, 208);
		case B_WINDOW_TAB_COLOR:
			return make_color(255, 203, 0);
		case B_SUCCESS_COLOR:
			return make_color(0, 160, 0);
		case B_FAILURE_COLOR:
			return make_color(255, 0, 0);
	}
	return make_color(216, 216, 216);
}


rgb_color
tint_color(rgb_color color, float tint)
{
	// Below 1 a channel moves towards 255, above 1 towards 0: 216 becomes 232 with tint 0.59 and
	// 184 with 1.147. Tints outside 0 to 2 act as the nearer end.
	auto apply = [tint](uint8 channel) {
		float value = tint < 1
			? channel + (255 - channel) * (1 - std::max(tint, 0.0f))
			: channel * (2 - std::min(tint, 2.0f));
		// The cast truncates, so adding one half rounds to the nearest value.
		return static_cast<uint8>(std::clamp(value + 0.5f, 0.0f, 255.0f));
	};
	return make_color(apply(color.red), apply(color.green), apply(color.blue), color.alpha);
}
