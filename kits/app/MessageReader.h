#pragma once

// Reads the flattened format of docs/message-format.md from untrusted
// bytes. Every length and count is checked against the bytes left before
// anything is allocated, so memory stays proportional to the input; nested
// messages are checked to the nesting bound, and only the exact bytes that
// MessageWriter would produce are accepted.

#include <Message.h>

namespace BPrivate {

class MessageReader {
public:
	// Parses size bytes at data. levels is how many levels of messages the
	// bytes may hold, their own included. target may be null, to check
	// only; on failure it holds a partial message the caller discards.
	// On success *depth (if given) is the levels the message holds.
	static status_t Read(const uint8* data, size_t size, int levels,
		BMessage* target, int* depth);
};

}	// namespace BPrivate
