#pragma once

// Follows the desktop's scale while the program runs: the root's
// RESOURCE_MANAGER (Xft.dpi, as xrdb sets it) and the XSETTINGS manager of
// the screen (its window's _XSETTINGS_SETTINGS; a manager that comes, goes
// or changes hands). The rule is DesktopScale's (X11Settings.h).
//
// Thread contract: the X11 backend's server thread only.

#include <X11/Xlib.h>

namespace kserver {

class X11SettingsWatch {
public:
	X11SettingsWatch(Display* display, Window root, int screen);
	X11SettingsWatch(const X11SettingsWatch&) = delete;
	X11SettingsWatch& operator=(const X11SettingsWatch&) = delete;

	// Starts watching and reads the scale.
	void Open();
	float Scale() const { return fScale; }
	// True when the event was about the settings (the backend then ignores
	// it); *changed tells whether Scale() moved.
	bool HandleEvent(const XEvent& event, bool* changed);

private:
	void _FindManager();
	float _Read();

	Display* fDisplay;
	Window fRoot;
	Atom fSelection = None;		// _XSETTINGS_S<screen>
	Atom fSettings = None;		// _XSETTINGS_SETTINGS
	Atom fManager = None;		// MANAGER
	Window fOwner = None;
	float fScale = 1;
};

}	// namespace kserver
