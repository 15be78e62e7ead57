#include <Message.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_map>
#include <utility>

#include "MessageField.h"
#include "MessageFormat.h"
#include "MessageReader.h"
#include "MessageWriter.h"

using namespace BPrivate;
using namespace BPrivate::MessageFormat;

struct BMessage::NameIndex {
	std::unordered_map<std::string_view, Field*> fields;
};

namespace {

// Up to this many fields a linear search is faster than hashing.
constexpr size_t kIndexThreshold = 16;

// The most AddData reserves ahead on its count hint.
constexpr size_t kReserveLimit = 1 << 20;

// An entry_ref item: device and directory, 8 bytes each, then the name and
// its NUL; a reference without a name ends after the directory.
constexpr size_t kRefHeaderSize = 16;

std::vector<uint8>
EncodeRef(const entry_ref& ref)
{
	size_t nameSize = ref.name != nullptr ? strlen(ref.name) + 1 : 0;
	std::vector<uint8> bytes(kRefHeaderSize + nameSize);
	WriteLittle<uint64>(bytes.data(), static_cast<uint64>(ref.device));
	WriteLittle<uint64>(bytes.data() + 8, static_cast<uint64>(ref.directory));
	if (nameSize > 0)
		memcpy(bytes.data() + kRefHeaderSize, ref.name, nameSize);
	return bytes;
}

}	// namespace


BMessage::BMessage() = default;


BMessage::BMessage(uint32 what)
	:
	what(what)
{
}


BMessage::BMessage(const BMessage& other)
	:
	what(other.what),
	fDropped(other.fDropped)
{
	fFields.reserve(other.fFields.size());
	for (const auto& field : other.fFields)
		_AddField(std::make_unique<Field>(*field));
}


BMessage::BMessage(BMessage&& other) noexcept
	:
	what(std::exchange(other.what, 0)),
	fFields(std::move(other.fFields)),
	fIndex(std::move(other.fIndex)),
	fDropped(std::exchange(other.fDropped, false))
{
	other.fFields.clear();
}


BMessage::~BMessage() = default;


BMessage&
BMessage::operator=(const BMessage& other)
{
	if (this != &other) {
		BMessage copy(other);
		*this = std::move(copy);
	}
	return *this;
}


BMessage&
BMessage::operator=(BMessage&& other) noexcept
{
	if (this != &other) {
		what = std::exchange(other.what, 0);
		fFields = std::move(other.fFields);
		fIndex = std::move(other.fIndex);
		fDropped = std::exchange(other.fDropped, false);
		other.fFields.clear();
	}
	return *this;
}


// fields


status_t
BMessage::GetInfo(type_code typeRequested, int32 index, char** nameFound,
	type_code* typeFound, int32* countFound) const
{
	int32 matches = 0;
	for (const auto& field : fFields) {
		if (typeRequested != B_ANY_TYPE && field->type != typeRequested)
			continue;
		if (matches == index) {
			// The Be API hands out the name as char*; it must not be changed.
			if (nameFound != nullptr)
				*nameFound = const_cast<char*>(field->name.c_str());
			if (typeFound != nullptr)
				*typeFound = field->type;
			if (countFound != nullptr)
				*countFound = field->CountItems();
			return B_OK;
		}
		matches++;
	}
	if (matches == 0 && typeRequested != B_ANY_TYPE)
		return B_BAD_TYPE;
	return B_BAD_INDEX;
}


status_t
BMessage::GetInfo(const char* name, type_code* typeFound, int32* countFound) const
{
	if (name == nullptr)
		return B_BAD_VALUE;
	const Field* field = _FindField(name);
	if (field == nullptr)
		return B_NAME_NOT_FOUND;
	if (typeFound != nullptr)
		*typeFound = field->type;
	if (countFound != nullptr)
		*countFound = field->CountItems();
	return B_OK;
}


