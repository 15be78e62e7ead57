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

	NameSet names;
	int deepest = 0;
	bool tooDeep = false;
	for (uint32 i = 0; i < fieldCount; i++) {
		uint32 type;
		uint8 flags;
		uint8 nameLength;
		const uint8* nameBytes;
		uint32 count;
		if (!cursor.Get(&type) || !cursor.Get(&flags) || !cursor.Get(&nameLength)
			|| !cursor.Take(nameLength, &nameBytes) || !cursor.Get(&count)) {
			return B_BAD_DATA;
		}
		std::string_view name(reinterpret_cast<const char*>(nameBytes), nameLength);
		if ((flags & ~kFixedSizeFlag) != 0
			|| name.find('\0') != std::string_view::npos
			|| count == 0 || count > INT32_MAX || !names.Insert(name)) {
			return B_BAD_DATA;
		}
		bool fixedSize = (flags & kFixedSizeFlag) != 0;
		bool nested = type == B_MESSAGE_TYPE;

		if (fixedSize) {
			uint32 itemSize;
			const uint8* items = nullptr;
			if (!cursor.Get(&itemSize) || itemSize == 0 || count > cursor.Left() / itemSize)
				return B_BAD_DATA;
			cursor.Take(size_t(count) * itemSize, &items);	// fits: checked above
			std::vector<uint8> depths;
			for (uint32 j = 0; nested && j < count; j++) {
				int itemDepth = 0;
				CheckNested(items + size_t(j) * itemSize, itemSize, levels - 1, &itemDepth,
					&tooDeep);
				deepest = std::max(deepest, itemDepth);
				if (target != nullptr)
					depths.push_back(static_cast<uint8>(itemDepth));
			}
			if (target != nullptr) {
				auto field = std::make_unique<BMessage::Field>(name, type, true, itemSize);
				field->data.assign(items, items + size_t(count) * itemSize);
				field->depths = std::move(depths);
				target->_AddField(std::move(field));
			}
			continue;
		}

		// Every variable-size item carries at least its 4-byte size.
		if (count > cursor.Left() / 4)
			return B_BAD_DATA;
		std::unique_ptr<BMessage::Field> field;
		if (target != nullptr) {
			field = std::make_unique<BMessage::Field>(name, type, false, 0);
			field->offsets.reserve(count);
		}
		for (uint32 j = 0; j < count; j++) {
			uint32 itemSize;
			const uint8* item;
			if (!cursor.Get(&itemSize) || !cursor.Take(itemSize, &item))
				return B_BAD_DATA;
			int itemDepth = 0;
			if (nested)
				CheckNested(item, itemSize, levels - 1, &itemDepth, &tooDeep);
			deepest = std::max(deepest, itemDepth);
			if (field != nullptr)
				field->AddItem(item, itemSize, static_cast<uint8>(itemDepth));
		}
		if (field != nullptr)
			target->_AddField(std::move(field));
	}
	if (cursor.Left() != 0)
		return B_BAD_DATA;
	if (tooDeep)
		return kTooDeep;
	if (depth != nullptr)
		*depth = 1 + deepest;
	return B_OK;
}

}	// namespace BPrivate
