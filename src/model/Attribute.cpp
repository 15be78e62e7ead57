#include "Attribute.h"

#include <cstring>


Attribute::Attribute(const BString& name, uint32 type, uint32 size,
	const uint8* data, AttribReadError readStatus)
	:
	name(name),
	type(type),
	readStatus(readStatus)
{
	CopyData(data, size);
}


Attribute::Attribute(const Attribute& other)
{
	Copy(other);
}


Attribute::~Attribute()
{
	delete[] data;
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
}


void
Attribute::CopyData(const uint8* newData, uint32 newSize)
{
	if (newData == data)
		return;

	// The copy is made before the old array goes, so that bytes taken from
	// inside this record's own array stay valid while they are copied.
	uint8* copy = nullptr;
	if (newData != nullptr && newSize > 0) {
		copy = new uint8[newSize];
		memcpy(copy, newData, newSize);
	} else
		newSize = 0;

	delete[] data;
	data = copy;
	size = newSize;
}
