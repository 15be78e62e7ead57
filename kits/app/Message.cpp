/*
 * Keeps a message's named fields, looks them up, edits their items and turns the whole into bytes
 * and back. fFields holds the fields in the order they were added; once there are many, fIndex
 * maps names to the same objects, and _AddField and _RemoveField change the two together. Raw
 * adds, replacements and lookups pass through _AddItem, _ReplaceItem and _FindItem, which choose
 * the status code and leave the bytes to Field. MessageWriter does the flattening; MessageReader
 * reads bytes back and also measures how deeply message items nest.
 */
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

// The keys are views of each Field's own name, so an entry must go before its field does. When
// fFields grows or shifts, only the unique_ptrs move, and both views and pointers stay good.
struct BMessage::NameIndex {
	std::unordered_map<std::string_view, Field*> fields;
};

namespace {

// Up to this many fields a linear search is faster than hashing.
constexpr size_t kIndexThreshold = 16;

// The most AddData reserves ahead on its count hint.
constexpr size_t kReserveLimit = 1 << 20;

}	// namespace


BMessage::BMessage() = default;


BMessage::BMessage(uint32 what)
	:
	what(what)
{
}


// The index is not copied, since its pointers would lead into other; _AddField builds a new one if
// the count calls for it.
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
	// A moved-from vector is only promised to be valid, not empty. Clearing it makes other an
	// empty message that matches its null fIndex.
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
		// Until this line the old index still refers to fields the line above has deleted, so no
		// lookup may come between them.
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
	// A negative index matches nothing and ends here too: B_BAD_INDEX if the type occurs,
	// otherwise B_BAD_TYPE.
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
	// The cast picks the int32 overload; a bare nullptr would fit the bool one equally well.
	status_t status = GetInfo(name, typeFound, static_cast<int32*>(nullptr));
	if (status == B_OK && fixedSize != nullptr)
		*fixedSize = _FindField(name)->fixedSize;
	return status;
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
	// The lookup gives the field but not its position, so search by address. name may be the
	// field's own string from GetInfo and must not be read after the removal.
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
	// Taking the last item takes the field too, so the name is free again for another type.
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
	// A message over the limit leaves the vector as it was; running out of memory below leaves it
	// empty.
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
	// Stands when size is negative or a null buffer comes with a nonzero size. The reader is then
	// not called, but this message is still emptied.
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
	// Once there is an index, only it is searched: a field missing from it would not be found
	// through fFields.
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


// The name must not be in use yet: emplace keeps an existing entry, so the index would go on
// giving the older field.
BMessage::Field*
BMessage::_AddField(std::unique_ptr<Field> field)
{
	Field* added = field.get();
	fFields.push_back(std::move(field));
	try {
		if (fIndex != nullptr) {
			fIndex->fields.emplace(added->name, added);
		} else if (fFields.size() > kIndexThreshold) {
			// With a threshold of 16, the 17th field gets here, and the loop covers it as well.
			// fIndex is set only when the map is complete, so an exception leaves it null.
			// _RemoveField does not drop the index again.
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
	// Must come before the field is deleted, because the key views its name.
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
		// An existing field keeps the layout it was created with, whatever isFixedSize says: one
		// with 4-byte items refuses 8 bytes. The count stops at INT32_MAX because CountItems
		// returns an int32.
		if ((field->fixedSize && numBytes != field->itemSize)
			|| field->CountItems() == INT32_MAX) {
			return B_BAD_VALUE;
		}
	} else if (isFixedSize && numBytes == 0) {
		// A fixed-size field gets its item count by dividing by the item size, so that cannot be
		// zero.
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
			// count only sizes this reservation; one item is stored per call. 1000 items of 4
			// bytes reserve 4000 bytes, 1000000 of them only 1048576.
			if (isFixedSize && count > 1) {
				field->data.reserve(std::min(kReserveLimit,
					static_cast<size_t>(count) * numBytes));
			}
		}
		try {
			field->AddItem(data, numBytes, static_cast<uint8>(depth));
		} catch (...) {
			// The field just created is the last one. Left in, it would hold the name and type
			// without an item.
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
	// These bytes sit one level down, so they may hold one level less than a whole message: 31 for
	// a bound of 32.
	status_t status = MessageReader::Read(static_cast<const uint8*>(data), numBytes,
		kMaxDepth - 1, nullptr, &levels);
	if (status == MessageReader::kTooDeep)
		return B_BAD_VALUE;
	// Bytes that do not read as a message are accepted with depth 0.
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
	// Uses the depths stored with the items, so nested bytes are not read again. An empty message
	// gives 1, and a message holding that one gives 2.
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
	// ItemAt does not check the index, so the tests above must come first. The pointer leads into
	// the field's own storage; nothing is copied.
	const uint8* item = field->ItemAt(index, &size);
	if (data != nullptr)
		*data = item;
	if (numBytes != nullptr)
		*numBytes = static_cast<ssize_t>(size);
	return B_OK;
}