status_t
BMessage::GetInfo(const char* name, type_code* typeFound, bool* fixedSize) const
{
	if (name == nullptr)
		return B_BAD_VALUE;
	const Field* field = _FindField(name);
	if (field == nullptr)
		return B_NAME_NOT_FOUND;
	if (typeFound != nullptr)
		*typeFound = field->type;
	if (fixedSize != nullptr)
		*fixedSize = field->fixedSize;
	return B_OK;
}


int32
BMessage::CountNames(type_code type) const
{
	if (type == B_ANY_TYPE)
		return static_cast<int32>(fFields.size());
	return static_cast<int32>(std::count_if(fFields.begin(), fFields.end(),
		[type](const auto& field) { return field->type == type; }));
}


bool
BMessage::IsEmpty() const
{
	return fFields.empty();
}


status_t
BMessage::MakeEmpty()
{
	fFields.clear();
	fIndex.reset();
	return B_OK;
}


bool
BMessage::HasData(const char* name, type_code type, int32 index) const
{
	return _FindItem(name, type, index, nullptr, nullptr) == B_OK;
}


status_t
BMessage::RemoveName(const char* name)
{
	if (name == nullptr)
		return B_BAD_VALUE;
	const Field* field = _FindField(name);
	if (field == nullptr)
		return B_NAME_NOT_FOUND;
	auto position = std::find_if(fFields.begin(), fFields.end(),
		[field](const auto& candidate) { return candidate.get() == field; });
	_RemoveField(static_cast<size_t>(position - fFields.begin()));
	return B_OK;
}


status_t
BMessage::RemoveData(const char* name, int32 index)
{
	if (name == nullptr)
		return B_BAD_VALUE;
	Field* field = _FindField(name);
	if (field == nullptr)
		return B_NAME_NOT_FOUND;
	if (index < 0 || index >= field->CountItems())
		return B_BAD_INDEX;
	if (field->CountItems() == 1)
		return RemoveName(name);
	field->RemoveItem(index);
	return B_OK;
}


// raw items


status_t
BMessage::AddData(const char* name, type_code type, const void* data,
	ssize_t numBytes, bool isFixedSize, int32 count)
{
	if (numBytes < 0 || (data == nullptr && numBytes > 0))
		return B_BAD_VALUE;
	return _AddItem(name, type, data, static_cast<size_t>(numBytes), isFixedSize,
		kCheckNested, count);
}


status_t
BMessage::FindData(const char* name, type_code type, int32 index,
	const void** data, ssize_t* numBytes) const
{
	if (data == nullptr)
		return B_BAD_VALUE;
	return _FindItem(name, type, index, data, numBytes);
}


status_t
BMessage::FindData(const char* name, type_code type, const void** data,
	ssize_t* numBytes) const
{
	return FindData(name, type, 0, data, numBytes);
}


status_t
BMessage::ReplaceData(const char* name, type_code type, int32 index,
	const void* data, ssize_t numBytes)
{
	if (numBytes < 0 || (data == nullptr && numBytes > 0))
		return B_BAD_VALUE;
	return _ReplaceItem(name, type, index, data, static_cast<size_t>(numBytes),
		kCheckNested);
}


status_t
BMessage::ReplaceData(const char* name, type_code type, const void* data,
	ssize_t numBytes)
{
	return ReplaceData(name, type, 0, data, numBytes);
}


// typed items


status_t
BMessage::AddString(const char* name, const char* string)
{
	if (string == nullptr)
		return B_BAD_VALUE;
	return _AddItem(name, B_STRING_TYPE, string, strlen(string) + 1, false, 0);
}


status_t
BMessage::AddString(const char* name, const BString& string)
{
	return AddString(name, string.String());
}


status_t
BMessage::AddInt8(const char* name, int8 value)
{
	return _AddValue(name, B_INT8_TYPE, value);
}


status_t
BMessage::AddUInt8(const char* name, uint8 value)
{
	return _AddValue(name, B_UINT8_TYPE, value);
}


