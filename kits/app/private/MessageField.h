#pragma once

// One named field of a BMessage. The items' bytes lie back to back in one
// buffer, so adding is amortised O(1), finding an item by index is O(1) and
// flattening copies whole runs. Callers check names, types, sizes and
// indexes; the field only stores.

#include <string>
#include <string_view>
#include <vector>

#include <Message.h>

struct BMessage::Field {
	Field(std::string_view name, type_code type, bool fixedSize, size_t itemSize);

	int32 CountItems() const;
	const uint8* ItemAt(int32 index, size_t* size) const;
	size_t DataSize() const { return data.size(); }
	// Deepest nesting among the items of a B_MESSAGE_TYPE field, else 0.
	uint8 MaxDepth() const;

	// Appends an item of size bytes and returns its bytes for the caller
	// to fill. depth is the nesting of a message item, else 0.
	uint8* AddItem(size_t size, uint8 depth);
	void AddItem(const void* bytes, size_t size, uint8 depth);
	void ReplaceItem(int32 index, const void* bytes, size_t size, uint8 depth);
	void RemoveItem(int32 index);

	std::string name;
	type_code type = 0;
	bool fixedSize = true;
	size_t itemSize = 0;			// of every item, when fixedSize
	std::vector<uint8> data;
	std::vector<size_t> offsets;	// where each item starts, unless fixedSize
	std::vector<uint8> depths;		// of each item of a B_MESSAGE_TYPE field
};
