// The type catalogue: every type code the program knows, in one table.

#include "AttributeItem.h"

#include <array>
#include <cinttypes>

#include <TypeConstants.h>

namespace {

// Splits the codes the program can only name from those it also reports a size for. A NotHandled
// row still counts as known, but IsTypeHandled is false for it and GetTypeSize gives 0, not fixed.
enum class Handling { NotHandled, Handled };
enum class Sizing { Variable, Fixed };

// One row of the catalogue. With Sizing::Fixed, size is the byte count of one value. A Variable
// row may still carry a size: B_STRING_TYPE has 1, which GetTypeSize returns with fixedSize set to
// false.
struct TypeInfo {
	uint32 code;
	const char* name;
	Handling handling;
	uint32 size;
	Sizing sizing;
};

// Row order is visible outside: KnownTypeAt hands out codes by position, and the name table in
// GetTypeString uses the same positions. ShapeOf in ValueText.cpp repeats the sizes of the fixed
// types, so a size changed here must change there too.
constexpr TypeInfo kCatalog[] = {
	{B_ANY_TYPE, "any", Handling::NotHandled, 0, Sizing::Variable},
	{B_BOOL_TYPE, "bool", Handling::Handled, 1, Sizing::Fixed},
	{B_CHAR_TYPE, "char", Handling::Handled, 1, Sizing::Fixed},
	{B_COLOR_8_BIT_TYPE, "8-bit bitmap", Handling::NotHandled, 0, Sizing::Variable},
	{B_DOUBLE_TYPE, "double", Handling::Handled, 8, Sizing::Fixed},
	{B_FLOAT_TYPE, "float", Handling::Handled, 4, Sizing::Fixed},
	{B_GRAYSCALE_8_BIT_TYPE, "grayscale bitmap", Handling::NotHandled, 0, Sizing::Variable},
	{B_INT64_TYPE, "int64", Handling::Handled, 8, Sizing::Fixed},
	{B_INT32_TYPE, "int32", Handling::Handled, 4, Sizing::Fixed},
	{B_INT16_TYPE, "int16", Handling::Handled, 2, Sizing::Fixed},
	{B_INT8_TYPE, "int8", Handling::Handled, 1, Sizing::Fixed},
	{B_MESSAGE_TYPE, "BMessage", Handling::NotHandled, 0, Sizing::Variable},
	{B_MESSENGER_TYPE, "BMessenger", Handling::NotHandled, 0, Sizing::Variable},
	{B_MIME_TYPE, "MIME", Handling::Handled, 1, Sizing::Variable},
	{B_MONOCHROME_1_BIT_TYPE, "1-bit bitmap", Handling::NotHandled, 0, Sizing::Variable},
	{B_OBJECT_TYPE, "object pointer", Handling::Handled, 4, Sizing::Fixed},
	{B_OFF_T_TYPE, "off_t", Handling::Handled, 8, Sizing::Fixed},
	{B_PATTERN_TYPE, "pattern", Handling::NotHandled, 0, Sizing::Variable},
	{B_POINTER_TYPE, "pointer", Handling::Handled, 4, Sizing::Fixed},
	{B_POINT_TYPE, "BPoint", Handling::Handled, 8, Sizing::Fixed},
	{B_RAW_TYPE, "raw data", Handling::Handled, 0, Sizing::Variable},
	{B_RECT_TYPE, "BRect", Handling::Handled, 16, Sizing::Fixed},
	{B_REF_TYPE, "entry_ref", Handling::NotHandled, 0, Sizing::Variable},
	{B_RGB_32_BIT_TYPE, "truecolor bitmap", Handling::NotHandled, 0, Sizing::Variable},
	{B_RGB_COLOR_TYPE, "rgb_color", Handling::Handled, 4, Sizing::Fixed},
	{B_SIZE_T_TYPE, "size_t", Handling::Handled, 4, Sizing::Fixed},
	{B_SSIZE_T_TYPE, "ssize_t", Handling::Handled, 4, Sizing::Fixed},
	{B_STRING_TYPE, "string", Handling::Handled, 1, Sizing::Variable},
	{B_TIME_TYPE, "time_t", Handling::Handled, 8, Sizing::Fixed},
	{B_UINT64_TYPE, "uint64", Handling::Handled, 8, Sizing::Fixed},
	{B_UINT32_TYPE, "uint32", Handling::Handled, 4, Sizing::Fixed},
	{B_UINT16_TYPE, "uint16", Handling::Handled, 2, Sizing::Fixed},
	{B_UINT8_TYPE, "uint8", Handling::Handled, 1, Sizing::Fixed},
	{B_MEDIA_PARAMETER_TYPE, "Media Kit parameter", Handling::NotHandled, 0, Sizing::Variable},
	{B_MEDIA_PARAMETER_WEB_TYPE, "Media Kit parameter web", Handling::NotHandled, 0,
		Sizing::Variable},
	{B_MEDIA_PARAMETER_GROUP_TYPE, "Media Kit parameter group", Handling::NotHandled, 0,
		Sizing::Variable},
};


constexpr size_t kCatalogSize = sizeof(kCatalog) / sizeof(kCatalog[0]);

// The catalogue by code: every row looks its type up several times, so a
// code goes straight to its slot. The slot of a code is the top bits of
// the code times a multiplier chosen, at compile time, so that no two
// codes of the catalogue share a slot.
constexpr int kSlotBits = 8;
// 256 slots for a few dozen codes: a table this sparse makes a multiplier without collisions easy
// to find.
constexpr size_t kSlots = size_t(1) << kSlotBits;
constexpr uint8 kNoSlot = 0xFF;
static_assert(kCatalogSize < kNoSlot, "each entry has an index below kNoSlot");

// The product wraps at 32 bits and the shift by 24 keeps its top byte, so the result is 0 to 255.
// With multiplier 0x9E3779B1, code 1 lands in slot 0x9E, and code 2 gives 0x3C6EF362 and slot
// 0x3C.
constexpr size_t
SlotOf(uint32 code, uint32 multiplier)
{
	return static_cast<uint32>(code * multiplier) >> (32 - kSlotBits);
}


// Tries a multiplier on the whole catalogue, marking each slot as it is taken, and gives up at the
// first one taken twice.
constexpr bool
NoTwoShare(uint32 multiplier)
{
	bool used[kSlots] = {};
	for (size_t i = 0; i < kCatalogSize; i++) {
		size_t slot = SlotOf(kCatalog[i].code, multiplier);
		if (used[slot])
			return false;
		used[slot] = true;
	}
	return true;
}


// Steps by 2 to stay odd: an odd factor maps different codes to different 32-bit products, so only
// their top bytes can clash. A code listed twice would clash under every multiplier, and the
// search could not succeed.
constexpr uint32 kMultiplier = [] {
	uint32 multiplier = 0x9E3779B1;	// the golden ratio's, then other odd ones
	while (!NoTwoShare(multiplier))
		multiplier += 2;
	return multiplier;
}();

// Maps a slot back to its row. Slots are filled with kNoSlot first, because a zero would point at
// row 0.
constexpr std::array<uint8, kSlots> kSlotIndex = [] {
	std::array<uint8, kSlots> index{};
	for (uint8& slot : index)
		slot = kNoSlot;
	for (size_t i = 0; i < kCatalogSize; i++)
		index[SlotOf(kCatalog[i].code, kMultiplier)] = static_cast<uint8>(i);
	return index;
}();

static_assert([] {
	for (size_t i = 0; i < kCatalogSize; i++) {
		for (size_t j = i + 1; j < kCatalogSize; j++) {
			if (kCatalog[i].code == kCatalog[j].code)
				return false;
		}
	}
	return true;
}(), "each type code is in the catalogue once");


// A code outside the catalogue also hashes to some slot, perhaps an occupied one, so the row's own
// code is compared before it counts as found. Returns null for an unknown code.
const TypeInfo*
FindType(uint32 type)
{
	uint8 index = kSlotIndex[SlotOf(type, kMultiplier)];
	// kNoSlot is tested first, since 255 as an index would read past the catalogue.
	return index != kNoSlot && kCatalog[index].code == type ? &kCatalog[index] : nullptr;
}

}	// namespace


