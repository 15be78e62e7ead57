// The reason line under an error alert: the system's errors in words, the
// attribute's name with them, and nothing added where nothing is known.

#include <cerrno>

#include <gtest/gtest.h>

#include <Errors.h>

#include "ErrorReason.h"

// Each errno passes through status_from_errno before Words sees it, so a row checks the mapping
// and the wording together. ENOSPC and EDQUOT share one text, as do EACCES and EPERM, and E2BIG
// and ERANGE.
TEST(ErrorReasonTest, SystemErrorsReadAsWords)
{
	struct Case {
		int error;
		const char* words;
	} cases[] = {
		{ENOSPC, "no space left on the device"},
		{EDQUOT, "no space left on the device"},
		{EROFS, "read-only file system"},
		{EACCES, "permission denied"},
		{EPERM, "permission denied"},
		{ENOTSUP, "operation not supported by this file system"},
		{E2BIG, "value too large for this file system"},
		{ERANGE, "value too large for this file system"},
		{ENAMETOOLONG, "name too long"},
		{EIO, "input/output error"},
	};
	for (const Case& c : cases)
		EXPECT_STREQ(ErrorReason::Words(status_from_errno(c.error)).String(), c.words) << c.error;
	EXPECT_STREQ(ErrorReason::Words(B_BAD_DATA).String(), "the stored value is malformed");
	// Success and the general error have no words. The empty string lets the caller leave the
	// reason out.
	EXPECT_STREQ(ErrorReason::Words(B_OK).String(), "");
	EXPECT_STREQ(ErrorReason::Words(B_ERROR).String(), "");
}


// A blank line precedes the reason, and the colon appears only when there are both a name and
// words. With B_ERROR the name stands alone, and with neither the text comes back with no trailing
// newlines.
TEST(ErrorReasonTest, TheReasonLineFollowsTheTextUnchanged)
{
	struct Case {
		const char* name;
		status_t status;
		const char* text;
	} cases[] = {
		{"user.note", B_DEVICE_FULL,
			"Error writing attribute\n\nuser.note: no space left on the device"},
		{"", B_READ_ONLY_DEVICE, "Error writing attribute\n\nread-only file system"},
		{"user.\\x0a", B_ERROR, "Error writing attribute\n\nuser.\\x0a"},
		{"", B_ERROR, "Error writing attribute"},
		{"", B_OK, "Error writing attribute"},
	};
	for (const Case& c : cases) {
		EXPECT_STREQ(ErrorReason::Explained("Error writing attribute", c.name, c.status).String(),
			c.text) << c.name;
	}
}
