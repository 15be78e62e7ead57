#pragma once

// The desktop's scale as X11 programs read it: the Xft.dpi resource (the
// root's RESOURCE_MANAGER) and, where a settings manager runs, its XSETTINGS
// (the _XSETTINGS_S0 owner's _XSETTINGS_SETTINGS property): Xft/DPI, in
// 1024ths of a dot per inch, and Gdk/WindowScalingFactor.
//
// The rule, so that nothing doubles twice (under XWayland, say, where a
// manager gives a factor of 2 and Xft/DPI 196608 for the same 2x): the
// XSETTINGS Xft/DPI already includes the window scaling factor, so it alone
// decides; without it the factor alone; without a manager, Xft.dpi / 96.
// Settings are never multiplied together.
//
// Thread contract: the parsing and the rule are pure; the rest is the X11
// backend's, on the server thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kserver {

struct XSettingsScale {
	std::optional<int32_t> xftDpi;			// 1024ths of a dot per inch
	std::optional<int32_t> windowScalingFactor;
};

// Reads the two settings from an _XSETTINGS_SETTINGS property; false (and
// nothing read) for data that does not hold to the format. Any other
// setting is passed over.
bool ParseXSettings(const uint8_t* data, size_t size, XSettingsScale* scale);

// The Xft.dpi value of a resource database string; nullopt without one or
// with a value that is not a number.
std::optional<float> XftDpiOfResources(std::string_view resources);

// Device pixels per unit from what the desktop says (the rule above);
// values outside 0.5..8 are ignored.
float DesktopScale(std::optional<float> resourceDpi, const XSettingsScale* settings);

}	// namespace kserver
