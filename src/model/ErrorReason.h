#pragma once

// The system's reason for a failed change, in words a user can act on,
// for the line under an error alert's text.

#include <String.h>
#include <SupportDefs.h>

class ErrorReason {
public:
	// The words for status ("no space left on the device"), or "" when
	// there is nothing to add (B_OK, or a status without words of its own).
	static BString Words(status_t status);
	// text, then a line with the attribute's name (as the alert shows it:
	// escaped by the caller; empty for none) and the reason.
	static BString Explained(const char* text, const BString& shownName, status_t status);
};
