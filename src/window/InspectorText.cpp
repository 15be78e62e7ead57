#include "InspectorText.h"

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


BString
Slice(const Attribute& record, uint32 offset, uint32 length, AttributeError status)
{
	Attribute value(record.name, record.type, length, record.data + offset, ReadNoError);
	return AttributeItem::GetDataString(value, DataViewDefault, status);
}

}	// namespace


InspectorContent::InspectorContent()
	:
	starts{0}
{
}


std::string_view
InspectorContent::Line(size_t index) const
{
	size_t start = starts[index];
	size_t end = index + 1 < starts.size() ? starts[index + 1] - 1 : whole.size();
	return std::string_view(whole).substr(start, end - start);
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
InspectorText::Build(const Attribute& record, AttributeError status, InspectorMode mode)
{
	switch (mode) {
		case InspectorMode::Text:
			return Text(record.data, record.size);
		case InspectorMode::Hex:
			return Hex(record.data, record.size);
		default:
			return Typed(record, status);
	}
}


InspectorContent
InspectorText::Typed(const Attribute& record, AttributeError status)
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
		content.Reserve(static_cast<size_t>(record.size) * 3,
			record.size / kBytesPerLine + 1);
		for (uint32 offset = 0; offset < record.size; offset += kBytesPerLine) {
			if (offset > 0)
				content.NewLine();
			uint32 length = std::min(kBytesPerLine, record.size - offset);
			char line[kBytesPerLine * 3];
			for (uint32 i = 0; i < length; i++) {
				uint8 byte = record.data[offset + i];
				line[i * 3] = kHexDigits[byte >> 4];
				line[i * 3 + 1] = kHexDigits[byte & 0x0F];
				line[i * 3 + 2] = ' ';
			}
			content.Append(std::string_view(line, length * 3 - 1));
		}
		return content;
	}

	bool fixedSize = false;
	uint32 valueSize = AttributeItem::GetTypeSize(record.type, &fixedSize);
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
InspectorText::Hex(const uint8* data, uint32 size)
{
	InspectorContent content;
	content.fixedFont = true;
	if (data == nullptr)
		size = 0;
	content.Reserve(static_cast<size_t>(size / kBytesPerLine + 1) * 77,
		size / kBytesPerLine + 1);
	for (uint32 offset = 0; offset < size; offset += kBytesPerLine) {
		if (offset > 0)
			content.NewLine();
		char line[80];
		int length = snprintf(line, sizeof(line), "%08" PRIX32 " ", offset);
		char* hex = line + length;
		char* text = hex + kBytesPerLine * 3 + 3;
		memset(hex, ' ', static_cast<size_t>(text - hex));
		uint32 count = std::min(kBytesPerLine, size - offset);
		for (uint32 i = 0; i < count; i++) {
			uint8 byte = data[offset + i];
			// A gap between the two halves of a line.
			char* at = hex + 1 + i * 3 + (i >= 8 ? 1 : 0);
			at[0] = kHexDigits[byte >> 4];
			at[1] = kHexDigits[byte & 0x0F];
			text[i] = byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '.';
		}
		content.Append(std::string_view(line, static_cast<size_t>(text + count - line)));
	}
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