status_t
BMessage::AddInt16(const char* name, int16 value)
{
	return _AddValue(name, B_INT16_TYPE, value);
}


status_t
BMessage::AddUInt16(const char* name, uint16 value)
{
	return _AddValue(name, B_UINT16_TYPE, value);
}


status_t
BMessage::AddInt32(const char* name, int32 value)
{
	return _AddValue(name, B_INT32_TYPE, value);
}


status_t
BMessage::AddUInt32(const char* name, uint32 value)
{
	return _AddValue(name, B_UINT32_TYPE, value);
}


status_t
BMessage::AddInt64(const char* name, int64 value)
{
	return _AddValue(name, B_INT64_TYPE, value);
}


status_t
BMessage::AddUInt64(const char* name, uint64 value)
{
	return _AddValue(name, B_UINT64_TYPE, value);
}


status_t
BMessage::AddBool(const char* name, bool value)
{
	return _AddValue(name, B_BOOL_TYPE, value);
}


status_t
BMessage::AddFloat(const char* name, float value)
{
	return _AddValue(name, B_FLOAT_TYPE, value);
}


status_t
BMessage::AddDouble(const char* name, double value)
{
	return _AddValue(name, B_DOUBLE_TYPE, value);
}


status_t
BMessage::AddPointer(const char* name, const void* pointer)
{
	return _AddValue(name, B_POINTER_TYPE,
		static_cast<uint64>(reinterpret_cast<uintptr_t>(pointer)));
}


status_t
BMessage::AddRef(const char* name, const entry_ref* ref)
{
	if (ref == nullptr)
		return B_BAD_VALUE;
	std::vector<uint8> bytes;
	try {
		bytes = EncodeRef(*ref);
	} catch (const std::bad_alloc&) {
		return B_NO_MEMORY;
	}
	return _AddItem(name, B_REF_TYPE, bytes.data(), bytes.size(), false, 0);
}


status_t
BMessage::AddMessage(const char* name, const BMessage* message)
{
	if (message == nullptr)
		return B_BAD_VALUE;
	std::vector<uint8> bytes;
	int depth;
	status_t status = _FlattenNested(message, &bytes, &depth);
	if (status != B_OK)
		return status;
	return _AddItem(name, B_MESSAGE_TYPE, bytes.data(), bytes.size(), false, depth);
}


status_t
BMessage::FindString(const char* name, const char** string) const
{
	return FindString(name, 0, string);
}


status_t
BMessage::FindString(const char* name, int32 index, const char** string) const
{
	if (string == nullptr)
		return B_BAD_VALUE;
	const void* data;
	ssize_t size;
	status_t status = _FindItem(name, B_STRING_TYPE, index, &data, &size);
	if (status != B_OK)
		return status;
	// Items from elsewhere need not end in NUL; never hand out one that doesn't.
	if (size == 0 || static_cast<const char*>(data)[size - 1] != '\0')
		return B_BAD_DATA;
	*string = static_cast<const char*>(data);
	return B_OK;
}


status_t
BMessage::FindString(const char* name, BString* string) const
{
	return FindString(name, 0, string);
}


status_t
BMessage::FindString(const char* name, int32 index, BString* string) const
{
	if (string == nullptr)
		return B_BAD_VALUE;
	const char* found;
	status_t status = FindString(name, index, &found);
	if (status == B_OK)
		string->SetTo(found);
	return status;
}


#define FIND_VALUE(Name, Type, TypeCode) \
	status_t \
	BMessage::Find##Name(const char* name, Type* value) const \
	{ \
		return _FindValue(name, TypeCode, 0, value); \
	} \
	\
	status_t \
	BMessage::Find##Name(const char* name, int32 index, Type* value) const \
	{ \
		return _FindValue(name, TypeCode, index, value); \
	}

