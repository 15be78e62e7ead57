#pragma once

// Writes a BMessage in the flattened format of docs/message-format.md, in
// one pass over its fields. Nested messages are already held flattened, so
// they are copied, never walked.

#include <vector>

#include <Message.h>

namespace BPrivate {

class MessageWriter {
public:
	static size_t FlattenedSize(const BMessage& message);
	// out has room for FlattenedSize(message) bytes.
	static void Write(const BMessage& message, uint8* out);
	// Appends to bytes, which the caller has reserved.
	static void Append(const BMessage& message, std::vector<uint8>* bytes);

private:
	template <typename Sink> static void _Write(const BMessage& message, Sink& sink);
};

}	// namespace BPrivate
