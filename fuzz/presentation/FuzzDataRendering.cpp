// Random bytes rendered under every catalogue type (and codes outside it),
// in every data view and type view, as a row shows them.
//
// Input: a type choice, the record's read status, the row's error and its
// three styles as raw 32-bit values, two style values for the setters, then
// the data bytes.
//
// Checked, each from the rules of the texts rather than from the renderer:
// the three conversions turn back into exactly their bytes (hex 3n long,
// plain string n long); every data view of a row shows those conversions
// with " <more>" exactly when a fixed-size type holds more than one value;
// the typed view's number reads back as the value at the start of the data;
// a row never ends in "Unexpected error" when its type was checked against
// the catalogue (the renderer handles exactly the handled types); styles
// clamp, setters refuse out-of-range values and change nothing then.

#include <fuzzer/FuzzedDataProvider.h>

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <AttributeItem.h>
#include <TypeConstants.h>

#include "TextDecoders.h"

namespace {

using fuzz::Bytes;

void
Check(bool condition)
{
	if (!condition)
		__builtin_trap();
}


const uint32 kCatalogCodes[] = {
	B_ANY_TYPE, B_BOOL_TYPE, B_CHAR_TYPE, B_COLOR_8_BIT_TYPE, B_DOUBLE_TYPE,
	B_FLOAT_TYPE, B_GRAYSCALE_8_BIT_TYPE, B_INT64_TYPE, B_INT32_TYPE, B_INT16_TYPE,
	B_INT8_TYPE, B_MESSAGE_TYPE, B_MESSENGER_TYPE, B_MIME_TYPE, B_MONOCHROME_1_BIT_TYPE,
	B_OBJECT_TYPE, B_OFF_T_TYPE, B_PATTERN_TYPE, B_POINTER_TYPE, B_POINT_TYPE,
	B_RAW_TYPE, B_RECT_TYPE, B_REF_TYPE, B_RGB_32_BIT_TYPE, B_RGB_COLOR_TYPE,
	B_SIZE_T_TYPE, B_SSIZE_T_TYPE, B_STRING_TYPE, B_TIME_TYPE, B_UINT64_TYPE,
	B_UINT32_TYPE, B_UINT16_TYPE, B_UINT8_TYPE, B_MEDIA_PARAMETER_TYPE,
	B_MEDIA_PARAMETER_WEB_TYPE, B_MEDIA_PARAMETER_GROUP_TYPE,
};


std::string_view
View(const BString& text)
{
	return std::string_view(text.String(), static_cast<size_t>(text.Length()));
}


bool
Equal(const Bytes& bytes, const uint8* data, size_t size)
{
	return bytes.size() == size && (size == 0 || memcmp(bytes.data(), data, size) == 0);
}


void
CheckConversions(const uint8* data, size_t size)
{
	const uint32 length = static_cast<uint32>(size);
	Bytes back;
	BString text("left over");

	AttributeItem::ConvHex(data, text, length);
	Check(text.Length() == static_cast<int32>(3 * size));
	Check(fuzz::ReadHex(View(text), &back) && Equal(back, data, size));

	text = "left over";
	AttributeItem::ConvString(data, text, length);
	Check(text.Length() == static_cast<int32>(size));
	for (size_t i = 0; i < size; i++)
		Check(text[i] == (fuzz::IsPrintable(data[i]) ? static_cast<char>(data[i]) : '.'));

	text = "left over";
	AttributeItem::ConvCString(data, text, length);
	Check(fuzz::ReadCString(View(text), &back) && Equal(back, data, size));
}


template <typename T>
T
ValueAt(const uint8* data, size_t offset = 0)
{
	T value;
	memcpy(&value, data + offset, sizeof(value));
	return value;
}


bool
ReadsAs(std::string_view text, int64 expected)
{
	std::string copy(text);
	char* end;
	errno = 0;
	long long value = strtoll(copy.c_str(), &end, 10);
	return errno == 0 && *end == '\0' && !copy.empty() && value == expected;
}


bool
ReadsAsUnsigned(std::string_view text, uint64 expected)
{
	std::string copy(text);
	char* end;
	errno = 0;
	unsigned long long value = strtoull(copy.c_str(), &end, 10);
	return errno == 0 && *end == '\0' && !copy.empty() && copy[0] != '-'
		&& value == expected;
}


// One printed float or double: the same number to within what the format
// keeps (fixed: 6 decimals; %g: 6 significant digits), or the same
// non-finite value.
bool
Near(const char* text, char** end, double expected, bool significant)
{
	double value = strtod(text, end);
	if (*end == text)
		return false;
	if (std::isnan(expected))
		return std::isnan(value);
	if (std::isinf(expected))
		return value == expected;
	// Rounding to the printed digits, then reading back to the nearest
	// double.
	double tolerance = significant ? std::fabs(expected) * 5e-6
		: 5e-7 + std::fabs(expected) * 1e-15;
	return std::fabs(value - expected) <= tolerance + 1e-300;
}


bool
ReadsAsReals(std::string_view text, const char* const* labels, const uint8* data,
	int count)
{
	std::string copy(text);
	const char* at = copy.c_str();
	for (int i = 0; i < count; i++) {
		size_t label = strlen(labels[i]);
		if (strncmp(at, labels[i], label) != 0)
			return false;
		at += label;
		char* end;
		if (!Near(at, &end, ValueAt<float>(data, 4 * i), true))
			return false;
		at = end;
	}
	return *at == '\0';
}


// The typed rendering of a handled type with enough data, without its
// " <more>".
void
CheckTyped(uint32 type, std::string_view text, const uint8* data, size_t size)
{
	BString expected;
	switch (type) {
		case B_BOOL_TYPE:
			Check(text == (data[0] != 0 ? "true" : "false"));
			return;
		case B_CHAR_TYPE: {
			Bytes back;
			Check(fuzz::ReadCString(text, &back) && Equal(back, data, 1));
			return;
		}
		case B_INT8_TYPE:
			Check(ReadsAs(text, ValueAt<int8>(data)));
			return;
		case B_UINT8_TYPE:
			Check(ReadsAsUnsigned(text, ValueAt<uint8>(data)));
			return;
		case B_INT16_TYPE:
			Check(ReadsAs(text, ValueAt<int16>(data)));
			return;
		case B_UINT16_TYPE:
			Check(ReadsAsUnsigned(text, ValueAt<uint16>(data)));
			return;
		case B_INT32_TYPE:
		case B_SSIZE_T_TYPE:
			Check(ReadsAs(text, ValueAt<int32>(data)));
			return;
		case B_UINT32_TYPE:
		case B_SIZE_T_TYPE:
			Check(ReadsAsUnsigned(text, ValueAt<uint32>(data)));
			return;
		case B_INT64_TYPE:
		case B_OFF_T_TYPE:
		case B_TIME_TYPE:
			Check(ReadsAs(text, ValueAt<int64>(data)));
			return;
		case B_UINT64_TYPE:
			Check(ReadsAsUnsigned(text, ValueAt<uint64>(data)));
			return;
		case B_FLOAT_TYPE:
		case B_DOUBLE_TYPE: {
			double value = type == B_FLOAT_TYPE ? ValueAt<float>(data) : ValueAt<double>(data);
			std::string copy(text);
			char* end;
			Check(Near(copy.c_str(), &end, value, false) && *end == '\0');
			// Fixed notation, all digits kept: never an exponent.
			Check(copy.find_first_of("eE") == std::string::npos);
			return;
		}
		case B_POINTER_TYPE:
		case B_OBJECT_TYPE: {
			// The 32-bit value, zero-extended: whatever the platform's "%p"
			// prefix, the digits read back as it.
			uint32 value = ValueAt<uint32>(data);
			std::string copy(text);
			unsigned long long read = 0;
			if (value == 0 && copy == "(nil)")
				return;
			Check(sscanf(copy.c_str(), "%llx", &read) == 1 && read == value);
			return;
		}
		case B_POINT_TYPE: {
			static const char* const kLabels[] = {"X: ", ", Y: "};
			Check(ReadsAsReals(text, kLabels, data, 2));
			return;
		}
		case B_RECT_TYPE: {
			static const char* const kLabels[] = {"left: ", ", top: ", ", right: ",
				", bottom: "};
			Check(ReadsAsReals(text, kLabels, data, 4));
			return;
		}
		case B_RGB_COLOR_TYPE:
			expected.SetToFormat("red: %u, green: %u, blue: %u, alpha: %u", data[0],
				data[1], data[2], data[3]);
			Check(text == View(expected));
			return;
		case B_STRING_TYPE:
		case B_MIME_TYPE:
			AttributeItem::ConvString(data, expected, static_cast<uint32>(size - 1));
			Check(text == View(expected));
			return;
		case B_RAW_TYPE: {
			Bytes back;
			Check(fuzz::ReadHex(text, &back) && Equal(back, data, size));
			return;
		}
	}
	Check(false);	// a handled type the renderer does not render
}


bool
ShowsBytes(DataView view)
{
	return view == DataViewHex || view == DataViewString || view == DataViewCString;
}


// The data text of a record in a view with a status, from the rules.
void
CheckDataText(const Attribute& record, DataView view, AttributeError statusBefore,
	AttributeError statusAfter, const BString& text)
{
	const bool showsBytes = ShowsBytes(view);
	if (statusBefore != AttrNoError
		&& (!showsBytes || (statusBefore != AttrTypeNotHandled
			&& statusBefore != AttrUnknownType))) {
		Check(text == AttributeItem::GetErrorString(statusBefore));
		Check(statusAfter == statusBefore);
		return;
	}
	if (record.data == nullptr) {
		Check(text == "<empty>" && statusAfter == statusBefore);
		return;
	}

	bool fixed;
	const uint32 valueSize = AttributeItem::GetTypeSize(record.type, &fixed);
	if (!showsBytes && record.size < valueSize) {
		Check(text == "<not enough data>" && statusAfter == statusBefore);
		return;
	}
	if (!showsBytes && !AttributeItem::IsTypeHandled(record.type)) {
		Check(text == "Unexpected error" && statusAfter == AttrUnexpectedError);
		return;
	}
	Check(statusAfter == statusBefore);

	std::string_view body = View(text);
	const std::string_view more = " <more>";
	const bool hasMore = fixed && record.size > valueSize;
	if (hasMore) {
		Check(body.size() >= more.size() && body.substr(body.size() - more.size()) == more);
		body.remove_suffix(more.size());
	}

	Bytes back;
	switch (view) {
		case DataViewHex:
			Check(fuzz::ReadHex(body, &back) && Equal(back, record.data, record.size));
			break;
		case DataViewString:
			Check(body.size() == record.size);
			break;
		case DataViewCString:
			Check(fuzz::ReadCString(body, &back) && Equal(back, record.data, record.size));
			break;
		default:
			CheckTyped(record.type, body, record.data, record.size);
			break;
	}
}


uint32
PickType(FuzzedDataProvider& input)
{
	if (input.ConsumeIntegralInRange(0, 7) == 0)
		return input.ConsumeIntegral<uint32>();
	return kCatalogCodes[input.ConsumeIntegralInRange<size_t>(0,
		std::size(kCatalogCodes) - 1)];
}


// Small values mostly, so that every style and status is met often, and
// now and then any 32-bit value.
uint32
PickSmall(FuzzedDataProvider& input, uint32 last)
{
	if (input.ConsumeIntegralInRange(0, 7) == 0)
		return input.ConsumeIntegral<uint32>();
	return input.ConsumeIntegralInRange<uint32>(0, last);
}


void
CheckTypeText(uint32 type, TypeView view, const BString& text)
{
	switch (view) {
		case TypeViewHex: {
			std::string copy(View(text));
			char* end;
			Check(copy.size() == 8 && copy.find_first_of("abcdef") == std::string::npos);
			Check(strtoul(copy.c_str(), &end, 16) == type && *end == '\0');
			break;
		}
		case TypeViewString: {
			const char bytes[4] = {static_cast<char>(type >> 24),
				static_cast<char>(type >> 16), static_cast<char>(type >> 8),
				static_cast<char>(type)};
			size_t length = strnlen(bytes, 4);
			Check(View(text) == std::string_view(bytes, length));
			break;
		}
		default:
			if (!AttributeItem::IsTypeKnown(type))
				Check(text == AttributeItem::GetTypeAsString(type));
			else
				Check(!text.IsEmpty());
			break;
	}
}


void
CheckRow(const Attribute& record, FuzzedDataProvider& input)
{
	const uint32 error = PickSmall(input, 8);
	const uint32 endian = PickSmall(input, 2);
	const uint32 dataView = PickSmall(input, 4);
	const uint32 typeView = PickSmall(input, 3);
	AttributeItem row(&record, static_cast<AttributeError>(error),
		static_cast<DataEndian>(endian), static_cast<DataView>(dataView),
		static_cast<TypeView>(typeView));

	Check(row.DataViewStyle() == (dataView <= 3 ? dataView : 0));
	Check(row.TypeViewStyle() == (typeView <= 2 ? typeView : 0));
	Check(row.Endian() == (endian <= 1 ? endian : 0));
	Check(row.Record() != &record && row.Record()->size == record.size);

	AttributeError checked = static_cast<AttributeError>(record.readStatus);
	const bool typeChecked = error == AttrNoError || error == AttrTypeNotHandled
		|| error == AttrUnknownType;
	if (typeChecked) {
		if (!AttributeItem::IsTypeKnown(record.type))
			checked = AttrUnknownType;
		else if (!AttributeItem::IsTypeHandled(record.type))
			checked = AttrTypeNotHandled;
	}
	CheckDataText(record, row.DataViewStyle(), checked, row.Status(), row.DataText());
	if (typeChecked)
		Check(row.Status() != AttrUnexpectedError);
	CheckTypeText(record.type, row.TypeViewStyle(), row.TypeText());

	// Every view in turn, then back: the same texts again.
	const BString firstData = row.DataText();
	const DataView firstView = row.DataViewStyle();
	const AttributeError firstStatus = row.Status();
	for (uint32 view = 0; view <= 3; view++) {
		const AttributeError before = row.Status();
		const bool changes = view != row.DataViewStyle();
		Check(row.SetDataViewStyle(static_cast<DataView>(view)));
		if (changes)
			CheckDataText(record, row.DataViewStyle(), before, row.Status(), row.DataText());
	}
	Check(row.SetDataViewStyle(firstView));
	if (row.Status() == firstStatus)
		Check(row.DataText() == firstData);
	for (uint32 view = 0; view <= 2; view++) {
		Check(row.SetTypeViewStyle(static_cast<TypeView>(view)));
		CheckTypeText(record.type, static_cast<TypeView>(view), row.TypeText());
	}

	// Out-of-range styles are refused and change nothing.
	const BString dataText = row.DataText();
	const BString typeText = row.TypeText();
	const uint32 someData = input.ConsumeIntegral<uint32>();
	const uint32 someEndian = input.ConsumeIntegral<uint32>();
	const DataView view = row.DataViewStyle();
	Check(row.SetDataViewStyle(static_cast<DataView>(someData)) == (someData <= 3));
	if (someData > 3)
		Check(row.DataViewStyle() == view && row.DataText() == dataText);
	Check(!row.SetTypeViewStyle(static_cast<TypeView>(someData | 4)));
	Check(row.TypeText() == typeText);
	const BString beforeEndian = row.DataText();
	Check(row.SetEndian(static_cast<DataEndian>(someEndian)) == (someEndian <= 1));
	Check(row.DataText() == beforeEndian);
}


// Any status with the class-level rendering, statuses no row can reach
// (3, 5, 8 ...) included.
void
CheckAnyStatus(const Attribute& record, FuzzedDataProvider& input)
{
	const AttributeError status = static_cast<AttributeError>(PickSmall(input, 9));
	Check(!AttributeItem::GetErrorString(status).IsEmpty());
	for (uint32 view = 0; view <= 4; view++) {
		AttributeError after = status;
		const BString text = AttributeItem::GetDataString(record,
			static_cast<DataView>(view), after);
		CheckDataText(record, static_cast<DataView>(view), status, after, text);
	}
}

}	// namespace


extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	FuzzedDataProvider input(data, size);
	const uint32 type = PickType(input);
	const AttribReadError readStatus = static_cast<AttribReadError>(
		input.ConsumeIntegralInRange(0, 2));
	// The provider takes choices from the input's end: the last bytes are
	// kept for the row's, the data is the rest.
	const size_t dataSize = input.remaining_bytes() > 24
		? input.remaining_bytes() - 24 : 0;
	const Bytes bytes = input.ConsumeBytes<uint8>(dataSize);

	CheckConversions(bytes.data(), bytes.size());

	Attribute record("name", type, static_cast<uint32>(bytes.size()), bytes.data(),
		readStatus);
	CheckRow(record, input);
	CheckAnyStatus(record, input);
	return 0;
}