FIND_VALUE(Int8, int8, B_INT8_TYPE)
FIND_VALUE(UInt8, uint8, B_UINT8_TYPE)
FIND_VALUE(Int16, int16, B_INT16_TYPE)
FIND_VALUE(UInt16, uint16, B_UINT16_TYPE)
FIND_VALUE(Int32, int32, B_INT32_TYPE)
FIND_VALUE(UInt32, uint32, B_UINT32_TYPE)
FIND_VALUE(Int64, int64, B_INT64_TYPE)
FIND_VALUE(UInt64, uint64, B_UINT64_TYPE)
FIND_VALUE(Bool, bool, B_BOOL_TYPE)
FIND_VALUE(Float, float, B_FLOAT_TYPE)
FIND_VALUE(Double, double, B_DOUBLE_TYPE)

#undef FIND_VALUE


status_t
BMessage::FindPointer(const char* name, void** pointer) const
{
	return FindPointer(name, 0, pointer);
}


status_t
BMessage::FindPointer(const char* name, int32 index, void** pointer) const
{
	if (pointer == nullptr)
		return B_BAD_VALUE;
	uint64 value;
	status_t status = _FindValue(name, B_POINTER_TYPE, index, &value);
	if (status == B_OK)
		*pointer = reinterpret_cast<void*>(static_cast<uintptr_t>(value));
	return status;
}


status_t
BMessage::FindRef(const char* name, entry_ref* ref) const
{
	return FindRef(name, 0, ref);
}


status_t
BMessage::FindRef(const char* name, int32 index, entry_ref* ref) const
{
	if (ref == nullptr)
		return B_BAD_VALUE;
	const void* data;
	ssize_t size;
	status_t status = _FindItem(name, B_REF_TYPE, index, &data, &size);
	if (status != B_OK)
		return status;
	const uint8* bytes = static_cast<const uint8*>(data);
	size_t length = static_cast<size_t>(size);
	if (length < kRefHeaderSize
		|| (length > kRefHeaderSize && bytes[length - 1] != '\0')) {
		return B_BAD_DATA;
	}
	const char* refName = length > kRefHeaderSize
		? reinterpret_cast<const char*>(bytes + kRefHeaderSize) : nullptr;
	status = ref->set_name(refName);
	if (status != B_OK)
		return status;
	ref->device = static_cast<dev_t>(ReadLittle<uint64>(bytes));
	ref->directory = static_cast<ino_t>(ReadLittle<uint64>(bytes + 8));
	return B_OK;
}


status_t
BMessage::FindMessage(const char* name, BMessage* message) const
{
	return FindMessage(name, 0, message);
}


status_t
BMessage::FindMessage(const char* name, int32 index, BMessage* message) const
{
	if (message == nullptr)
		return B_BAD_VALUE;
	const void* data;
	ssize_t size;
	status_t status = _FindItem(name, B_MESSAGE_TYPE, index, &data, &size);
	if (status != B_OK)
		return status;
	// Unflatten reads into a message of its own first, so message may be
	// this one.
	return message->Unflatten(static_cast<const char*>(data), size);
}


status_t
BMessage::ReplaceString(const char* name, const char* string)
{
	return ReplaceString(name, 0, string);
}


status_t
BMessage::ReplaceString(const char* name, int32 index, const char* string)
{
	if (string == nullptr)
		return B_BAD_VALUE;
	return _ReplaceItem(name, B_STRING_TYPE, index, string, strlen(string) + 1, 0);
}


status_t
BMessage::ReplaceString(const char* name, const BString& string)
{
	return ReplaceString(name, 0, string.String());
}


status_t
BMessage::ReplaceInt8(const char* name, int8 value)
{
	return _ReplaceValue(name, B_INT8_TYPE, 0, value);
}


status_t
BMessage::ReplaceInt16(const char* name, int16 value)
{
	return _ReplaceValue(name, B_INT16_TYPE, 0, value);
}


status_t
BMessage::ReplaceInt32(const char* name, int32 value)
{
	return _ReplaceValue(name, B_INT32_TYPE, 0, value);
}


