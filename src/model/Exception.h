#pragma once

#include <String.h>
#include <SupportDefs.h>

// A failed operation. Created with new and thrown as a pointer; whoever
// catches it deletes it once the message has been used. The code is always
// 0 and read by nobody.
class Exception {
public:
	explicit Exception(const char* message, int32 code = 0)
		: message(message), code(code) {}

	BString message;
	int32 code = 0;
};
