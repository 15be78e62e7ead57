// Turning an attribute's bytes into the text of a row's data column, and the
// texts of a row's status.

#include "AttributeItem.h"

#include <cinttypes>
#include <cstdint>
#include <cstring>
#include <new>

#include <TypeConstants.h>

#include "TextWidth.h"

namespace {

const char kHexDigits[] = "0123456789ABCDEF";
// What follows the rendering of a fixed-size value when there is more.
const char kMore[] = " <more>";

// One byte's C-string escape: at most four characters.
struct Escape {
	char text[4];
	uint8 length;
};

constexpr Escape
MakeEscape(uint8 byte)
{
	switch (byte) {
		case 0x07: return {{'\\', 'a'}, 2};
		case 0x08: return {{'\\', 'b'}, 2};
		case 0x09: return {{'\\', 't'}, 2};
		case 0x0A: return {{'\\', 'n'}, 2};
		case 0x0B: return {{'\\', 'v'}, 2};
		case 0x0C: return {{'\\', 'f'}, 2};
		case 0x0D: return {{'\\', 'r'}, 2};
		case '"': return {{'\\', '"'}, 2};
		case '%': return {{'%', '%'}, 2};
		case '\'': return {{'\\', '\''}, 2};
		case '\\': return {{'\\', '\\'}, 2};
	}
	if (byte >= 0x20 && byte <= 0x7F)
		return {{static_cast<char>(byte)}, 1};
	return {{'\\', static_cast<char>('0' + (byte >> 6)),
		static_cast<char>('0' + ((byte >> 3) & 7)), static_cast<char>('0' + (byte & 7))}, 4};
}

struct EscapeTable {
	Escape entries[256];

	constexpr EscapeTable()
		: entries()
	{
		for (int byte = 0; byte < 256; byte++)
			entries[byte] = MakeEscape(static_cast<uint8>(byte));
	}
};

constexpr EscapeTable kEscapes;

// What the string view shows for each byte: printable ASCII and DEL as
// they are, a dot for the rest.
struct StringTable {
	char entries[256];

	constexpr StringTable()
		: entries()
	{
		for (int byte = 0; byte < 256; byte++)
			entries[byte] = byte >= 0x20 && byte <= 0x7F ? static_cast<char>(byte) : '.';
	}
};

constexpr StringTable kStringBytes;
constexpr uint8 kDelete = 0x7F;


// Empties out and makes room for length * perByte characters, written
// straight into the string. A text that a BString cannot hold is a memory
// failure, like any other the conversions can meet.
char*
LockFor(BString& out, uint32 length, uint32 perByte)
{
	uint64 needed = static_cast<uint64>(length) * perByte;
	if (needed > INT32_MAX)
		throw std::bad_alloc();
	out.Truncate(0);
	return out.LockBuffer(static_cast<int32>(needed));
}


template <typename T>
T
Read(const uint8* data, size_t offset = 0)
{
	T value;
	memcpy(&value, data + offset, sizeof(value));
	return value;
}


double
ReadFloat(const uint8* data, size_t offset)
{
	return static_cast<double>(Read<float>(data, offset));
}


// The typed rendering of record, whose size the caller checked; false for a
// type that has none.
bool
TypedText(const Attribute& record, BString& text)
{
	const uint8* data = record.data;
	switch (record.type) {
		case B_BOOL_TYPE:
			text = data[0] != 0 ? "true" : "false";
			return true;
		case B_CHAR_TYPE:
			AttributeItem::ConvCString(data, text, 1);
			return true;
		case B_INT8_TYPE:
			text.SetToFormat("%d", Read<int8>(data));
			return true;
		case B_UINT8_TYPE:
			text.SetToFormat("%u", Read<uint8>(data));
			return true;
		case B_INT16_TYPE:
			text.SetToFormat("%hd", Read<int16>(data));
			return true;
		case B_UINT16_TYPE:
			text.SetToFormat("%hu", Read<uint16>(data));
			return true;
		case B_INT32_TYPE:
		case B_SSIZE_T_TYPE:
			text.SetToFormat("%" PRId32, Read<int32>(data));
			return true;
		case B_UINT32_TYPE:
		case B_SIZE_T_TYPE:
			text.SetToFormat("%" PRIu32, Read<uint32>(data));
			return true;
		case B_INT64_TYPE:
		case B_OFF_T_TYPE:
		case B_TIME_TYPE:
			text.SetToFormat("%" PRId64, Read<int64>(data));
			return true;
		case B_UINT64_TYPE:
			text.SetToFormat("%" PRIu64, Read<uint64>(data));
			return true;
		case B_FLOAT_TYPE:
			text.SetToFormat("%f", ReadFloat(data, 0));
			return true;
		case B_DOUBLE_TYPE:
			text.SetToFormat("%lf", Read<double>(data));
			return true;
		case B_POINTER_TYPE:
		case B_OBJECT_TYPE:
			// The stored pointer is 32 bits wide; widened, not sign-extended.
			text.SetToFormat("%p",
				reinterpret_cast<void*>(static_cast<uintptr_t>(Read<uint32>(data))));
			return true;
		case B_POINT_TYPE:
			text.SetToFormat("X: %g, Y: %g", ReadFloat(data, 0), ReadFloat(data, 4));
			return true;
		case B_RECT_TYPE:
			text.SetToFormat("left: %g, top: %g, right: %g, bottom: %g",
				ReadFloat(data, 0), ReadFloat(data, 4), ReadFloat(data, 8),
				ReadFloat(data, 12));
			return true;
		case B_RGB_COLOR_TYPE:
			text.SetToFormat("red: %u, green: %u, blue: %u, alpha: %u", data[0],
				data[1], data[2], data[3]);
			return true;
		case B_STRING_TYPE:
		case B_MIME_TYPE:
			// The last byte, normally the terminating zero, is never shown.
			AttributeItem::ConvString(data, text, record.size - 1);
			return true;
		case B_RAW_TYPE:
			AttributeItem::ConvHex(data, text, record.size);
			return true;
		default:
			return false;
	}
	return true;
}

}	// namespace


