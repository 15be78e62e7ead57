#include "MessageReader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "MessageField.h"
#include "MessageFormat.h"

using namespace BPrivate::MessageFormat;

namespace BPrivate {

namespace {

class Cursor {
public:
	Cursor(const uint8* data, size_t size) : fData(data), fLeft(size) {}

	size_t Left() const { return fLeft; }

	bool Take(size_t size, const uint8** bytes)
	{
		if (size > fLeft)
			return false;
		*bytes = fData;
		fData += size;
		fLeft -= size;
		return true;
	}

	template <typename T> bool Get(T* value)
	{
		const uint8* bytes;
		if (!Take(sizeof(T), &bytes))
			return false;
		*value = ReadLittle<T>(bytes);
		return true;
	}

private:
	const uint8* fData;
	size_t fLeft;
};


// Field names seen so far: a short list while few, hashed beyond, so that
// a message of many fields is still read in linear time.
class NameSet {
public:
	// False when the name was there already.
	bool Insert(std::string_view name)
	{
		if (fHashed.empty() && fList.size() < kListLimit) {
			if (std::find(fList.begin(), fList.end(), name) != fList.end())
				return false;
			fList.push_back(name);
			return true;
		}
		if (fHashed.empty())
			fHashed.insert(fList.begin(), fList.end());
		return fHashed.insert(name).second;
	}

private:
	static constexpr size_t kListLimit = 16;
	std::vector<std::string_view> fList;
	std::unordered_set<std::string_view> fHashed;
};


// Reads one B_MESSAGE_TYPE item: a message gives the levels it holds, bytes
// that are no message are data (0 levels), and a message nested beyond the
// bound sets *tooDeep.
void
CheckNested(const uint8* item, size_t size, int levels, int* itemDepth, bool* tooDeep)
{
	*itemDepth = 0;
	int depth = 0;
	status_t status = MessageReader::Read(item, size, levels, nullptr, &depth);
	if (status == B_OK)
		*itemDepth = depth;
	else if (status == MessageReader::kTooDeep)
		*tooDeep = true;
}

}	// namespace


class MessageReader::FieldReader {
public:
	FieldReader(Cursor& cursor, int levels, BMessage* target)
		: fCursor(cursor), fLevels(levels), fTarget(target) {}

	status_t ReadField();
	// The most levels an item of the fields read holds.
	int Deepest() const { return fDeepest; }
	// Whether an item held a message nested beyond the bound.
	bool TooDeep() const { return fTooDeep; }

private:
	status_t _ReadFixedItems(std::string_view name, uint32 type, uint32 count);
	status_t _ReadVariableItems(std::string_view name, uint32 type, uint32 count);
	int _NestedDepth(uint32 type, const uint8* item, size_t size);

