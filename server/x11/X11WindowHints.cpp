/*
 * Writes the properties and messages that tell the window manager and the launcher about the
 * program's windows. Open comes first: it interns the atoms the other methods write with and
 * creates the leader window that the others name as their group. Describe then fills in a new
 * window through the private setters. WindowMapped, HandOver and RequestActivation share the
 * startup identifier, its time and two flags, so that a pending start is completed once, by
 * whichever of them comes first.
 */
#include "X11WindowHints.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include "../AppIcon.h"

namespace kserver {

namespace {

// _MOTIF_WM_HINTS: flags, functions, decorations, input mode, status.
enum : long {
	// The first two are bits of the flags word, the others of the functions word, which is why two
	// of them share the value 2.
	kMotifFunctions = 1 << 0,
	kMotifDecorations = 1 << 1,
	kMotifFuncResize = 1 << 1,
	kMotifFuncMove = 1 << 2,
	kMotifFuncMinimize = 1 << 3,
	kMotifFuncMaximize = 1 << 4,
	kMotifFuncClose = 1 << 5,
};

}	// namespace


X11WindowHints::X11WindowHints(Display* display, Window root, std::string hostName)
	:
	fDisplay(display),
	fRoot(root),
	fHostName(std::move(hostName))
{
}


void
X11WindowHints::Open(const char* startupId)
{
	// The order must be that of the members of Atoms, which XInternAtoms fills as a plain array;
	// the assertion below compares only the counts.
	const char* names[] = {"_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL",
		"_NET_WM_WINDOW_TYPE_DIALOG", "_NET_WM_WINDOW_TYPE_UTILITY",
		"_NET_WM_WINDOW_TYPE_POPUP_MENU", "_NET_WM_STATE", "_NET_WM_STATE_MODAL",
		"_MOTIF_WM_HINTS", "_NET_WM_PID", "_NET_WM_ICON", "_NET_STARTUP_ID",
		"_NET_STARTUP_INFO_BEGIN", "_NET_STARTUP_INFO", "_NET_WM_USER_TIME", "WM_CLIENT_LEADER",
		"UTF8_STRING", "_NET_ACTIVE_WINDOW"};
	static_assert(sizeof(names) / sizeof(names[0]) == sizeof(Atoms) / sizeof(Atom));
	XInternAtoms(fDisplay, const_cast<char**>(names), sizeof(names) / sizeof(names[0]), False,
		reinterpret_cast<Atom*>(&fAtoms));

	if (startupId != nullptr && startupId[0] != '\0') {
		fStartupId = startupId;
		fStartupTime = TimeOfStartupId(fStartupId);
		fStartupPending = true;
	}

	// The group leader: never mapped, it stands for the program. Windows of
	// the group are the ones a group transient stays above.
	XSetWindowAttributes attributes = {};
	// Keeps the window manager from managing this window should it ever be mapped.
	attributes.override_redirect = True;
	fLeader = XCreateWindow(fDisplay, fRoot, -10, -10, 1, 1, 0, CopyFromParent, InputOnly,
		CopyFromParent, CWOverrideRedirect, &attributes);
	// fLeader is set by now, so the leader's WM_CLIENT_LEADER names the leader itself.
	_SetIdentity(fLeader);
}


void
X11WindowHints::Close()
{
	if (fLeader != None)
		XDestroyWindow(fDisplay, fLeader);
	// Makes a second Close do nothing.
	fLeader = None;
}


void
X11WindowHints::_SetIdentity(Window window)
{
	// Xlib takes format-32 data as longs, even where a long has 64 bits; a pointer to a pid_t
	// would be read past its end.
	long pid = getpid();
	XChangeProperty(fDisplay, window, fAtoms.netWmPid, XA_CARDINAL, 32, PropModeReplace,
		reinterpret_cast<unsigned char*>(&pid), 1);
	if (!fHostName.empty()) {
		XChangeProperty(fDisplay, window, XA_WM_CLIENT_MACHINE, XA_STRING, 8, PropModeReplace,
			reinterpret_cast<const unsigned char*>(fHostName.data()),
			static_cast<int>(fHostName.size()));
	}
	if (fLeader != None) {
		long leader = static_cast<long>(fLeader);
		XChangeProperty(fDisplay, window, fAtoms.wmClientLeader, XA_WINDOW, 32, PropModeReplace,
			reinterpret_cast<unsigned char*>(&leader), 1);
	}
	if (!fStartupId.empty()) {
		XChangeProperty(fDisplay, window, fAtoms.netStartupId, fAtoms.utf8String, 8,
			PropModeReplace, reinterpret_cast<const unsigned char*>(fStartupId.data()),
			static_cast<int>(fStartupId.size()));
	}
}


void
X11WindowHints::Describe(Window window, const WindowParams& windowParams, Window transientFor)
{
	// Only shown windows have a class: it is how scripts and tests find
	// the program's windows.
	XClassHint classHint;
	// Xlib only reads these strings; the casts are there because the struct's members are not
	// const.
	classHint.res_name = const_cast<char*>("kestrine");
	classHint.res_class = const_cast<char*>("Kestrine");
	XSetClassHint(fDisplay, window, &classHint);
	_SetIdentity(window);

	XWMHints hints = {};
	hints.flags = InputHint | StateHint | WindowGroupHint;
	hints.input = (windowParams.traits & kAvoidFocus) ? False : True;
	hints.initial_state = NormalState;
	hints.window_group = fLeader;
	XSetWMHints(fDisplay, window, &hints);

	// CurrentTime is 0, and a user time of 0 asks the window manager not to focus the new window,
	// so an unknown time is left out. After HandOver this is the later start's time.
	if (fStartupTime != CurrentTime && windowParams.kind != WindowKind::Popup) {
		// The launcher's time: the window manager gives the focus to a
		// window the user asked for, not to one that pops up later.
		long time = static_cast<long>(fStartupTime);
		XChangeProperty(fDisplay, window, fAtoms.netWmUserTime, XA_CARDINAL, 32,
			PropModeReplace, reinterpret_cast<unsigned char*>(&time), 1);
	}
	_SetType(window, windowParams);
	SetTransientFor(window, windowParams.kind, transientFor);
	_SetMotif(window, windowParams);
	if (windowParams.kind != WindowKind::Popup)
		_SetIcon(window);
}


// May be called again when the parent changes: the property is replaced, or deleted so that no
// earlier parent stays behind.
void
X11WindowHints::SetTransientFor(Window window, WindowKind kind, Window parent)
{
	if (parent != None)
		XSetTransientForHint(fDisplay, window, parent);
	else if (kind == WindowKind::Utility)
		XSetTransientForHint(fDisplay, window, fRoot);	// the whole group
	else
		XDeleteProperty(fDisplay, window, XA_WM_TRANSIENT_FOR);
}


// Rewrites only the Motif hints; the type, the icon and the input hint stay as Describe set them.
void
X11WindowHints::SetTraits(Window window, const WindowParams& windowParams)
{
	_SetMotif(window, windowParams);
}


void
X11WindowHints::_SetType(Window window, const WindowParams& windowParams)
{
	Atom type = fAtoms.typeNormal;
	switch (windowParams.kind) {
		case WindowKind::Dialog:
			type = fAtoms.typeDialog;
			break;
		case WindowKind::Utility:
			type = fAtoms.typeUtility;
			break;
		case WindowKind::Popup:
			type = fAtoms.typePopupMenu;
			break;
		case WindowKind::Normal:
			break;
	}
	XChangeProperty(fDisplay, window, fAtoms.netWmWindowType, XA_ATOM, 32, PropModeReplace,
		reinterpret_cast<unsigned char*>(&type), 1);
	// Writing the state directly works only before the window is mapped; afterwards it is the
	// window manager's to change, on request.
	if (windowParams.kind == WindowKind::Dialog) {
		Atom modal = fAtoms.stateModal;
		XChangeProperty(fDisplay, window, fAtoms.netWmState, XA_ATOM, 32, PropModeReplace,
			reinterpret_cast<unsigned char*>(&modal), 1);
	}
}


void
X11WindowHints::_SetMotif(Window window, const WindowParams& windowParams)
{
	if (windowParams.kind == WindowKind::Popup)
		return;
	long functions = kMotifFuncResize | kMotifFuncMove | kMotifFuncMinimize | kMotifFuncMaximize
		| kMotifFuncClose;
	// All five functions make 62; taking out resize (2) and maximize (16) leaves 44. Maximizing
	// goes too, as it is a change of size.
	if (windowParams.traits & kNotResizable)
		functions &= ~(kMotifFuncResize | kMotifFuncMaximize);
	if (windowParams.traits & kNotMovable)
		functions &= ~kMotifFuncMove;
	if (windowParams.traits & kNotMinimizable)
		functions &= ~kMotifFuncMinimize;
	if (windowParams.traits & kNotZoomable)
		functions &= ~kMotifFuncMaximize;
	if (windowParams.traits & kNotClosable)
		functions &= ~kMotifFuncClose;
	// Window managers leave out the buttons of the functions left out;
	// decorations are named only to have none.
	long motif[5] = {kMotifFunctions, functions, 0, 0, 0};
	// The decorations word stays 0: with this flag that means none, without it the word is
	// ignored.
	if (windowParams.traits & kNoBorder)
		motif[0] |= kMotifDecorations;
	XChangeProperty(fDisplay, window, fAtoms.motifWmHints, fAtoms.motifWmHints, 32,
		PropModeReplace, reinterpret_cast<unsigned char*>(motif), 5);
}


void
X11WindowHints::_SetIcon(Window window)
{
	// Format-32 data is longs: width, height, then ARGB pixels, per size.
	std::vector<long> data;
	for (int size : {16, 32, 48}) {
		// A reader steps to the next size by width times height, so this must give exactly size *
		// size pixels, 256 for the first.
		std::vector<uint32_t> pixels = AppIconPixels(size);
		data.push_back(size);
		data.push_back(size);
		// Widens each pixel to a long, which a plain memory copy would not do.
		data.insert(data.end(), pixels.begin(), pixels.end());
	}
	XChangeProperty(fDisplay, window, fAtoms.netWmIcon, XA_CARDINAL, 32, PropModeReplace,
		reinterpret_cast<unsigned char*>(data.data()), static_cast<int>(data.size()));
}


void
X11WindowHints::WindowMapped(Window, WindowKind kind)
{
	// A popup, such as a menu, does not count as the window the launcher is waiting for.
	if (!fStartupPending || kind == WindowKind::Popup)
		return;
	fStartupPending = false;
	// Cleared as well, so that a later activation goes by the user's time again and not by this
	// finished start's.
	fHandedOver = false;
	_SendStartupMessage(RemoveMessage(fStartupId));
}


void
X11WindowHints::_SendStartupMessage(const std::string& message)
{
	// Twenty bytes a message, the terminating NUL included, the first one
	// marked as the beginning; the launcher listens on the root.
	std::string bytes = message;
	bytes.push_back('\0');
	// An identifier of 30 characters makes 43 with the prefix and quotes, 44 with the NUL: three
	// messages of 20, 20 and 4 bytes. The rest of the last one is zero, as each event starts
	// cleared.
	for (size_t offset = 0; offset < bytes.size(); offset += 20) {
		XEvent event = {};
		event.xclient.type = ClientMessage;
		// The same window in each piece lets the receiver join the pieces into one message.
		event.xclient.window = fLeader;
		event.xclient.message_type = offset == 0 ? fAtoms.netStartupInfoBegin
			: fAtoms.netStartupInfo;
		event.xclient.format = 8;
		std::memcpy(event.xclient.data.b, bytes.data() + offset,
			std::min<size_t>(20, bytes.size() - offset));
		XSendEvent(fDisplay, fRoot, False, PropertyChangeMask, &event);
	}
	// Sent from an event handler after which nothing else may be drawn.
	XFlush(fDisplay);
}


void
X11WindowHints::HandOver(const std::string& startupId)
{
	// A start not completed yet is done with: its launcher gave up on it or
	// the new one replaces it.
	if (fStartupPending)
		_SendStartupMessage(RemoveMessage(fStartupId));
	// Replaced only after the message above, which still needs the old identifier.
	fStartupId = startupId;
	fStartupTime = TimeOfStartupId(fStartupId);
	// An empty identifier still replaces the old one, and leaves no start pending and no
	// launcher's time.
	fStartupPending = !fStartupId.empty();
	fHandedOver = fStartupPending;
}


void
X11WindowHints::RequestActivation(Window target, Window current, Time userTime, bool shown)
{
	// The user's last input in this process may be older than the launch, and a window manager may
	// refuse an activation with an old time.
	if (fHandedOver && fStartupTime != CurrentTime)
		userTime = fStartupTime;
	XEvent event = {};
	event.xclient.type = ClientMessage;
	event.xclient.window = target;
	event.xclient.message_type = fAtoms.netActiveWindow;
	event.xclient.format = 32;
	event.xclient.data.l[0] = 1;	// from an application
	// Without a user time the launcher's serves; if that is unknown too, CurrentTime is sent.
	event.xclient.data.l[1] = static_cast<long>(userTime != CurrentTime ? userTime
		: fStartupTime);
	event.xclient.data.l[2] = static_cast<long>(current);
	// Sent to the root with these masks, the message reaches the window manager, which selects
	// SubstructureRedirect there.
	XSendEvent(fDisplay, fRoot, False, SubstructureRedirectMask | SubstructureNotifyMask,
		&event);
	// For a target not yet mapped both flags stay set, and WindowMapped completes the start.
	if (fHandedOver && shown) {
		fHandedOver = false;
		fStartupPending = false;
		_SendStartupMessage(RemoveMessage(fStartupId));
	}
}


std::string
X11WindowHints::RemoveMessage(const std::string& startupId)
{
	std::string quoted = "\"";
	for (char c : startupId) {
		// The identifier a"b comes out as "a\"b", so that its own quote does not end the value
		// early.
		if (c == '"' || c == '\\')
			quoted.push_back('\\');
		quoted.push_back(c);
	}
	quoted.push_back('"');
	return "remove: ID=" + quoted;
}


// Returns one of the arguments itself, not a copy, so the result lives only as long as that
// string.
const char*
X11WindowHints::StartupIdOf(const char* desktopStartupId, const char* activationToken)
{
	if (desktopStartupId != nullptr && desktopStartupId[0] != '\0')
		return desktopStartupId;
	if (activationToken != nullptr && activationToken[0] != '\0')
		return activationToken;
	return nullptr;
}


Time
X11WindowHints::TimeOfStartupId(const std::string& startupId)
{
	// Searched from the end, as the part before the time may hold the same mark.
	size_t mark = startupId.rfind("_TIME");
	if (mark == std::string::npos)
		return CurrentTime;
	const char* digits = startupId.c_str() + mark + 5;
	// strtoull would also accept leading blanks and a sign, and turn "-1" into a huge number.
	if (*digits < '0' || *digits > '9')
		return CurrentTime;
	char* end = nullptr;
	unsigned long long time = std::strtoull(digits, &end, 10);
	// X times have 32 bits. An identifier ending in _TIME4500 gives 4500; _TIME4500x, or a number
	// above 4294967295, gives CurrentTime.
	if (end == nullptr || *end != '\0' || time > 0xffffffffULL)
		return CurrentTime;
	return static_cast<Time>(time);
}

}	// namespace kserver
