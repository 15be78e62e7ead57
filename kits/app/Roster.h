#pragma once

// Launching other programs, and the application flags.
//
// Launch may be called from any thread. The program started is a child of
// ours in a session of its own, with the standard streams on /dev/null and
// no other descriptor inherited; a thread of ours waits for it to end, so
// no zombie stays behind.

#include <string>
#include <vector>

#include <SupportDefs.h>

// How many instances of one signature run at a time; see
// BApplication::SetAppFlags.
enum : uint32 {
	// One per display: a second start hands its paths to the first.
	B_SINGLE_LAUNCH = 0x0,
	B_MULTIPLE_LAUNCH = 0x1,
	B_LAUNCH_MASK = 0x3,
};

class BRoster {
public:
	BRoster() = default;
	BRoster(const BRoster&) = delete;
	BRoster& operator=(const BRoster&) = delete;

	// Starts the desktop's preferred application for mimeType with the argc
	// strings of args as its arguments (no program name among them); appTeam,
	// when given, receives its process id. "text/html" (any case) runs
	// xdg-open, found on PATH and started directly, without a shell.
	// B_OK once the program runs; B_BAD_VALUE for a missing or malformed
	// type or arguments; B_LAUNCH_FAILED_NO_PREFERRED_APP for other types;
	// B_LAUNCH_FAILED_APP_NOT_FOUND when xdg-open is not on PATH;
	// B_LAUNCH_FAILED_EXECUTABLE when it cannot be run; B_NO_MORE_THREADS.
	status_t Launch(const char* mimeType, int argc, const char* const* args,
		team_id* appTeam = nullptr) const;

	// Not of the Be API: a start of the single-launch application signature
	// hands its paths (absolute) and its startup identifier (from the
	// environment) to the instance running on display, as BApplication's
	// constructor does, before anything of the display is loaded. B_OK: the
	// instance took them; B_NAME_NOT_FOUND: none runs (the meeting place is
	// free again, for this start's application object to take); anything
	// else: none took them in time, or there is no usable place, and the
	// start runs alone.
	status_t HandOverLaunch(const char* signature, const std::vector<std::string>& paths,
		const char* display) const;
};

// Not of the Be API: the field of B_REFS_RECEIVED and B_SILENT_RELAUNCH that
// carries the startup identifier (DESKTOP_STARTUP_ID) of a start forwarded
// to this instance.
inline constexpr char B_LAUNCH_STARTUP_ID_FIELD[] = "startup id";

// Always valid; never deleted.
extern const BRoster* be_roster;
