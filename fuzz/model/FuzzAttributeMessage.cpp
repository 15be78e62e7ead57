// The record built from an attribute clipboard message, on hostile input.
//
// Input: one mode byte, then either a flattened message (even mode: what
// the clipboard hands over from another program) or a list of field
// additions decoded from the bytes (odd mode: reaches every mix of missing,
// mistyped, short and long fields far sooner than flattened bytes do).
//
// The record must agree with the message's own lookups: the first missing
// field, in the order name, type, size, data, is the one reported; a record
// holds min(size, bytes of "data") bytes, no data exactly when its size is
// 0, and survives its own message, flattened and read back, unchanged,
// whatever its type (B_ANY_TYPE and message-typed bytes of any kind
// included): every record a message gave can be given back whole. The
// copy operations are then run on it, CopyData from inside its own array
// included.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <Attribute.h>
#include <Exception.h>
#include <Message.h>
#include <TypeConstants.h>

namespace {

void
Check(bool condition)
{
	if (!condition)
		__builtin_trap();
}


bool
SameBytes(const uint8* a, const uint8* b, size_t size)
{
	return size == 0 || memcmp(a, b, size) == 0;
}


bool
Holds(const Attribute& record, const BString& name, uint32 type,
	const uint8* data, uint32 size)
{
	return record.name == name && record.type == type && record.size == size
		&& (record.data == nullptr) == (size == 0)
		&& SameBytes(record.data, data, size);
}


bool
Same(const Attribute& a, const Attribute& b)
{
	return Holds(a, b.name, b.type, b.data, b.size) && a.readStatus == b.readStatus;
}


// What the constructor must do with message, from its lookups alone.
struct Expected {
	const char* failure = nullptr;
	BString name;
	uint32 type = 0;
	uint32 size = 0;
	const uint8* data = nullptr;
};


Expected
Expect(const BMessage& message)
{
	Expected expected;
	if (message.FindString("name", &expected.name) != B_OK) {
		expected.failure = "name not found";
		return expected;
	}
	int32 value;
	if (message.FindInt32("type", 0, &value) != B_OK) {
		expected.failure = "type not found";
		return expected;
	}
	expected.type = static_cast<uint32>(value);
	if (message.FindInt32("size", 0, &value) != B_OK) {
		expected.failure = "size not found";
		return expected;
	}
	if (value == 0)
		return expected;
	// Stored under exactly the type read: a lookup under B_ANY_TYPE alone
	// would take any field.
	const void* bytes;
	ssize_t count;
	type_code stored = 0;
	if (message.FindData("data", expected.type, 0, &bytes, &count) != B_OK
		|| message.GetInfo("data", &stored, static_cast<int32*>(nullptr)) != B_OK
		|| stored != expected.type) {
		expected.failure = "data not found";
		return expected;
	}
	Check(count >= 0);
	expected.size = std::min(static_cast<uint64>(static_cast<uint32>(value)),
		static_cast<uint64>(count));
	expected.data = static_cast<const uint8*>(bytes);
	return expected;
}


// The message of record, as GetMessage must write it and as it travels.
void
CheckMessageRoundTrip(const Attribute& record)
{
	std::unique_ptr<BMessage> message = record.GetMessage();
	Check(message != nullptr && message->what == 0);
	Check(message->CountNames(B_ANY_TYPE) == (record.size > 0 ? 4 : 3));

	std::vector<uint8> flat;
	Check(message->Flatten(&flat) == B_OK);
	BMessage arrived;
	Check(arrived.Unflatten(reinterpret_cast<const char*>(flat.data()),
		static_cast<ssize_t>(flat.size())) == B_OK);
	Attribute again(&arrived);
	Check(Same(again, record));
}


void
CheckCopies(const Attribute& record, FuzzedDataProvider& input)
{
	Attribute copy(record);
	Check(Same(copy, record));

	Attribute& self = copy;
	copy = self;
	Check(Same(copy, record));
	copy.Copy(copy);
	Check(Same(copy, record));

	Attribute other(BString("other"), B_RAW_TYPE, 3,
		reinterpret_cast<const uint8*>("xyz"), ReadDataError);
	other = record;
	Check(Same(other, record));

	// A size without bytes gives no data at all.
	Attribute unbacked(record.name, record.type, input.ConsumeIntegral<uint32>(), nullptr,
		ReadNoError);
	Check(unbacked.size == 0 && unbacked.data == nullptr);

	// Bytes taken from inside the record's own array. The array itself,
	// whatever the count, changes nothing.
	if (record.size > 0) {
		copy.CopyData(copy.data, input.ConsumeIntegral<uint32>());
		Check(Same(copy, record));
		const uint32 from = input.ConsumeIntegralInRange<uint32>(1, record.size);
		const uint32 count = input.ConsumeIntegralInRange<uint32>(0, record.size - from);
		const std::vector<uint8> slice(record.data + from, record.data + from + count);
		copy.CopyData(copy.data + from, count);
		Check(Holds(copy, record.name, record.type, slice.data(), count));
	}
}


void
CheckRecord(const BMessage& message, FuzzedDataProvider& input)
{
	const Expected expected = Expect(message);
	Attribute* record = nullptr;
	try {
		record = new Attribute(&message);
	} catch (Exception* exception) {
		Check(expected.failure != nullptr && exception->message == expected.failure);
		Check(exception->code == 0);
		delete exception;
		return;
	}
	std::unique_ptr<Attribute> owned(record);
	Check(expected.failure == nullptr);
	Check(Holds(*record, expected.name, expected.type, expected.data, expected.size));
	Check(record->readStatus == ReadNoError);
	CheckMessageRoundTrip(*record);
	CheckCopies(*record, input);
}


// Field additions decoded from the input. Names and types are drawn mostly
// from the four the constructor reads, so that each step of it is reached.
void
BuildMessage(FuzzedDataProvider& input, BMessage* message)
{
	static const char* const kNames[] = {"name", "type", "size", "data", "other", ""};
	int32 typeField = 0;
	bool typeSet = false;
	const int steps = input.ConsumeIntegralInRange(0, 12);
	for (int step = 0; step < steps && input.remaining_bytes() > 0; step++) {
		const char* field = kNames[input.ConsumeIntegralInRange<size_t>(0,
			std::size(kNames) - 1)];
		switch (input.ConsumeIntegralInRange(0, 5)) {
			case 0:
				message->AddString(field, input.ConsumeRandomLengthString(64).c_str());
				break;
			case 1: {
				// Sizes near the data's length matter most.
				const int32 value = input.ConsumeBool()
					? input.ConsumeIntegralInRange<int32>(-2, 80)
					: input.ConsumeIntegral<int32>();
				if (message->AddInt32(field, value) == B_OK && strcmp(field, "type") == 0
					&& !typeSet) {
					typeField = value;
					typeSet = true;
				}
				break;
			}
			case 2:
				message->AddInt64(field, input.ConsumeIntegral<int64>());
				break;
			default: {
				// Raw items: under the type the "type" field names, or another.
				static const type_code kTypes[] = {B_RAW_TYPE, B_INT32_TYPE, B_STRING_TYPE,
					B_INT64_TYPE, B_ANY_TYPE, B_MESSAGE_TYPE};
				type_code type = input.ConsumeBool() ? static_cast<uint32>(typeField)
					: kTypes[input.ConsumeIntegralInRange<size_t>(0, std::size(kTypes) - 1)];
				if (input.ConsumeBool())
					type = input.ConsumeIntegral<uint32>();
				const std::vector<uint8> bytes = input.ConsumeBytes<uint8>(
					input.ConsumeIntegralInRange<size_t>(0, 96));
				const int32 count = input.ConsumeIntegralInRange<int32>(1, 3);
				message->AddData(field, type, bytes.data(),
					static_cast<ssize_t>(bytes.size()), input.ConsumeBool(), count);
				break;
			}
		}
	}
}

}	// namespace


extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size == 0)
		return 0;
	const bool flattened = (data[0] & 1) == 0;
	// A flattened message is the whole rest; the copy checks then take
	// their choices from the same bytes.
	FuzzedDataProvider input(data + 1, size - 1);

	BMessage message;
	if (flattened) {
		if (message.Unflatten(reinterpret_cast<const char*>(data + 1),
				static_cast<ssize_t>(size - 1)) != B_OK)
			return 0;
	} else
		BuildMessage(input, &message);
	CheckRecord(message, input);
	return 0;
}
