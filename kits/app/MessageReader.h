#pragma once

// Reads the flattened format of docs/message-format.md from untrusted
// bytes. Every length and count is checked against the bytes left before
// anything is allocated, so memory stays proportional to the input, and
// only the exact bytes that MessageWriter would produce are accepted.
// A B_MESSAGE_TYPE item is read to learn whether it is a message and how
// deep; bytes that are no message are kept as data, while a message nested
// beyond the bound makes the whole input too deep.

#include <Message.h>

namespace BPrivate {

class MessageReader {
public:
	// Parses size bytes at data. levels is how many levels of messages the
	// bytes may hold, their own included. target may be null, to check
	// only; on failure it holds a partial message the caller discards.
	// On success *depth (if given) is the levels the message holds.
	// B_NOT_A_MESSAGE or B_BAD_DATA when the bytes are no message, kTooDeep
	// when they are one that holds more than levels levels.
	static constexpr status_t kTooDeep = B_LINK_LIMIT;
	static status_t Read(const uint8* data, size_t size, int levels,
		BMessage* target, int* depth);

private:
	// Reads one message's fields, one at a time.
	class FieldReader;
};

}	// namespace BPrivate
