/*
 * Converts between C++ values and the bytes a message stores for its items. Adding and replacing
 * turn a value into bytes and pass them with a type code to _AddItem or _ReplaceItem. Finding goes
 * the other way: _FindItem gives a pointer and a size, and the size or ending is checked before
 * anything is decoded. Numbers, bools and pointers go through ValueCodec, while strings,
 * references and nested messages vary in length. Both directions of a family share one type code
 * and one layout, so they have to change together.
 */
#include <Message.h>

#include <cstring>
#include <new>

#include "MessageField.h"
#include "MessageFormat.h"

using namespace BPrivate;
using namespace BPrivate::MessageFormat;

// The typed families: each a thin shell over the item calls, generated
// where the types differ only in name and type code.

namespace {

// An entry_ref item: device and directory, 8 bytes each, then the name and
// its NUL; a reference without a name ends after the directory.
constexpr size_t kRefHeaderSize = 16;

// Sizes the buffer in full before writing, so the writes below stay within it. A null name and an
// empty one remain distinct: null gives 16 bytes, an empty name 17, and "a.txt" 16 + 6 = 22. When
// the buffer cannot be allocated, the caller gets B_NO_MEMORY instead of an exception.
status_t
EncodeRef(const entry_ref* ref, std::vector<uint8>* bytes)
{
	if (ref == nullptr)
		return B_BAD_VALUE;
	size_t nameSize = ref->name != nullptr ? strlen(ref->name) + 1 : 0;
	try {
		bytes->assign(kRefHeaderSize + nameSize, 0);
	} catch (const std::bad_alloc&) {
		return B_NO_MEMORY;
	}
	// Both numbers take 8 bytes whatever the width of dev_t and ino_t here; FindRef reads them
	// back at the same offsets, 0 and 8.
	WriteLittle<uint64>(bytes->data(), static_cast<uint64>(ref->device));
	WriteLittle<uint64>(bytes->data() + 8, static_cast<uint64>(ref->directory));
	if (nameSize > 0)
		memcpy(bytes->data() + kRefHeaderSize, ref->name, nameSize);
	return B_OK;
}

}	// namespace


// The NUL is stored as part of the item, so "ok" takes 3 bytes and an empty string 1. FindString
// depends on it, because it hands out the stored bytes as a C string.
status_t
BMessage::AddString(const char* name, const char* string)
{
	if (string == nullptr)
		return B_BAD_VALUE;
	return _AddItem(name, B_STRING_TYPE, string, strlen(string) + 1, false, 0);
}


// The length is taken with strlen further down, so a BString holding a NUL inside is stored only
// up to that NUL.
status_t
BMessage::AddString(const char* name, const BString& string)
{
	return AddString(name, string.String());
}


// The C++ type selects the codec and with it the stored size, so each pair of type and type code
// must match the one given to FIND_VALUE and REPLACE_VALUE. Otherwise a find would look for
// another type code or expect another size.
#define ADD_VALUE(Name, Type, TypeCode) \
	status_t \
	BMessage::Add##Name(const char* name, Type value) \
	{ \
		return _AddValue(name, TypeCode, value); \
	}

ADD_VALUE(Int8, int8, B_INT8_TYPE)
ADD_VALUE(UInt8, uint8, B_UINT8_TYPE)
ADD_VALUE(Int16, int16, B_INT16_TYPE)
ADD_VALUE(UInt16, uint16, B_UINT16_TYPE)
ADD_VALUE(Int32, int32, B_INT32_TYPE)
ADD_VALUE(UInt32, uint32, B_UINT32_TYPE)
ADD_VALUE(Int64, int64, B_INT64_TYPE)
ADD_VALUE(UInt64, uint64, B_UINT64_TYPE)
ADD_VALUE(Bool, bool, B_BOOL_TYPE)
ADD_VALUE(Float, float, B_FLOAT_TYPE)
ADD_VALUE(Double, double, B_DOUBLE_TYPE)

#undef ADD_VALUE


status_t
BMessage::AddPointer(const char* name, const void* pointer)
{
	// Widened to 64 bits so that the stored form does not depend on the pointer size of the
	// process. Null is accepted and stored as a value like others.
	return _AddValue(name, B_POINTER_TYPE,
		static_cast<uint64>(reinterpret_cast<uintptr_t>(pointer)));
}


status_t
BMessage::AddRef(const char* name, const entry_ref* ref)
{
	std::vector<uint8> bytes;
	status_t status = EncodeRef(ref, &bytes);
	if (status != B_OK)
		return status;
	return _AddItem(name, B_REF_TYPE, bytes.data(), bytes.size(), false, 0);
}


// Flattens the nested message into a separate buffer before this one is touched. The item is
// therefore a snapshot that later changes to the original do not reach, and a message added to
// itself is read before it is changed.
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
	// The depth travels with the bytes; the other families pass 0, since their items hold no
	// nested levels.
	return _AddItem(name, B_MESSAGE_TYPE, bytes.data(), bytes.size(), false, depth);
}


// The first item of a name, for each family that takes an index.
#define FIND_FIRST(Name, Type) \
	status_t \
	BMessage::Find##Name(const char* name, Type value) const \
	{ \
		return Find##Name(name, 0, value); \
	}

FIND_FIRST(String, const char**)
FIND_FIRST(String, BString*)
FIND_FIRST(Pointer, void**)
FIND_FIRST(Ref, entry_ref*)
FIND_FIRST(Message, BMessage*)

