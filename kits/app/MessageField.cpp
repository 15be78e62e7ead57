/*
 * Stores the items of one field back to back in a single byte vector. Fixed-size items are found
 * by multiplying, the others through offsets, which holds where each one starts; a B_MESSAGE_TYPE
 * field also keeps one depth per item, in the same order. Indexes are not checked here: BMessage
 * does that before it calls in.
 */
#include "MessageField.h"

#include <algorithm>
#include <cstring>
#include <functional>

BMessage::Field::Field(std::string_view name, type_code type, bool fixedSize,
	size_t itemSize)
	:
	name(name),
	type(type),
	fixedSize(fixedSize),
	itemSize(fixedSize ? itemSize : 0)
{
}


int32
BMessage::Field::CountItems() const
{
	// The test for zero avoids a division by zero. 12 bytes of 4-byte items give 3.
	if (fixedSize)
		return itemSize == 0 ? 0 : static_cast<int32>(data.size() / itemSize);
	return static_cast<int32>(offsets.size());
}


const uint8*
BMessage::Field::ItemAt(int32 index, size_t* size) const
{
	size_t start;
	size_t end;
	if (fixedSize) {
		start = static_cast<size_t>(index) * itemSize;
		end = start + itemSize;
	} else {
		// An item ends where the next one starts, the last at the end of data: offsets 0, 3, 3
		// over 8 bytes give sizes 3, 0 and 5.
		size_t i = static_cast<size_t>(index);
		start = offsets[i];
		end = i + 1 < offsets.size() ? offsets[i + 1] : data.size();
	}
	*size = end - start;
	// An empty item still gets a valid pointer.
	static const uint8 kNothing = 0;
	return end == start ? &kNothing : data.data() + start;
}


uint8
BMessage::Field::MaxDepth() const
{
	if (depths.empty())
		return 0;
	return *std::max_element(depths.begin(), depths.end());
}


uint8*
BMessage::Field::AddItem(size_t size, uint8 depth)
{
	// Out of memory leaves the field as it was.
	size_t start = data.size();
	data.resize(start + size);
	bool offsetAdded = false;
	try {
		if (!fixedSize) {
			offsets.push_back(start);
			offsetAdded = true;
		}
		if (type == B_MESSAGE_TYPE)
			depths.push_back(depth);
	} catch (...) {
		if (offsetAdded)
			offsets.pop_back();
		data.resize(start);
		throw;
	}
	return data.data() + start;
}


void
BMessage::Field::AddItem(const void* bytes, size_t size, uint8 depth)
{
	// bytes may be null here, which memcpy must not be given.
	if (size == 0) {
		AddItem(size, depth);
		return;
	}
	// The bytes may be an item of this very field, which growing would move.
	const uint8* source = static_cast<const uint8*>(bytes);
	// std::less orders pointers into different arrays too, which a plain comparison does not
	// promise.
	std::less<const uint8*> before;
	if (!data.empty() && !before(source, data.data())
		&& before(source, data.data() + data.size())) {
		std::vector<uint8> copy(source, source + size);
		memcpy(AddItem(size, depth), copy.data(), size);
		return;
	}
	memcpy(AddItem(size, depth), source, size);
}


void
BMessage::Field::ReplaceItem(int32 index, const void* bytes, size_t size, uint8 depth)
{
	size_t i = static_cast<size_t>(index);
	if (type == B_MESSAGE_TYPE)
		depths[i] = depth;
	size_t oldSize;
	const uint8* old = ItemAt(index, &oldSize);
	size_t start = fixedSize ? i * itemSize : offsets[i];
	if (oldSize == size) {
		if (size > 0 && old != bytes)
			memmove(data.data() + start, bytes, size);
		return;
	}

	// Only a variable-size field gets here. The new bytes may lie inside
	// this field, so copy them out before the buffer moves.
	std::vector<uint8> copy(static_cast<const uint8*>(bytes),
		static_cast<const uint8*>(bytes) + size);
	auto position = data.begin() + static_cast<ptrdiff_t>(start);
	position = data.erase(position, position + static_cast<ptrdiff_t>(oldSize));
	data.insert(position, copy.begin(), copy.end());
	// Later items move by the difference: with offsets 0, 3, 8, growing item 0 from 3 to 5 bytes
	// gives 0, 5, 10.
	for (size_t j = i + 1; j < offsets.size(); j++)
		offsets[j] = offsets[j] - oldSize + size;
}


void
BMessage::Field::RemoveItem(int32 index)
{
	size_t i = static_cast<size_t>(index);
	size_t size;
	ItemAt(index, &size);
	size_t start = fixedSize ? i * itemSize : offsets[i];
	auto position = data.begin() + static_cast<ptrdiff_t>(start);
	data.erase(position, position + static_cast<ptrdiff_t>(size));
	if (!fixedSize) {
		offsets.erase(offsets.begin() + static_cast<ptrdiff_t>(i));
		// Entry i now belongs to the item that followed. Removing the 5-byte item 1 from offsets
		// 0, 3, 8 leaves 0, 3.
		for (size_t j = i; j < offsets.size(); j++)
			offsets[j] -= size;
	}
	if (type == B_MESSAGE_TYPE)
		depths.erase(depths.begin() + static_cast<ptrdiff_t>(i));
}
