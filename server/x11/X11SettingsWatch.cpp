/*
 * Keeps the desktop's scale current from X events. Open selects the root's events, finds the
 * settings manager and takes a first reading; after that HandleEvent picks out the events that
 * concern either source, looks the manager up again when it changes, and rereads through _Read.
 * fOwner ties these together: it names the window whose property is read and whose events count,
 * and with None only the root's resources decide.
 */
#include "X11SettingsWatch.h"

#include <string>

#include <X11/Xatom.h>

#include "X11Settings.h"

namespace kserver {

namespace {

// Another program's property, whole, or false; bounded so that a huge one
// costs nothing.
bool
ReadProperty(Display* display, Window window, Atom property, Atom type, std::string* value)
{
	Atom actualType = None;
	int format = 0;
	unsigned long count = 0;
	unsigned long after = 0;
	unsigned char* data = nullptr;
	// The length is in units of four bytes, so the bound is 1 MiB; a longer property leaves after
	// above zero and is refused, not cut.
	if (XGetWindowProperty(display, window, property, 0, 1 << 18, False, type, &actualType,
			&format, &count, &after, &data) != Success)
		return false;
	bool usable = data != nullptr && format == 8 && actualType == type && after == 0;
	if (usable)
		value->assign(reinterpret_cast<const char*>(data), count);
	if (data != nullptr)
		XFree(data);
	return usable;
}

}	// namespace


X11SettingsWatch::X11SettingsWatch(Display* display, Window root, int screen)
	:
	fDisplay(display),
	fRoot(root)
{
	std::string selection = "_XSETTINGS_S" + std::to_string(screen);
	// Created if missing, so that a manager started later is matched by the same atom.
	fSelection = XInternAtom(fDisplay, selection.c_str(), False);
	fSettings = XInternAtom(fDisplay, "_XSETTINGS_SETTINGS", False);
	fManager = XInternAtom(fDisplay, "MANAGER", False);
}


void
X11SettingsWatch::Open()
{
	// Added to what else this connection selects on the root.
	XWindowAttributes attributes;
	long mask = 0;
	if (XGetWindowAttributes(fDisplay, fRoot, &attributes) != 0)
		mask = attributes.your_event_mask;
	XSelectInput(fDisplay, fRoot, mask | PropertyChangeMask | StructureNotifyMask);
	// Comes after the selection on the root, so that a manager announcing itself during the lookup
	// still arrives as an event.
	_FindManager();
	fScale = _Read();
}


void
X11SettingsWatch::_FindManager()
{
	// Grabbed, so that the owner cannot go between the question and the
	// selection of its events (its DestroyNotify then comes).
	XGrabServer(fDisplay);
	fOwner = XGetSelectionOwner(fDisplay, fSelection);
	if (fOwner != None)
		XSelectInput(fDisplay, fOwner, PropertyChangeMask | StructureNotifyMask);
	XUngrabServer(fDisplay);
	// An ungrab left in the output buffer would keep the other clients waiting.
	XFlush(fDisplay);
}


float
X11SettingsWatch::_Read()
{
	std::optional<float> resourceDpi;
	std::string resources;
	if (ReadProperty(fDisplay, fRoot, XA_RESOURCE_MANAGER, XA_STRING, &resources))
		resourceDpi = XftDpiOfResources(resources);
	XSettingsScale settings;
	bool haveSettings = false;
	std::string bytes;
	// The settings property has its own name as its type, hence the same atom twice.
	if (fOwner != None && ReadProperty(fDisplay, fOwner, fSettings, fSettings, &bytes))
		haveSettings = ParseXSettings(reinterpret_cast<const uint8_t*>(bytes.data()),
			bytes.size(), &settings);
	return DesktopScale(resourceDpi, haveSettings ? &settings : nullptr);
}


bool
X11SettingsWatch::HandleEvent(const XEvent& event, bool* changed)
{
	*changed = false;
	bool ours = false;
	switch (event.type) {
		case PropertyNotify:
			ours = (event.xproperty.window == fRoot
					&& event.xproperty.atom == XA_RESOURCE_MANAGER)
				|| (fOwner != None && event.xproperty.window == fOwner
					&& event.xproperty.atom == fSettings);
			break;
		case ClientMessage:
			// A new manager announces itself on the root.
			if (event.xclient.window == fRoot && event.xclient.message_type == fManager
				&& event.xclient.format == 32
				&& static_cast<Atom>(event.xclient.data.l[1]) == fSelection) {
				_FindManager();
				ours = true;
			}
			break;
		case DestroyNotify:
			if (fOwner != None && event.xdestroywindow.window == fOwner) {
				// The lookup yields a successor if one already took the selection, else None, and
				// then the reading below goes by the resources alone.
				_FindManager();
				ours = true;
			}
			break;
		default:
			break;
	}
	if (!ours)
		return false;
	// Both sources are read again whichever one changed, since DesktopScale weighs them together.
	// An event may be ours and still leave the scale as it was.
	float scale = _Read();
	*changed = scale != fScale;
	fScale = scale;
	return true;
}

}	// namespace kserver
