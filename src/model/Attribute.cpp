#include "Attribute.h"

#include <cstring>
#include <utility>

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

	// A lookup under B_ANY_TYPE would take a field of any type: the field
	// must be stored under exactly the type read.
	const void* bytes;
	ssize_t count;
	type_code stored;
	if (message->FindData("data", type, 0, &bytes, &count) != B_OK
		|| message->GetInfo("data", &stored, static_cast<int32*>(nullptr)) != B_OK
		|| stored != type)
		throw new Exception("data not found");

	// A short field shrinks the record; bytes beyond the size are dropped.
	uint64 available = count > 0 ? static_cast<uint64>(count) : 0;
	if (available < wanted)
		wanted = static_cast<uint32>(available);
	CopyData(static_cast<const uint8*>(bytes), wanted);
}


Attribute::Attribute(BString name, uint32 type, uint32 size,
	const uint8* data, AttribReadError readStatus)
	:
	name(std::move(name)),
	type(type),
	readStatus(readStatus)
{
	CopyData(data, size);
}


Attribute::Attribute(BString name, uint32 type, std::unique_ptr<uint8[]> owned,
	uint32 size, AttribReadError readStatus)
	:
	name(std::move(name)),
	type(type),
	readStatus(readStatus)
{
	if (owned != nullptr && size > 0) {
		data = owned.release();
		this->size = size;
	}
}


Attribute::Attribute(const Attribute& other)
{
	Copy(other);
}


Attribute::~Attribute()
{
	_Release();
}


void
Attribute::_Release()
{
	if (data != fInline)
		delete[] data;
	data = nullptr;
}


Attribute&
Attribute::operator=(const Attribute& other)
{
	Copy(other);
	return *this;
}


void
Attribute::Copy(const Attribute& other)
{
	if (&other == this)
		return;

	name = other.name;
	type = other.type;
	if (other.data != data) {
		if (other.data != nullptr && other.size > 0)
			CopyData(other.data, other.size);
		else
			CopyData(nullptr, 0);
	}
	readStatus = other.readStatus;
	readFailure = other.readFailure;
}


void
Attribute::CopyData(const uint8* newData, uint32 newSize)
{
	if (newData == data)
		return;

	if (newData == nullptr || newSize == 0) {
		_Release();
		size = 0;
		return;
	}
	if (newSize <= kInlineSize) {
		// Bytes from this record's own storage may overlap where they go;
		// a former array goes only once they are copied out of it.
		memmove(fInline, newData, newSize);
		_Release();
		data = fInline;
		size = newSize;
		return;
	}
	// The copy is made before the old array goes, so that bytes taken from
	// inside this record's own array stay valid while they are copied.
	auto* copy = new uint8[newSize];
	memcpy(copy, newData, newSize);
	_Release();
	data = copy;
	size = newSize;
}


std::unique_ptr<BMessage>
Attribute::GetMessage() const
{
	auto message = std::make_unique<BMessage>(0u);
	if (message->AddString("name", name) != B_OK
		|| message->AddInt32("type", static_cast<int32>(type)) != B_OK
		|| message->AddInt32("size", static_cast<int32>(size)) != B_OK)
		return nullptr;
	if (size != 0 && data != nullptr
		&& message->AddData("data", type, data, size, true, 1) != B_OK)
		return nullptr;
	return message;
}