BString
AttributeItem::GetErrorString(AttributeError error)
{
	switch (error) {
		case AttrNoError:
			return "No error";
		case AttrInfoError:
			return "Can't get attribute information";
		case AttrDataError:
			return "Reading error";
		case AttrUnexpectedError:
			return "Unexpected error";
		case AttrTypeNotHandled:
			return "Type not handled";
		case AttrUnknownType:
			return "Unknown type";
	}
	return "Unknown error";
}


void
AttributeItem::ConvHex(const uint8* data, BString& out, uint32 length)
{
	if (data == nullptr)
		length = 0;
	char* text = LockFor(out, length, 3);
	for (uint32 i = 0; i < length; i++) {
		text[0] = kHexDigits[data[i] >> 4];
		text[1] = kHexDigits[data[i] & 0x0F];
		text[2] = ' ';
		text += 3;
	}
	out.UnlockBuffer(static_cast<int32>(length * 3));
}


void
AttributeItem::ConvString(const uint8* data, BString& out, uint32 length)
{
	if (data == nullptr)
		length = 0;
	char* text = LockFor(out, length, 1);
	// A comparison, not the table: the compiler turns this loop into vector
	// code, which a table lookup per byte would prevent.
	for (uint32 i = 0; i < length; i++) {
		uint8 byte = data[i];
		text[i] = byte >= 0x20 && byte <= 0x7F ? static_cast<char>(byte) : '.';
	}
	out.UnlockBuffer(static_cast<int32>(length));
}


void
AttributeItem::ConvCString(const uint8* data, BString& out, uint32 length)
{
	if (data == nullptr)
		length = 0;
	// Room for the longest escape of every byte; every escape is copied
	// whole and the text advances by its real length.
	char* start = LockFor(out, length, 4);
	char* text = start;
	for (uint32 i = 0; i < length; i++) {
		const Escape& escape = kEscapes.entries[data[i]];
		memcpy(text, escape.text, sizeof(escape.text));
		text += escape.length;
	}
	out.UnlockBuffer(static_cast<int32>(text - start));
}