status_t
BMessage::ReplaceInt32(const char* name, int32 index, int32 value)
{
	return _ReplaceValue(name, B_INT32_TYPE, index, value);
}


status_t
BMessage::ReplaceInt64(const char* name, int64 value)
{
	return _ReplaceValue(name, B_INT64_TYPE, 0, value);
}


status_t
BMessage::ReplaceBool(const char* name, bool value)
{
	return _ReplaceValue(name, B_BOOL_TYPE, 0, value);
}


status_t
BMessage::ReplaceFloat(const char* name, float value)
{
	return _ReplaceValue(name, B_FLOAT_TYPE, 0, value);
}


status_t
BMessage::ReplaceDouble(const char* name, double value)
{
	return _ReplaceValue(name, B_DOUBLE_TYPE, 0, value);
}


status_t
BMessage::ReplacePointer(const char* name, const void* pointer)
{
	return _ReplaceValue(name, B_POINTER_TYPE, 0,
		static_cast<uint64>(reinterpret_cast<uintptr_t>(pointer)));
}


status_t
BMessage::ReplaceRef(const char* name, const entry_ref* ref)
{
	if (ref == nullptr)
		return B_BAD_VALUE;
	std::vector<uint8> bytes;
	try {
		bytes = EncodeRef(*ref);
	} catch (const std::bad_alloc&) {
		return B_NO_MEMORY;
	}
	return _ReplaceItem(name, B_REF_TYPE, 0, bytes.data(), bytes.size(), 0);
}


status_t
BMessage::ReplaceMessage(const char* name, const BMessage* message)
{
	if (message == nullptr)
		return B_BAD_VALUE;
	std::vector<uint8> bytes;
	int depth;
	status_t status = _FlattenNested(message, &bytes, &depth);
	if (status != B_OK)
		return status;
	return _ReplaceItem(name, B_MESSAGE_TYPE, 0, bytes.data(), bytes.size(), depth);
}


int32
BMessage::GetInt32(const char* name, int32 defaultValue) const
{
	int32 value;
	return FindInt32(name, &value) == B_OK ? value : defaultValue;
}


bool
BMessage::GetBool(const char* name, bool defaultValue) const
{
	bool value;
	return FindBool(name, &value) == B_OK ? value : defaultValue;
}


const char*
BMessage::GetString(const char* name, const char* defaultValue) const
{
	const char* value;
	return FindString(name, &value) == B_OK ? value : defaultValue;
}


// flattening


ssize_t
BMessage::FlattenedSize() const
{
	return static_cast<ssize_t>(MessageWriter::FlattenedSize(*this));
}


status_t
BMessage::Flatten(char* buffer, ssize_t size) const
{
	if (buffer == nullptr || size < 0)
		return B_BAD_VALUE;
	size_t needed = MessageWriter::FlattenedSize(*this);
	if (needed > kMaxSize)
		return B_BAD_VALUE;
	if (static_cast<size_t>(size) < needed)
		return B_BUFFER_OVERFLOW;
	MessageWriter::Write(*this, reinterpret_cast<uint8*>(buffer));
	return B_OK;
}


status_t
BMessage::Flatten(std::vector<uint8>* bytes) const
{
	if (bytes == nullptr)
		return B_BAD_VALUE;
	size_t needed = MessageWriter::FlattenedSize(*this);
	if (needed > kMaxSize)
		return B_BAD_VALUE;
	try {
		bytes->clear();
		bytes->reserve(needed);
		MessageWriter::Append(*this, bytes);
	} catch (const std::bad_alloc&) {
		bytes->clear();
		return B_NO_MEMORY;
	}
	return B_OK;
}


