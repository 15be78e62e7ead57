#pragma once

// Constants of the flattened message format (docs/message-format.md) and the
// little-endian encoding of values, shared by BMessage, its reader and its
// writer. Values are read and written byte by byte: items sit unaligned.

#include <bit>
#include <cstring>
#include <type_traits>

#include <SupportDefs.h>

namespace BPrivate {
namespace MessageFormat {

constexpr uint8 kMagic[4] = {'K', 'M', 'S', 'G'};
constexpr uint16 kVersion = 1;
constexpr size_t kHeaderSize = 20;

constexpr uint8 kFixedSizeFlag = 0x01;

constexpr size_t kMaxNameLength = 255;
// Levels of messages, the outermost included.
constexpr int kMaxDepth = 32;
// Bound of one item and of one whole flattened message.
constexpr size_t kMaxSize = INT32_MAX;

// The smallest a field can be: type, flags, name length, count, and one
// item size (a variable-size item of no bytes, or a fixed item size).
constexpr size_t kMinFieldSize = 4 + 1 + 1 + 4 + 4;


template <typename T>
inline T
ReadLittle(const uint8* bytes)
{
	static_assert(std::is_unsigned_v<T>);
	T value = 0;
	for (size_t i = 0; i < sizeof(T); i++)
		value |= static_cast<T>(static_cast<T>(bytes[i]) << (8 * i));
	return value;
}


template <typename T>
inline void
WriteLittle(uint8* bytes, T value)
{
	static_assert(std::is_unsigned_v<T>);
	for (size_t i = 0; i < sizeof(T); i++)
		bytes[i] = static_cast<uint8>(value >> (8 * i));
}


// How a typed value is held in an item: integers, floats and doubles in
// little-endian order, a bool as one byte 0 or 1.
template <typename T>
struct ValueCodec {
	static_assert(std::is_integral_v<T> || std::is_floating_point_v<T>);
	using Bits = std::conditional_t<sizeof(T) == 1, uint8,
		std::conditional_t<sizeof(T) == 2, uint16,
		std::conditional_t<sizeof(T) == 4, uint32, uint64>>>;
	static constexpr size_t kSize = sizeof(T);

	static void Encode(const T& value, uint8* bytes)
	{
		Bits bits;
		if constexpr (std::is_same_v<T, bool>)
			bits = value ? 1 : 0;
		else
			bits = std::bit_cast<Bits>(value);
		WriteLittle<Bits>(bytes, bits);
	}

	static T Decode(const uint8* bytes)
	{
		Bits bits = ReadLittle<Bits>(bytes);
		if constexpr (std::is_same_v<T, bool>)
			return bits != 0;
		else
			return std::bit_cast<T>(bits);
	}
};

}	// namespace MessageFormat
}	// namespace BPrivate
