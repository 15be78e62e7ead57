/*
 * Maps a status code to a fixed phrase and builds an alert's text from it, the phrase following
 * the attribute's name.
 */
#include "ErrorReason.h"

#include <Errors.h>

BString
ErrorReason::Words(status_t status)
{
	switch (status) {
		case B_DEVICE_FULL:
			return "no space left on the device";
		case B_READ_ONLY_DEVICE:
			return "read-only file system";
		case B_PERMISSION_DENIED:
		case B_NOT_ALLOWED:
			return "permission denied";
		case B_NOT_SUPPORTED:
			return "operation not supported by this file system";
		case B_BUFFER_OVERFLOW:
		case B_FILE_TOO_LARGE:
			return "value too large for this file system";
		case B_NAME_TOO_LONG:
			return "name too long";
		case B_ENTRY_NOT_FOUND:
			return "no such attribute or node";
		case B_IO_ERROR:
			return "input/output error";
		case B_NO_MEMORY:
			return "out of memory";
		case B_BAD_DATA:
			return "the stored value is malformed";
		default:
			// B_OK lands here too; Explained takes the empty string as no reason to show.
			return BString();
	}
}


BString
ErrorReason::Explained(const char* text, const BString& shownName, status_t status)
{
	BString result(text);
	BString words = Words(status);
	// With neither part, the text would otherwise end in two bare line breaks.
	if (shownName.Length() == 0 && words.Length() == 0)
		return result;
	result << "\n\n";
	if (shownName.Length() > 0) {
		result << shownName;
		// Name "x" with B_IO_ERROR gives "x: input/output error"; with an unlisted status, just
		// "x".
		if (words.Length() > 0)
			result << ": ";
	}
	result << words;
	return result;
}