status_t
BMessage::Unflatten(const char* buffer, ssize_t size)
{
	// Read into a message of its own: buffer may lie inside this one, and a
	// failure must leave nothing half read.
	BMessage parsed;
	status_t status = B_BAD_VALUE;
	if (size >= 0 && (buffer != nullptr || size == 0)) {
		try {
			status = MessageReader::Read(reinterpret_cast<const uint8*>(buffer),
				static_cast<size_t>(size), kMaxDepth, &parsed, nullptr);
		} catch (const std::bad_alloc&) {
			status = B_NO_MEMORY;
		}
	}
	if (status == MessageReader::kTooDeep)
		status = B_BAD_DATA;
	if (status != B_OK) {
		MakeEmpty();
		what = 0;
		fDropped = false;
		return status;
	}
	*this = std::move(parsed);
	return B_OK;
}


// private


BMessage::Field*
BMessage::_FindField(const char* name)
{
	return name != nullptr ? _FindField(std::string_view(name)) : nullptr;
}


const BMessage::Field*
BMessage::_FindField(const char* name) const
{
	return name != nullptr ? _FindField(std::string_view(name)) : nullptr;
}


BMessage::Field*
BMessage::_FindField(std::string_view name) const
{
	if (fIndex != nullptr) {
		auto found = fIndex->fields.find(name);
		return found != fIndex->fields.end() ? found->second : nullptr;
	}
	for (const auto& field : fFields) {
		if (field->name == name)
			return field.get();
	}
	return nullptr;
}


BMessage::Field*
BMessage::_AddField(std::unique_ptr<Field> field)
{
	Field* added = field.get();
	fFields.push_back(std::move(field));
	try {
		if (fIndex != nullptr) {
			fIndex->fields.emplace(added->name, added);
		} else if (fFields.size() > kIndexThreshold) {
			auto index = std::make_unique<NameIndex>();
			for (const auto& each : fFields)
				index->fields.emplace(each->name, each.get());
			fIndex = std::move(index);
		}
	} catch (...) {
		fFields.pop_back();
		throw;
	}
	return added;
}


void
BMessage::_RemoveField(size_t position)
{
	if (fIndex != nullptr)
		fIndex->fields.erase(fFields[position]->name);
	fFields.erase(fFields.begin() + static_cast<ptrdiff_t>(position));
}


status_t
BMessage::_AddItem(const char* name, type_code type, const void* data,
	size_t numBytes, bool isFixedSize, int depth, int32 count)
{
	if (name == nullptr)
		return B_BAD_VALUE;
	if (strlen(name) > kMaxNameLength)
		return B_NAME_TOO_LONG;
	if (numBytes > kMaxSize)
		return B_BAD_VALUE;

	Field* field = _FindField(name);
	if (field != nullptr) {
		if (field->type != type)
			return B_BAD_TYPE;
		if ((field->fixedSize && numBytes != field->itemSize)
			|| field->CountItems() == INT32_MAX) {
			return B_BAD_VALUE;
		}
	} else if (isFixedSize && numBytes == 0) {
		return B_BAD_VALUE;
	}

	if (depth == kCheckNested) {
		status_t status = _NestedDepth(type, data, numBytes, &depth);
		if (status != B_OK)
			return status;
	}

	try {
		bool added = false;
		if (field == nullptr) {
			field = _AddField(std::make_unique<Field>(name, type, isFixedSize, numBytes));
			added = true;
			if (isFixedSize && count > 1) {
				field->data.reserve(std::min(kReserveLimit,
					static_cast<size_t>(count) * numBytes));
			}
		}
		try {
			field->AddItem(data, numBytes, static_cast<uint8>(depth));
		} catch (...) {
			if (added)
				_RemoveField(fFields.size() - 1);
			throw;
		}
	} catch (const std::bad_alloc&) {
		return B_NO_MEMORY;
	}
	return B_OK;
}