BString
AttributeItem::GetDataString(const Attribute& record, DataView view,
	AttributeError& status)
{
	bool typed = view != DataViewHex && view != DataViewString && view != DataViewCString;
	if (status != AttrNoError) {
		bool showsBytes = status == AttrTypeNotHandled || status == AttrUnknownType;
		if (!showsBytes || typed)
			return GetErrorString(status);
	}

	if (record.data == nullptr || record.size == 0)
		return "<empty>";

	bool fixedSize;
	uint32 valueSize = GetTypeSize(record.type, &fixedSize);
	if (typed && record.size < valueSize)
		return "<not enough data>";

	const uint8* data = record.data;
	BString text;
	switch (view) {
		case DataViewHex:
			ConvHex(data, text, record.size);
			break;
		case DataViewString:
			ConvString(data, text, record.size);
			break;
		case DataViewCString:
			ConvCString(data, text, record.size);
			break;
		default:
			if (!TypedText(record, text)) {
				status = AttrUnexpectedError;
				return GetErrorString(status);
			}
			break;
	}

	if (fixedSize && record.size > valueSize)
		text << kMore;
	return text;
}


AttributeItem::Conversion
AttributeItem::_ConversionOf(const Attribute& record, DataView view, AttributeError status)
{
	// GetDataString's choices, in its order.
	bool typed = view != DataViewHex && view != DataViewString && view != DataViewCString;
	if (status != AttrNoError) {
		bool showsBytes = status == AttrTypeNotHandled || status == AttrUnknownType;
		if (!showsBytes || typed)
			return {};
	}
	if (record.data == nullptr || record.size == 0)
		return {};

	bool fixedSize;
	uint32 valueSize = GetTypeSize(record.type, &fixedSize);
	Conversion conversion;
	conversion.length = record.size;
	conversion.more = fixedSize && record.size > valueSize;
	switch (view) {
		case DataViewHex:
			conversion.kind = Conversion::Hex;
			break;
		case DataViewString:
			conversion.kind = Conversion::String;
			break;
		case DataViewCString:
			conversion.kind = Conversion::CString;
			break;
		default:
			// Typed, with no error: only these types' renderings convert, and
			// none of them fails.
			if (record.size < valueSize)
				return {};
			if (record.type == B_STRING_TYPE || record.type == B_MIME_TYPE) {
				conversion.kind = Conversion::String;
				conversion.length = record.size - 1;
			} else if (record.type == B_RAW_TYPE)
				conversion.kind = Conversion::Hex;
			else
				return {};
			break;
	}
	return conversion;
}


bool
AttributeItem::_ConversionWidth(const Conversion& conversion, const uint8* data,
	const TextWidth& table, float* width)
{
	// The characters ConvHex, ConvString and ConvCString write, in order;
	// of them only DEL is outside the table.
	TextWidth::Sum sum(table);
	const uint32 length = data != nullptr ? conversion.length : 0;
	switch (conversion.kind) {
		case Conversion::None:
			return false;
		case Conversion::Hex:
			for (uint32 i = 0; i < length; i++) {
				sum.AddPrintable(static_cast<uint8>(kHexDigits[data[i] >> 4]));
				sum.AddPrintable(static_cast<uint8>(kHexDigits[data[i] & 0x0F]));
				sum.AddPrintable(' ');
			}
			break;
		case Conversion::String:
			for (uint32 i = 0; i < length; i++) {
				const auto c = static_cast<uint8>(kStringBytes.entries[data[i]]);
				if (c == kDelete)
					return false;
				sum.AddPrintable(c);
			}
			break;
		case Conversion::CString:
			for (uint32 i = 0; i < length; i++) {
				const Escape& escape = kEscapes.entries[data[i]];
				if (escape.text[0] == static_cast<char>(kDelete))
					return false;
				for (uint8 k = 0; k < escape.length; k++)
					sum.AddPrintable(static_cast<uint8>(escape.text[k]));
			}
			break;
	}
	if (conversion.more) {
		for (const char* c = kMore; *c != '\0'; c++)
			sum.Add(*c);
	}
	if (!sum.Known())
		return false;
	*width = sum.Width();
	return true;
}
