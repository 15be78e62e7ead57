// The attribute clipboard message form of an Attribute. Kept apart from the
// record itself so that code using records alone does not pull in messages.

#include "Attribute.h"

#include <Message.h>

#include "Exception.h"


Attribute::Attribute(const BMessage* message)
{
	if (message == nullptr || message->FindString("name", &name) != B_OK)
		throw new Exception("name not found");

	int32 value;
	if (message->FindInt32("type", 0, &value) != B_OK)
		throw new Exception("type not found");
	type = static_cast<uint32>(value);

	if (message->FindInt32("size", 0, &value) != B_OK)
		throw new Exception("size not found");
	uint32 wanted = static_cast<uint32>(value);

	readStatus = ReadNoError;
	if (wanted == 0)
		return;

	const void* bytes;
	ssize_t count;
	if (message->FindData("data", type, 0, &bytes, &count) != B_OK)
		throw new Exception("data not found");

	// A short field shrinks the record; bytes beyond the size are dropped.
	uint64 available = count > 0 ? static_cast<uint64>(count) : 0;
	if (available < wanted)
		wanted = static_cast<uint32>(available);
	CopyData(static_cast<const uint8*>(bytes), wanted);
}


std::unique_ptr<BMessage>
Attribute::GetMessage() const
{
	auto message = std::make_unique<BMessage>(0u);
	message->AddString("name", name);
	message->AddInt32("type", static_cast<int32>(type));
	message->AddInt32("size", static_cast<int32>(size));
	if (size != 0 && data != nullptr)
		message->AddData("data", type, data, size, true, 1);
	return message;
}