	Cursor& fCursor;
	const int fLevels;
	BMessage* const fTarget;
	NameSet fNames;
	int fDeepest = 0;
	bool fTooDeep = false;
};


status_t
MessageReader::FieldReader::ReadField()
{
	uint32 type;
	uint8 flags;
	uint8 nameLength;
	const uint8* nameBytes;
	uint32 count;
	if (!fCursor.Get(&type) || !fCursor.Get(&flags) || !fCursor.Get(&nameLength)
		|| !fCursor.Take(nameLength, &nameBytes) || !fCursor.Get(&count)) {
		return B_BAD_DATA;
	}
	std::string_view name(reinterpret_cast<const char*>(nameBytes), nameLength);
	if ((flags & ~kFixedSizeFlag) != 0
		|| name.find('\0') != std::string_view::npos
		|| count == 0 || count > INT32_MAX || !fNames.Insert(name)) {
		return B_BAD_DATA;
	}
	if ((flags & kFixedSizeFlag) != 0)
		return _ReadFixedItems(name, type, count);
	return _ReadVariableItems(name, type, count);
}


status_t
MessageReader::FieldReader::_ReadFixedItems(std::string_view name, uint32 type, uint32 count)
{
	uint32 itemSize;
	const uint8* items = nullptr;
	if (!fCursor.Get(&itemSize) || itemSize == 0 || count > fCursor.Left() / itemSize)
		return B_BAD_DATA;
	fCursor.Take(size_t(count) * itemSize, &items);	// fits: checked above
	std::vector<uint8> depths;
	for (uint32 j = 0; type == B_MESSAGE_TYPE && j < count; j++) {
		int itemDepth = _NestedDepth(type, items + size_t(j) * itemSize, itemSize);
		if (fTarget != nullptr)
			depths.push_back(static_cast<uint8>(itemDepth));
	}
	if (fTarget != nullptr) {
		auto field = std::make_unique<BMessage::Field>(name, type, true, itemSize);
		field->data.assign(items, items + size_t(count) * itemSize);
		field->depths = std::move(depths);
		fTarget->_AddField(std::move(field));
	}
	return B_OK;
}


status_t
MessageReader::FieldReader::_ReadVariableItems(std::string_view name, uint32 type,
	uint32 count)
{
	// Every variable-size item carries at least its 4-byte size.
	if (count > fCursor.Left() / 4)
		return B_BAD_DATA;
	std::unique_ptr<BMessage::Field> field;
	if (fTarget != nullptr) {
		field = std::make_unique<BMessage::Field>(name, type, false, 0);
		field->offsets.reserve(count);
	}
	for (uint32 j = 0; j < count; j++) {
		uint32 itemSize;
		const uint8* item;
		if (!fCursor.Get(&itemSize) || !fCursor.Take(itemSize, &item))
			return B_BAD_DATA;
		int itemDepth = _NestedDepth(type, item, itemSize);
		if (field != nullptr)
			field->AddItem(item, itemSize, static_cast<uint8>(itemDepth));
	}
	if (field != nullptr)
		fTarget->_AddField(std::move(field));
	return B_OK;
}


// The levels a B_MESSAGE_TYPE item holds (0 for bytes that are no message
// and for items of other types); one nested beyond the bound marks the
// fields too deep.
int
MessageReader::FieldReader::_NestedDepth(uint32 type, const uint8* item, size_t size)
{
	if (type != B_MESSAGE_TYPE)
		return 0;
	int itemDepth = 0;
	CheckNested(item, size, fLevels - 1, &itemDepth, &fTooDeep);
	fDeepest = std::max(fDeepest, itemDepth);
	return itemDepth;
}


status_t
MessageReader::Read(const uint8* data, size_t size, int levels, BMessage* target,
	int* depth)
{
	if (size < sizeof(kMagic) || memcmp(data, kMagic, sizeof(kMagic)) != 0)
		return B_NOT_A_MESSAGE;

	Cursor cursor(data + sizeof(kMagic), size - sizeof(kMagic));
	uint16 version;
	uint16 reserved;
	uint32 total;
	uint32 what;
	uint32 fieldCount;
	if (!cursor.Get(&version) || !cursor.Get(&reserved) || !cursor.Get(&total)
		|| !cursor.Get(&what) || !cursor.Get(&fieldCount)) {
		return B_BAD_DATA;
	}
	if (version != kVersion || reserved != 0 || total != size || total > kMaxSize
		|| fieldCount > cursor.Left() / kMinFieldSize) {
		return B_BAD_DATA;
	}
	// A message past the bound is judged by its header alone: its body is
	// never read, so hostile nesting costs no stack.
	if (levels <= 0)
		return kTooDeep;
	if (target != nullptr) {
		target->what = what;
		target->fFields.reserve(fieldCount);
	}

	FieldReader fields(cursor, levels, target);
	for (uint32 i = 0; i < fieldCount; i++) {
		if (status_t status = fields.ReadField(); status != B_OK)
			return status;
	}
	if (cursor.Left() != 0)
		return B_BAD_DATA;
	if (fields.TooDeep())
		return kTooDeep;
	if (depth != nullptr)
		*depth = 1 + fields.Deepest();
	return B_OK;
}

}	// namespace BPrivate