status_t
BMessage::_ReplaceItem(const char* name, type_code type, int32 index,
	const void* data, size_t numBytes, int depth)
{
	if (name == nullptr)
		return B_BAD_VALUE;
	Field* field = _FindField(name);
	if (field == nullptr)
		return B_NAME_NOT_FOUND;
	if (field->type != type)
		return B_BAD_TYPE;
	if (index < 0 || index >= field->CountItems())
		return B_BAD_INDEX;
	if (numBytes > kMaxSize || (field->fixedSize && numBytes != field->itemSize))
		return B_BAD_VALUE;

	if (depth == kCheckNested) {
		status_t status = _NestedDepth(type, data, numBytes, &depth);
		if (status != B_OK)
			return status;
	}

	try {
		field->ReplaceItem(index, data, numBytes, static_cast<uint8>(depth));
	} catch (const std::bad_alloc&) {
		return B_NO_MEMORY;
	}
	return B_OK;
}


status_t
BMessage::_NestedDepth(type_code type, const void* data, size_t numBytes, int* depth)
{
	*depth = 0;
	if (type != B_MESSAGE_TYPE)
		return B_OK;
	// Bytes under B_MESSAGE_TYPE are stored as given, whatever they are:
	// only FindMessage reads them as a message. Those that are one sit a
	// level below this message and count towards the bound.
	int levels = 0;
	status_t status = MessageReader::Read(static_cast<const uint8*>(data), numBytes,
		kMaxDepth - 1, nullptr, &levels);
	if (status == MessageReader::kTooDeep)
		return B_BAD_VALUE;
	if (status == B_OK)
		*depth = levels;
	return B_OK;
}


status_t
BMessage::_FlattenNested(const BMessage* message, std::vector<uint8>* bytes,
	int* depth)
{
	int levels = message->_Depth();
	if (levels >= kMaxDepth)
		return B_BAD_VALUE;
	status_t status = message->Flatten(bytes);
	if (status != B_OK)
		return status;
	*depth = levels;
	return B_OK;
}


int
BMessage::_Depth() const
{
	int deepest = 0;
	for (const auto& field : fFields) {
		if (field->type == B_MESSAGE_TYPE)
			deepest = std::max(deepest, static_cast<int>(field->MaxDepth()));
	}
	return 1 + deepest;
}


status_t
BMessage::_FindItem(const char* name, type_code type, int32 index,
	const void** data, ssize_t* numBytes) const
{
	if (name == nullptr)
		return B_BAD_VALUE;
	const Field* field = _FindField(name);
	if (field == nullptr)
		return B_NAME_NOT_FOUND;
	if (type != B_ANY_TYPE && field->type != type)
		return B_BAD_TYPE;
	if (index < 0 || index >= field->CountItems())
		return B_BAD_INDEX;
	size_t size;
	const uint8* item = field->ItemAt(index, &size);
	if (data != nullptr)
		*data = item;
	if (numBytes != nullptr)
		*numBytes = static_cast<ssize_t>(size);
	return B_OK;
}


template <typename T>
status_t
BMessage::_AddValue(const char* name, type_code type, const T& value)
{
	uint8 bytes[ValueCodec<T>::kSize];
	ValueCodec<T>::Encode(value, bytes);
	return _AddItem(name, type, bytes, sizeof(bytes), true, 0);
}


template <typename T>
status_t
BMessage::_FindValue(const char* name, type_code type, int32 index, T* value) const
{
	if (value == nullptr)
		return B_BAD_VALUE;
	const void* data;
	ssize_t size;
	status_t status = _FindItem(name, type, index, &data, &size);
	if (status != B_OK)
		return status;
	// Raw data added under a value's type code may have another size.
	if (static_cast<size_t>(size) != ValueCodec<T>::kSize)
		return B_BAD_DATA;
	*value = ValueCodec<T>::Decode(static_cast<const uint8*>(data));
	return B_OK;
}


template <typename T>
status_t
BMessage::_ReplaceValue(const char* name, type_code type, int32 index, const T& value)
{
	uint8 bytes[ValueCodec<T>::kSize];
	ValueCodec<T>::Encode(value, bytes);
	return _ReplaceItem(name, type, index, bytes, sizeof(bytes), 0);
}
