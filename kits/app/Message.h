#pragma once

// A message: a 32-bit code and named fields, each of one type code holding
// one or more indexed items. Lookups follow the platform's rules: a missing
// field gives B_NAME_NOT_FOUND, a field under another type B_BAD_TYPE, an
// index past the items B_BAD_INDEX; adding to an existing name with another
// type fails with B_BAD_TYPE.
//
// Flatten and Unflatten use the byte format of docs/message-format.md.
// Unflatten treats its input as hostile.
//
// Limits that keep every message flattenable: names are C strings of at
// most 255 bytes (longer: B_NAME_TOO_LONG); items of a fixed-size field
// have at least one byte; an item and a whole flattened message hold at
// most INT32_MAX bytes; messages nest at most 32 levels, the outermost
// included (AddMessage of a message that is too deep: B_BAD_VALUE).
// Items under B_MESSAGE_TYPE are bytes like any other: AddData and
// Unflatten keep them as given, and only FindMessage reads them as a
// message (B_NOT_A_MESSAGE or B_BAD_DATA when they are none). Bytes that
// are a message count towards the bound: one too deep is refused, never
// cut. Any type code may name a field, B_ANY_TYPE included; a lookup
// under B_ANY_TYPE matches a field of any type.
//
// A typed lookup of an item that does not fit its type (another size, a
// string without its NUL) gives B_BAD_DATA. FindData and FindString hand
// out pointers into the message, valid until it next changes; item bytes
// are not aligned. A message passed by pointer
// (AddMessage, FindMessage ...) stays the caller's.
//
// Not thread-safe: a message belongs to one thread at a time.

#include <memory>
#include <string_view>
#include <vector>

#include <EntryRef.h>
#include <String.h>
#include <SupportDefs.h>
#include <TypeConstants.h>

namespace BPrivate {
class MessageReader;
class MessageWriter;
}

class BMessage {
public:
	BMessage();
	explicit BMessage(uint32 what);
	BMessage(const BMessage& other);
	BMessage(BMessage&& other) noexcept;
	~BMessage();

	BMessage& operator=(const BMessage& other);
	BMessage& operator=(BMessage&& other) noexcept;

	// Fields, by position (typeRequested B_ANY_TYPE counts every field).
	status_t GetInfo(type_code typeRequested, int32 index, char** nameFound,
		type_code* typeFound, int32* countFound = nullptr) const;
	status_t GetInfo(const char* name, type_code* typeFound,
		int32* countFound = nullptr) const;
	status_t GetInfo(const char* name, type_code* typeFound, bool* fixedSize) const;
	int32 CountNames(type_code type) const;
	bool IsEmpty() const;
	status_t MakeEmpty();
	bool HasData(const char* name, type_code type, int32 index = 0) const;

	status_t RemoveName(const char* name);
	status_t RemoveData(const char* name, int32 index = 0);

	// Raw items. A fixed-size field holds items of one size.
	status_t AddData(const char* name, type_code type, const void* data,
		ssize_t numBytes, bool isFixedSize = true, int32 count = 1);
	status_t FindData(const char* name, type_code type, int32 index,
		const void** data, ssize_t* numBytes) const;
	status_t FindData(const char* name, type_code type, const void** data,
		ssize_t* numBytes) const;
	status_t ReplaceData(const char* name, type_code type, int32 index,
		const void* data, ssize_t numBytes);
	status_t ReplaceData(const char* name, type_code type, const void* data,
		ssize_t numBytes);

	status_t AddString(const char* name, const char* string);
	status_t AddString(const char* name, const BString& string);
	status_t AddInt8(const char* name, int8 value);
	status_t AddUInt8(const char* name, uint8 value);
	status_t AddInt16(const char* name, int16 value);
	status_t AddUInt16(const char* name, uint16 value);
	status_t AddInt32(const char* name, int32 value);
	status_t AddUInt32(const char* name, uint32 value);
	status_t AddInt64(const char* name, int64 value);
	status_t AddUInt64(const char* name, uint64 value);
	status_t AddBool(const char* name, bool value);
	status_t AddFloat(const char* name, float value);
	status_t AddDouble(const char* name, double value);
	status_t AddPointer(const char* name, const void* pointer);
	status_t AddRef(const char* name, const entry_ref* ref);
	status_t AddMessage(const char* name, const BMessage* message);