#undef FIND_FIRST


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


// Lets the const char* form do the lookup and the NUL check, then copies the text. On failure the
// caller's BString is left as it was.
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


// Generates two overloads per type, one for the first item and one for a given index. Both leave
// the null check, the size check and the decoding to _FindValue.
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
BMessage::FindPointer(const char* name, int32 index, void** pointer) const
{
	if (pointer == nullptr)
		return B_BAD_VALUE;
	// Read as the same 64-bit type that AddPointer stored, then narrowed back to the width of a
	// pointer.
	uint64 value;
	status_t status = _FindValue(name, B_POINTER_TYPE, index, &value);
	if (status == B_OK)
		*pointer = reinterpret_cast<void*>(static_cast<uintptr_t>(value));
	return status;
}


// Decodes what EncodeRef wrote, but accepts no layout on trust, since raw data can carry this type
// code too.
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
	// Under 16 bytes the two numbers are incomplete. Exactly 16 means no name; from 17 on, the
	// last byte must be NUL, or set_name would read past the item.
	if (length < kRefHeaderSize
		|| (length > kRefHeaderSize && bytes[length - 1] != '\0')) {
		return B_BAD_DATA;
	}
	const char* refName = length > kRefHeaderSize
		? reinterpret_cast<const char*>(bytes + kRefHeaderSize) : nullptr;
	// The name comes first because setting it can fail; device and directory are then still
	// unchanged.
	status = ref->set_name(refName);
	if (status != B_OK)
		return status;
	ref->device = static_cast<dev_t>(ReadLittle<uint64>(bytes));
	ref->directory = static_cast<ino_t>(ReadLittle<uint64>(bytes + 8));
	return B_OK;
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


// The new string may be longer or shorter than the old one, so its own size, NUL included, goes
// along with it.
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


// These forms replace the item at index 0 and leave the encoding to _ReplaceValue.
#define REPLACE_VALUE(Name, Type, TypeCode) \
	status_t \
	BMessage::Replace##Name(const char* name, Type value) \
	{ \
		return _ReplaceValue(name, TypeCode, 0, value); \
	}

REPLACE_VALUE(Int8, int8, B_INT8_TYPE)
REPLACE_VALUE(Int16, int16, B_INT16_TYPE)
REPLACE_VALUE(Int32, int32, B_INT32_TYPE)
REPLACE_VALUE(Int64, int64, B_INT64_TYPE)
REPLACE_VALUE(Bool, bool, B_BOOL_TYPE)
REPLACE_VALUE(Float, float, B_FLOAT_TYPE)
REPLACE_VALUE(Double, double, B_DOUBLE_TYPE)

#undef REPLACE_VALUE


status_t
BMessage::ReplaceInt32(const char* name, int32 index, int32 value)
{
	return _ReplaceValue(name, B_INT32_TYPE, index, value);
}


status_t
BMessage::ReplacePointer(const char* name, const void* pointer)
{
	return _ReplaceValue(name, B_POINTER_TYPE, 0,
		static_cast<uint64>(reinterpret_cast<uintptr_t>(pointer)));
}


// Encodes before replacing, so a null reference or a failed allocation returns with the stored
// item untouched.
status_t
BMessage::ReplaceRef(const char* name, const entry_ref* ref)
{
	std::vector<uint8> bytes;
	status_t status = EncodeRef(ref, &bytes);
	if (status != B_OK)
		return status;
	return _ReplaceItem(name, B_REF_TYPE, 0, bytes.data(), bytes.size(), 0);
}


status_t
BMessage::ReplaceMessage(const char* name, const BMessage* message)
{
	if (message == nullptr)
		return B_BAD_VALUE;
	// As in AddMessage, flattening is finished before the stored item is touched, so a failure
	// there leaves this message as it was.
	std::vector<uint8> bytes;
	int depth;
	status_t status = _FlattenNested(message, &bytes, &depth);
	if (status != B_OK)
		return status;
	return _ReplaceItem(name, B_MESSAGE_TYPE, 0, bytes.data(), bytes.size(), depth);
}


// Any failed find gives the default, including an item of the wrong size. Callers who must tell a
// missing value from a malformed one need FindInt32.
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


// The result is either the pointer FindString found, not a copy, or defaultValue itself, which may
// be null.
const char*
BMessage::GetString(const char* name, const char* defaultValue) const
{
	const char* value;
	return FindString(name, &value) == B_OK ? value : defaultValue;
}


// Encodes into a stack buffer whose size is fixed by the codec for T. The true marks the items as
// fixed-size, unlike strings, references and messages. These templates are defined in a source
// file, so they are instantiated just for the types used here.
template <typename T>
status_t
BMessage::_AddValue(const char* name, type_code type, const T& value)
{
	uint8 bytes[ValueCodec<T>::kSize];
	ValueCodec<T>::Encode(value, bytes);
	return _AddItem(name, type, bytes, sizeof(bytes), true, 0);
}


// Writes to *value only after the lookup and the size check have passed, so on failure the
// caller's variable keeps its old contents.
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


// Uses the same codec as _AddValue, so a replaced value has the same size and layout as an added
// one and _FindValue can read it.
template <typename T>
status_t
BMessage::_ReplaceValue(const char* name, type_code type, int32 index, const T& value)
{
	uint8 bytes[ValueCodec<T>::kSize];
	ValueCodec<T>::Encode(value, bytes);
	return _ReplaceItem(name, type, index, bytes, sizeof(bytes), 0);
}
