#pragma once

// What the window manager is told about the program's top-level windows,
// on the server thread only.
//
// Implements:    window types (normal, dialog + modal, utility, popup
//                menu), WM_TRANSIENT_FOR (a dialog's window; a utility
//                window without one is transient for the group, so that
//                it stays above the program's windows), one window group
//                and client leader for the program, the allowed actions
//                and buttons as Motif hints, WM_CLASS, _NET_WM_PID,
//                WM_CLIENT_MACHINE, _NET_WM_ICON, startup notification
//                (_NET_STARTUP_ID on every window, "remove" once the first
//                one maps, the launcher's time as the user time), and
//                activation through _NET_ACTIVE_WINDOW from an application
//                with the user's last time.
//                A later start forwarded to this process hands over its
//                identifier: the window it activates or shows next carries
//                it, is activated with its time, and completes it.

#include <string>

#include <X11/Xlib.h>

#include "../include/WindowParams.h"

namespace kserver {

class X11WindowHints {
public:
	X11WindowHints(Display* display, Window root, std::string hostName);
	// Leaves the display alone: Close before it closes, or nothing after
	// the connection was lost.
	~X11WindowHints() = default;
	X11WindowHints(const X11WindowHints&) = delete;
	X11WindowHints& operator=(const X11WindowHints&) = delete;

	// Takes the startup identifier (StartupIdOf the environment).
	void Open(const char* startupId);
	void Close();

	// Everything for a window created but not yet mapped; transientFor is
	// the X window of windowParams.transientFor, or None.
	void Describe(Window window, const WindowParams& windowParams, Window transientFor);
	void SetTransientFor(Window window, WindowKind kind, Window parent);
	void SetTraits(Window window, const WindowParams& windowParams);
	// A top-level window mapped: the start is complete.
	void WindowMapped(Window window, WindowKind kind);
	// Asks the window manager to activate target; current is the program's
	// focused window, or None.
	// current is the program's focused window, or None; shown: target is
	// mapped, so a handed-over start is complete.
	void RequestActivation(Window target, Window current, Time userTime, bool shown = false);
	// A forwarded start's identifier (and the launcher's time in it).
	void HandOver(const std::string& startupId);

	// The launcher's time from the startup identifier, or CurrentTime.
	Time StartupTime() const { return fStartupTime; }
	const std::string& StartupId() const { return fStartupId; }

	// "remove: ID=..." with the identifier quoted as the protocol wants.
	static std::string RemoveMessage(const std::string& startupId);
	// The time in an identifier ending in "_TIME<n>", or CurrentTime.
	static Time TimeOfStartupId(const std::string& startupId);
	// The launch's startup identifier: DESKTOP_STARTUP_ID, else the token a
	// Wayland launcher gave (XDG_ACTIVATION_TOKEN, the same identifier
	// under XWayland); empty ones count as none. nullptr when neither.
	static const char* StartupIdOf(const char* desktopStartupId, const char* activationToken);

private:
	struct Atoms {
		Atom netWmWindowType;
		Atom typeNormal;
		Atom typeDialog;
		Atom typeUtility;
		Atom typePopupMenu;
		Atom netWmState;
		Atom stateModal;
		Atom motifWmHints;
		Atom netWmPid;
		Atom netWmIcon;
		Atom netStartupId;
		Atom netStartupInfoBegin;
		Atom netStartupInfo;
		Atom netWmUserTime;
		Atom wmClientLeader;
		Atom utf8String;
		Atom netActiveWindow;
	};

	void _SetIdentity(Window window);
	void _SetType(Window window, const WindowParams& windowParams);
	void _SetMotif(Window window, const WindowParams& windowParams);
	void _SetIcon(Window window);
	void _SendStartupMessage(const std::string& message);

	Display* fDisplay;
	Window fRoot;
	std::string fHostName;
	Atoms fAtoms = {};
	Window fLeader = None;
	std::string fStartupId;
	Time fStartupTime = CurrentTime;
	bool fStartupPending = false;
	// A handed-over start's time: the next activation's, whatever came
	// since.
	bool fHandedOver = false;
};

}	// namespace kserver
