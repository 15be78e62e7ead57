#pragma once

// The platform's message codes: four characters, the first in the most
// significant byte. Private codes of a kit or of the program must not use a
// leading underscore with upper-case letters, which these codes claim.

#include <SupportDefs.h>

enum : uint32 {
	// Application and looper protocol.
	B_QUIT_REQUESTED = '_QRQ',
	B_ABOUT_REQUESTED = '_ABR',
	B_READY_TO_RUN = '_RTR',
	// Fields: "argc" (int32), "argv" (strings, argv[0] first), "cwd" (string).
	B_ARGV_RECEIVED = '_ARG',
	// Field: "refs" (entry_ref, one or more).
	B_REFS_RECEIVED = 'RREF',
	// A single-launch application started again without paths: no fields.
	B_SILENT_RELAUNCH = 'AREL',
	B_PULSE = '_PUL',
	B_SAVE_REQUESTED = '_SRQ',
	B_CANCEL = '_CNC',
	B_NO_REPLY = '_NRP',
	B_REPLY = '_RPY',
	B_MESSAGE_NOT_UNDERSTOOD = '_MNU',

	// Data exchange.
	B_SIMPLE_DATA = 'DATA',
	B_MIME_DATA = 'MIME',
	B_CLIPBOARD_CHANGED = 'CLCH',

	// Input, posted by the display server to the window under the event.
	B_MOUSE_DOWN = '_MDN',
	B_MOUSE_UP = '_MUP',
	B_MOUSE_MOVED = '_MMV',
	B_MOUSE_WHEEL_CHANGED = '_MWC',
	B_KEY_DOWN = '_KYD',
	B_KEY_UP = '_KYU',
	B_UNMAPPED_KEY_DOWN = '_UKD',
	B_UNMAPPED_KEY_UP = '_UKU',
	B_MODIFIERS_CHANGED = '_MCH',

	// Window and view state.
	B_WINDOW_ACTIVATED = '_ACT',
	B_WINDOW_RESIZED = '_WRS',
	B_WINDOW_MOVED = '_WMV',
	B_MINIMIZE = '_WMN',
	B_ZOOM = '_WZM',
	B_SCREEN_CHANGED = '_SCH',
	B_WORKSPACE_ACTIVATED = '_WAC',
	B_VIEW_RESIZED = '_VRS',
	B_VIEW_MOVED = '_VMV',

	// Controls and editing commands.
	B_CONTROL_INVOKED = 'CIVK',
	B_CONTROL_MODIFIED = 'CMOD',
	B_SELECT_ALL = 'SALL',
	B_COPY = 'COPY',
	B_CUT = 'CCUT',
	B_PASTE = 'PSTE',
	B_UNDO = 'UNDO',
	B_REDO = 'REDO',
};
