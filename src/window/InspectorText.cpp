/*
 * Turns an attribute record into lines of text kept in one string. Build picks the view: Typed
 * formats values through AttributeItem, Text decodes UTF-8 and escapes what it cannot show, and
 * Hex sets up a dump. Value and text lines are stored as they are appended, while SetDump only
 * notes the bytes and the line geometry, and Line and Joined have _WriteDump produce lines on
 * demand. That rests on full dump lines having equal length, so the length constants must agree
 * with what the two line writers put out.
 */
#include "InspectorText.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include <TypeConstants.h>

#include <AttributeItem.h>
#include <ErrorReason.h>

namespace {

const char kHexDigits[] = "0123456789ABCDEF";
constexpr uint32 kBytesPerLine = 16;


// The length of the well-formed UTF-8 sequence at data (1 to 4), or 0 when
// the bytes there are not one; code receives its code point.
uint32
DecodeOne(const uint8* data, uint32 left, uint32* code)
{
	uint8 lead = data[0];
	if (lead < 0x80) {
		*code = lead;
		return 1;
	}
	uint32 length;
	uint32 value;
	uint32 minimum;
	// Lead bytes 0x80 to 0xC1 fall through to the final else: continuation bytes cannot start a
	// sequence, and 0xC0 and 0xC1 could only begin overlong ones.
	if (lead >= 0xC2 && lead <= 0xDF) {
		length = 2;
		value = lead & 0x1F;
		minimum = 0x80;
	} else if (lead >= 0xE0 && lead <= 0xEF) {
		length = 3;
		value = lead & 0x0F;
		minimum = 0x800;
	} else if (lead >= 0xF0 && lead <= 0xF4) {
		length = 4;
		value = lead & 0x07;
		minimum = 0x10000;
	} else {
		return 0;
	}
	if (left < length)
		return 0;
	for (uint32 i = 1; i < length; i++) {
		if ((data[i] & 0xC0) != 0x80)
			return 0;
		// Each continuation byte adds six bits: E2 82 AC goes 0x02, 0x82, 0x20AC.
		value = (value << 6) | (data[i] & 0x3F);
	}
	// Overlong forms, surrogates and code points past Unicode's end.
	if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
		return 0;
	*code = value;
	return length;
}


bool
IsControl(uint32 code)
{
	return code < 0x20 || code == 0x7F || (code >= 0x80 && code <= 0x9F);
}


void
AppendByteEscape(InspectorContent& content, uint8 byte)
{
	const char escape[] = {'\\', 'x', kHexDigits[byte >> 4], kHexDigits[byte & 0x0F]};
	content.Append(std::string_view(escape, sizeof(escape)));
}


// Sixteen bytes (or fewer, at the end) as hex pairs between spaces.
void
WriteBytesLine(std::string& out, const uint8* data, uint32 count)
{
	// Room for sixteen groups of three characters. The append leaves out the last group's space,
	// so a full line has 47; count must be at least 1, as count * 3 - 1 would wrap at 0.
	char line[kBytesPerLine * 3];
	for (uint32 i = 0; i < count; i++) {
		line[i * 3] = kHexDigits[data[i] >> 4];
		line[i * 3 + 1] = kHexDigits[data[i] & 0x0F];
		line[i * 3 + 2] = ' ';
	}
	out.append(line, count * 3 - 1);
}


// The classic dump line: offset, the hex pairs with a gap after eight and
// the printable characters.
void
WriteHexLine(std::string& out, uint32 offset, const uint8* data, uint32 count)
{
	// The longest line takes 76 of the 80: 9 for the offset and its space, 51 for the hex area, 16
	// for the text. A uint32 never needs more than eight digits, so the hex area starts at column
	// 9 on every line.
	char line[80];
	int length = snprintf(line, sizeof(line), "%08" PRIX32 " ", offset);
	char* hex = line + length;
	char* text = hex + kBytesPerLine * 3 + 3;
	memset(hex, ' ', static_cast<size_t>(text - hex));
	for (uint32 i = 0; i < count; i++) {
		uint8 byte = data[i];
		char* at = hex + 1 + i * 3 + (i >= 8 ? 1 : 0);
		at[0] = kHexDigits[byte >> 4];
		at[1] = kHexDigits[byte & 0x0F];
		text[i] = byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '.';
	}
	out.append(line, static_cast<size_t>(text + count - line));
}

// Lengths of a full line of each dump, and of a line of count bytes.
constexpr size_t kBytesLineLength = kBytesPerLine * 3 - 1;
constexpr size_t kHexLineLength = 9 + kBytesPerLine * 3 + 3 + kBytesPerLine;


BString
Slice(const Attribute& record, uint32 offset, uint32 length, AttributeError status)
{
	Attribute value(record.name, record.type, length, record.data + offset, ReadNoError);
	return AttributeItem::GetDataString(value, DataViewDefault, status);
}

}	// namespace


// The braces make one element, the offset 0 of the first line; parentheses would make an empty
// vector and break the rule that there is a line from the start.
InspectorContent::InspectorContent()
	:
	starts{0}
{
}