	status_t FindString(const char* name, const char** string) const;
	status_t FindString(const char* name, int32 index, const char** string) const;
	status_t FindString(const char* name, BString* string) const;
	status_t FindString(const char* name, int32 index, BString* string) const;
	status_t FindInt8(const char* name, int8* value) const;
	status_t FindInt8(const char* name, int32 index, int8* value) const;
	status_t FindUInt8(const char* name, uint8* value) const;
	status_t FindUInt8(const char* name, int32 index, uint8* value) const;
	status_t FindInt16(const char* name, int16* value) const;
	status_t FindInt16(const char* name, int32 index, int16* value) const;
	status_t FindUInt16(const char* name, uint16* value) const;
	status_t FindUInt16(const char* name, int32 index, uint16* value) const;
	status_t FindInt32(const char* name, int32* value) const;
	status_t FindInt32(const char* name, int32 index, int32* value) const;
	status_t FindUInt32(const char* name, uint32* value) const;
	status_t FindUInt32(const char* name, int32 index, uint32* value) const;
	status_t FindInt64(const char* name, int64* value) const;
	status_t FindInt64(const char* name, int32 index, int64* value) const;
	status_t FindUInt64(const char* name, uint64* value) const;
	status_t FindUInt64(const char* name, int32 index, uint64* value) const;
	status_t FindBool(const char* name, bool* value) const;
	status_t FindBool(const char* name, int32 index, bool* value) const;
	status_t FindFloat(const char* name, float* value) const;
	status_t FindFloat(const char* name, int32 index, float* value) const;
	status_t FindDouble(const char* name, double* value) const;
	status_t FindDouble(const char* name, int32 index, double* value) const;
	status_t FindPointer(const char* name, void** pointer) const;
	status_t FindPointer(const char* name, int32 index, void** pointer) const;
	status_t FindRef(const char* name, entry_ref* ref) const;
	status_t FindRef(const char* name, int32 index, entry_ref* ref) const;
	status_t FindMessage(const char* name, BMessage* message) const;
	status_t FindMessage(const char* name, int32 index, BMessage* message) const;

	status_t ReplaceString(const char* name, const char* string);
	status_t ReplaceString(const char* name, int32 index, const char* string);
	status_t ReplaceString(const char* name, const BString& string);
	status_t ReplaceInt8(const char* name, int8 value);
	status_t ReplaceInt16(const char* name, int16 value);
	status_t ReplaceInt32(const char* name, int32 value);
	status_t ReplaceInt32(const char* name, int32 index, int32 value);
	status_t ReplaceInt64(const char* name, int64 value);
	status_t ReplaceBool(const char* name, bool value);
	status_t ReplaceFloat(const char* name, float value);
	status_t ReplaceDouble(const char* name, double value);
	status_t ReplacePointer(const char* name, const void* pointer);
	status_t ReplaceRef(const char* name, const entry_ref* ref);
	status_t ReplaceMessage(const char* name, const BMessage* message);

	// Value-or-default lookups, for code that has a fallback.
	int32 GetInt32(const char* name, int32 defaultValue) const;
	bool GetBool(const char* name, bool defaultValue) const;
	const char* GetString(const char* name, const char* defaultValue) const;

	ssize_t FlattenedSize() const;
	// Writes FlattenedSize() bytes; B_BUFFER_OVERFLOW when size is smaller.
	status_t Flatten(char* buffer, ssize_t size) const;
	// Replaces the vector's contents.
	status_t Flatten(std::vector<uint8>* bytes) const;
	// On any failure the message is left empty (what 0, no fields):
	// B_NOT_A_MESSAGE when the bytes do not start as a message, B_BAD_DATA
	// when they are not one exactly. buffer may lie inside this message.
	status_t Unflatten(const char* buffer, ssize_t size);

	// Filled in by the loopers when the message is delivered.
	bool WasDropped() const { return fDropped; }
	void SetDropped(bool dropped) { fDropped = dropped; }

	uint32 what = 0;

private:
	friend class BPrivate::MessageReader;
	friend class BPrivate::MessageWriter;

	struct Field;
	struct NameIndex;

	Field* _FindField(const char* name);
	const Field* _FindField(const char* name) const;
	Field* _FindField(std::string_view name) const;
	Field* _AddField(std::unique_ptr<Field> field);
	void _RemoveField(size_t position);
	// depth is the levels a message item holds, or kCheckNested to have
	// B_MESSAGE_TYPE bytes read and checked first.
	static constexpr int kCheckNested = -1;
	status_t _AddItem(const char* name, type_code type, const void* data,
		size_t numBytes, bool isFixedSize, int depth, int32 count = 1);
	status_t _ReplaceItem(const char* name, type_code type, int32 index,
		const void* data, size_t numBytes, int depth);
	// The levels bytes under type hold (0 for bytes that are no message);
	// B_BAD_VALUE for a message nested beyond the bound.
	static status_t _NestedDepth(type_code type, const void* data, size_t numBytes,
		int* depth);
	static status_t _FlattenNested(const BMessage* message,
		std::vector<uint8>* bytes, int* depth);
	// Levels of messages this one holds, itself included.
	int _Depth() const;
	template <typename T> status_t _AddValue(const char* name, type_code type,
		const T& value);
	status_t _FindItem(const char* name, type_code type, int32 index,
		const void** data, ssize_t* numBytes) const;
	template <typename T> status_t _FindValue(const char* name, type_code type,
		int32 index, T* value) const;
	template <typename T> status_t _ReplaceValue(const char* name, type_code type,
		int32 index, const T& value);

	std::vector<std::unique_ptr<Field>> fFields;
	// Built once a message has many fields, so lookups stay O(1).
	std::unique_ptr<NameIndex> fIndex;
	bool fDropped = false;
};
