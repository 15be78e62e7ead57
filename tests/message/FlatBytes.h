#pragma once

// Builds flattened messages byte by byte, as docs/message-format.md
// describes them, independently of the kit's writer, so tests can pin the
// format and forge inputs that no BMessage would produce.

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include <Message.h>

namespace flat {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kFixed = 0x01;

inline void
PutU8(Bytes& out, uint8_t value)
{
	out.push_back(value);
}

inline void
PutU16(Bytes& out, uint16_t value)
{
	for (int i = 0; i < 2; i++)
		out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

inline void
PutU32(Bytes& out, uint32_t value)
{
	for (int i = 0; i < 4; i++)
		out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

inline void
PutU64(Bytes& out, uint64_t value)
{
	for (int i = 0; i < 8; i++)
		out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

inline void
Put(Bytes& out, const Bytes& bytes)
{
	out.insert(out.end(), bytes.begin(), bytes.end());
}

inline void
Put(Bytes& out, std::string_view text)
{
	out.insert(out.end(), text.begin(), text.end());
}

inline Bytes
Text(std::string_view text)
{
	return Bytes(text.begin(), text.end());
}

// A C string item: the text and its NUL.
inline Bytes
CString(std::string_view text)
{
	Bytes bytes = Text(text);
	bytes.push_back(0);
	return bytes;
}

inline Bytes
U32(uint32_t value)
{
	Bytes bytes;
	PutU32(bytes, value);
	return bytes;
}

// Type, flags, name length, name and item count: the part every field shares.
inline Bytes
FieldHead(uint32_t type, uint8_t flags, std::string_view name, uint32_t count)
{
	Bytes out;
	PutU32(out, type);
	PutU8(out, flags);
	PutU8(out, static_cast<uint8_t>(name.size()));
	Put(out, name);
	PutU32(out, count);
	return out;
}

inline Bytes
FixedField(uint32_t type, std::string_view name, std::initializer_list<Bytes> items)
{
	Bytes out = FieldHead(type, kFixed, name, static_cast<uint32_t>(items.size()));
	PutU32(out, static_cast<uint32_t>(items.begin()->size()));
	for (const Bytes& item : items)
		Put(out, item);
	return out;
}

inline Bytes
VariableField(uint32_t type, std::string_view name, std::initializer_list<Bytes> items)
{
	Bytes out = FieldHead(type, 0, name, static_cast<uint32_t>(items.size()));
	for (const Bytes& item : items) {
		PutU32(out, static_cast<uint32_t>(item.size()));
		Put(out, item);
	}
	return out;
}

// A whole message; total and fieldCount are worked out unless given.
inline Bytes
Message(uint32_t what, std::initializer_list<Bytes> fields, int64_t total = -1,
	int64_t fieldCount = -1, uint16_t version = 1, uint16_t reserved = 0)
{
	Bytes body;
	for (const Bytes& field : fields)
		Put(body, field);
	Bytes out = {'K', 'M', 'S', 'G'};
	PutU16(out, version);
	PutU16(out, reserved);
	PutU32(out, static_cast<uint32_t>(total >= 0 ? total : int64_t(20 + body.size())));
	PutU32(out, what);
	PutU32(out, static_cast<uint32_t>(fieldCount >= 0 ? fieldCount
		: int64_t(fields.size())));
	Put(out, body);
	return out;
}

// A message holding one message field "m" of one item, levels deep in all.
inline Bytes
Nested(int levels)
{
	Bytes message = Message(0, {});
	for (int i = 1; i < levels; i++)
		message = Message(0, {VariableField(B_MESSAGE_TYPE, "m", {message})});
	return message;
}

inline Bytes
Flattened(const BMessage& message)
{
	std::vector<uint8> bytes;
	if (message.Flatten(&bytes) != B_OK)
		return {};
	return Bytes(bytes.begin(), bytes.end());
}

inline status_t
Unflatten(BMessage& message, const Bytes& bytes)
{
	return message.Unflatten(reinterpret_cast<const char*>(bytes.data()),
		static_cast<ssize_t>(bytes.size()));
}

}	// namespace flat