std::string_view
InspectorContent::Line(size_t index) const
{
	if (fDump != Dump::None) {
		_WriteDump(index + 1);
		return std::string_view(whole).substr(index * fStride, _DumpLineLength(index));
	}
	size_t start = starts[index];
	// Without a dump, a line ends one before the next start, which drops the newline; the last one
	// ends with the text. The view returned holds only until the next Append or NewLine, which may
	// reallocate.
	size_t end = index + 1 < starts.size() ? starts[index + 1] - 1 : whole.size();
	return std::string_view(whole).substr(start, end - start);
}


size_t
InspectorContent::LongestLine() const
{
	// Only the last line of a dump can be shorter than the others, so the first is as long as any
	// and nothing needs writing.
	if (fDump != Dump::None)
		return 0;
	size_t longest = 0;
	for (size_t i = 1; i < CountLines(); i++) {
		if (Line(i).size() > Line(longest).size())
			longest = i;
	}
	return longest;
}


const std::string&
InspectorContent::Joined() const
{
	if (fDump != Dump::None)
		_WriteDump(fDumpLines);
	return whole;
}


void
InspectorContent::SetDump(Dump kind, const uint8* data, uint32 size, Bytes bytes)
{
	whole.clear();
	starts.assign(1, 0);
	fDump = kind;
	// Null data counts as size 0, and an empty dump takes the copying branch, so fBorrowed is set
	// only when there are bytes to read.
	fDumpSize = data != nullptr ? size : 0;
	if (bytes == Bytes::Borrowed && fDumpSize > 0) {
		fBytes.clear();
		fBorrowed = data;
	} else {
		fBytes.assign(reinterpret_cast<const char*>(data), fDumpSize);
		fBorrowed = nullptr;
	}
	// Rounds up, with at least one line for an empty dump: 40 bytes give 3 lines, 0 bytes give 1.
	fDumpLines = std::max<size_t>(1, (fDumpSize + kBytesPerLine - 1) / kBytesPerLine);
	fStride = (kind == Dump::Hex ? kHexLineLength : kBytesLineLength) + 1;
	fWritten = 0;
}


size_t
InspectorContent::_DumpLineLength(size_t index) const
{
	// index must be below fDumpLines, or the subtraction wraps. A count of 0 arises only for the
	// single line of an empty dump.
	size_t count = std::min<size_t>(kBytesPerLine, fDumpSize - index * kBytesPerLine);
	if (count == 0)
		return 0;
	if (fDump == Dump::Hex)
		return kHexLineLength - kBytesPerLine + count;
	return count * 3 - 1;
}


void
InspectorContent::_WriteDump(size_t end) const
{
	if (fWritten >= end)
		return;
	// The exact final size: 40 bytes in the Hex form take 2 * 77 + 68 = 222 characters. Reserving
	// it up front keeps the string from moving while callers hold views into it.
	size_t total = (fDumpLines - 1) * fStride + _DumpLineLength(fDumpLines - 1);
	if (whole.capacity() < total)
		whole.reserve(total);
	// Asked for at each call rather than kept, since moving the content can change the address of
	// fBytes' characters.
	const uint8* bytes = _DumpBytes();
	for (; fWritten < end; fWritten++) {
		if (fWritten > 0)
			whole += '\n';
		size_t offset = fWritten * kBytesPerLine;
		auto count = static_cast<uint32>(std::min<size_t>(kBytesPerLine, fDumpSize - offset));
		if (count == 0)
			continue;
		if (fDump == Dump::Hex)
			WriteHexLine(whole, static_cast<uint32>(offset), bytes + offset, count);
		else
			WriteBytesLine(whole, bytes + offset, count);
	}
}


void
InspectorContent::NewLine()
{
	whole += '\n';
	starts.push_back(whole.size());
}


std::vector<std::string>
InspectorContent::Lines() const
{
	std::vector<std::string> lines;
	for (size_t i = 0; i < CountLines(); i++)
		lines.emplace_back(Line(i));
	return lines;
}


InspectorContent
InspectorText::Build(const Attribute& record, AttributeError status, InspectorMode mode,
	InspectorContent::Bytes bytes)
{
	switch (mode) {
		case InspectorMode::Text:
			return Text(record.data, record.size);
		case InspectorMode::Hex:
			return Hex(record.data, record.size, bytes);
		default:
			return Typed(record, status, bytes);
	}
}


