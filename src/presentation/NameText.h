#pragma once

// Names and paths as the user is shown them outside the list: in alert
// texts, where a newline or a control byte would change what the alert
// appears to say, and in window titles, which must be valid UTF-8.

#include <String.h>

class NameText {
public:
	// Every byte as the C-string data view shows it: printable ASCII as
	// itself, the rest as escapes. The result is printable ASCII.
	static BString Escaped(const BString& name);
	// Valid UTF-8 with no control character: well-formed printable
	// characters stay, every other byte is shown as Escaped shows it.
	static BString Printable(const BString& text);
};