BString
AttributeItem::GetTypeString(uint32 type, TypeView style)
{
	switch (style) {
		case TypeViewHex:
		{
			BString text;
			// Padded to eight digits: type 1 gives "00000001".
			text.SetToFormat("%08" PRIX32, type);
			return text;
		}
		case TypeViewString:
			return GetTypeAsString(type);
		default:
		{
			// Every row takes one: the names are made once.
			static const std::array<BString, kCatalogSize> names = [] {
				std::array<BString, kCatalogSize> made;
				for (size_t i = 0; i < kCatalogSize; i++)
					made[i] = kCatalog[i].name;
				return made;
			}();
			const TypeInfo* info = FindType(type);
			// The row's distance from the start of the catalogue is also its index in names. A
			// code without a row is shown by its four characters.
			return info != nullptr ? names[static_cast<size_t>(info - kCatalog)]
				: GetTypeAsString(type);
		}
	}
}


// Takes the highest byte first by shifting, so the result does not depend on the host's byte
// order: 0x41424344 gives "ABCD".
BString
AttributeItem::GetTypeAsString(uint32 type)
{
	const char bytes[4] = {
		static_cast<char>(type >> 24), static_cast<char>(type >> 16),
		static_cast<char>(type >> 8), static_cast<char>(type)
	};
	// Ends at the first zero byte; no other byte is touched.
	return BString(bytes, 4);
}


bool
AttributeItem::IsTypeKnown(uint32 type)
{
	return FindType(type) != nullptr;
}


bool
AttributeItem::IsTypeHandled(uint32 type)
{
	const TypeInfo* info = FindType(type);
	return info != nullptr && info->handling == Handling::Handled;
}


// Gives B_RECT_TYPE as 16 and fixed, B_STRING_TYPE as 1 and not fixed. Unknown, unhandled and raw
// types give 0 and not fixed, so check for 0 before dividing by the result. fixedSize may be null.
uint32
AttributeItem::GetTypeSize(uint32 type, bool* fixedSize)
{
	const TypeInfo* info = FindType(type);
	bool fixed = false;
	uint32 size = 0;
	if (info != nullptr && info->handling == Handling::Handled && type != B_RAW_TYPE) {
		fixed = info->sizing == Sizing::Fixed;
		size = info->size;
	}
	if (fixedSize != nullptr)
		*fixedSize = fixed;
	return size;
}


int32
AttributeItem::CountKnownTypes()
{
	return static_cast<int32>(kCatalogSize);
}


// Valid indexes run from 0 to CountKnownTypes() - 1; any other gives 0.
uint32
AttributeItem::KnownTypeAt(int32 index)
{
	if (index < 0 || static_cast<size_t>(index) >= kCatalogSize)
		return 0;
	return kCatalog[index].code;
}