InspectorContent
InspectorText::Typed(const Attribute& record, AttributeError status,
	InspectorContent::Bytes bytes)
{
	InspectorContent content;
	bool showsValue = status == AttrNoError && record.data != nullptr && record.size > 0;
	if (!showsValue) {
		AttributeError rowStatus = status;
		content.Append(AttributeItem::GetDataString(record, DataViewDefault, rowStatus).String());
		return content;
	}

	if (record.type == B_STRING_TYPE || record.type == B_MIME_TYPE)
		return Text(record.data, record.size);

	if (record.type == B_RAW_TYPE) {
		// The row's rendering, sixteen bytes a line so that no line is
		// longer than the window can take in.
		content.fixedFont = true;
		content.SetDump(InspectorContent::Dump::Bytes, record.data, record.size, bytes);
		return content;
	}

	bool fixedSize = false;
	uint32 valueSize = AttributeItem::GetTypeSize(record.type, &fixedSize);
	// Types without a fixed size, and data shorter than one value, are shown as one whole; a size
	// of 0 would also divide by zero below.
	if (!fixedSize || valueSize == 0 || record.size < valueSize) {
		content.Append(Slice(record, 0, record.size, status).String());
		return content;
	}

	uint32 count = record.size / valueSize;
	bool colours = record.type == B_RGB_COLOR_TYPE;
	for (uint32 i = 0; i < count; i++) {
		if (i > 0)
			content.NewLine();
		char index[16];
		snprintf(index, sizeof(index), "%" PRIu32 ": ", i);
		content.Append(index);
		content.Append(Slice(record, i * valueSize, valueSize, status).String());
		if (colours) {
			const uint8* bytes = record.data + i * valueSize;
			content.swatches.push_back(make_color(bytes[0], bytes[1], bytes[2], bytes[3]));
		}
	}
	uint32 rest = record.size - count * valueSize;
	if (rest > 0) {
		BString hex;
		AttributeItem::ConvHex(record.data + count * valueSize, hex, rest);
		hex.Truncate(hex.Length() - 1);
		content.NewLine();
		content.Append("rest: ");
		content.Append(hex.String());
		// InspectorView::Draw indexes swatches by line, so the rest line needs an entry too.
		if (colours)
			content.swatches.push_back(make_color(0, 0, 0, 0));
	}
	return content;
}


InspectorContent
InspectorText::Text(const uint8* data, uint32 size)
{
	InspectorContent content;
	if (data == nullptr)
		size = 0;
	// One trailing NUL is the usual terminator of a text value, not text.
	if (size > 0 && data[size - 1] == 0)
		size--;
	for (uint32 i = 0; i < size;) {
		uint32 code = 0;
		uint32 length = DecodeOne(data + i, size - i, &code);
		// Escapes one byte and tries again at the next, so valid text after a broken sequence
		// survives: E2 82 41 becomes \xE2\x82A.
		if (length == 0) {
			AppendByteEscape(content, data[i]);
			i++;
			continue;
		}
		if (code == '\n') {
			content.NewLine();
		} else if (code == '\t') {
			content.Append('\t');
		} else if (IsControl(code)) {
			// Each of its bytes, so that the escape names what is stored.
			for (uint32 b = 0; b < length; b++)
				AppendByteEscape(content, data[i + b]);
		} else {
			content.Append(std::string_view(reinterpret_cast<const char*>(data + i), length));
		}
		i += length;
	}
	return content;
}


InspectorContent
InspectorText::Hex(const uint8* data, uint32 size, InspectorContent::Bytes bytes)
{
	InspectorContent content;
	content.fixedFont = true;
	if (data == nullptr)
		size = 0;
	content.SetDump(InspectorContent::Dump::Hex, data, size, bytes);
	return content;
}


bool
InspectorText::IsPlainText(const uint8* data, uint32 size)
{
	if (data == nullptr)
		return size == 0;
	if (size > 0 && data[size - 1] == 0)
		size--;
	for (uint32 i = 0; i < size;) {
		uint32 code = 0;
		uint32 length = DecodeOne(data + i, size - i, &code);
		if (length == 0 || (IsControl(code) && code != '\t' && code != '\n'))
			return false;
		i += length;
	}
	return true;
}


InspectorMode
InspectorText::InitialMode(const Attribute& record, AttributeError status)
{
	// A handled type with a readable row opens typed. Everything else is decided by its bytes, so
	// an empty value of an unhandled type opens as Text.
	if (status == AttrNoError && AttributeItem::IsTypeHandled(record.type))
		return InspectorMode::Typed;
	if (IsPlainText(record.data, record.size))
		return InspectorMode::Text;
	return InspectorMode::Hex;
}


BString
InspectorText::TypeLine(uint32 type)
{
	BString line("Type: ");
	line << AttributeItem::GetTypeString(type, TypeViewDefault) << ", "
		<< AttributeItem::GetTypeString(type, TypeViewHex) << ", "
		<< AttributeItem::GetTypeString(type, TypeViewString);
	return line;
}


BString
InspectorText::SizeLine(uint32 size)
{
	BString line;
	line.SetToFormat("Size: %" PRIu32 " %s", size, size == 1 ? "byte" : "bytes");
	return line;
}


BString
InspectorText::ReasonLine(const Attribute& record)
{
	if (record.readStatus == ReadNoError)
		return BString();
	BString line(record.readStatus == ReadInfoError
		? "Information could not be read" : "Data could not be read");
	BString words = ErrorReason::Words(record.readFailure);
	if (words.Length() > 0)
		line << ": " << words;
	return line;
}
