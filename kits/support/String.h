/*
 * Wraps a std::string in an interface with signed 32-bit lengths and offsets. Members that set,
 * append or edit return a reference to the string, so calls can be chained. The += and <<
 * operators lead to the Append family, and the ordering operators to Compare. Pointers from
 * String() or LockBuffer lead into the string's own storage and must not be kept across a later
 * change.
 */
#pragma once

// A byte string. It may hold any bytes, NUL included; String() is never null
// and always NUL-terminated. Appending is amortised O(1).

#include <cstdarg>
#include <string>

#include <SupportDefs.h>

class BString {
public:
	BString() = default;
	// Not explicit, so a C string is accepted wherever a BString is expected; null gives an empty
	// string.
	BString(const char* string);
	BString(const char* string, int32 maxLength);
	BString(const BString& other) = default;
	BString(BString&& other) noexcept = default;
	~BString() = default;

	BString& operator=(const BString& other) = default;
	BString& operator=(BString&& other) noexcept = default;
	BString& operator=(const char* string);
	BString& operator=(char c);

	const char* String() const { return fData.c_str(); }
	// Counts bytes, not characters, and includes any NULs. The text must stay within the range of
	// int32 for this and the offsets to hold.
	int32 Length() const { return static_cast<int32>(fData.size()); }
	bool IsEmpty() const { return fData.empty(); }
	// Returns 0 for an index outside the text, which looks the same as a stored NUL.
	char ByteAt(int32 index) const;
	// Unlike ByteAt this checks nothing: index must lie between 0 and Length(), where Length()
	// itself reads the terminating NUL.
	char operator[](int32 index) const { return fData[static_cast<size_t>(index)]; }

	BString& SetTo(const char* string);
	BString& SetTo(const char* string, int32 maxLength);
	BString& SetTo(const BString& other);
	BString& SetTo(char c, int32 count);
	// The implicit this is argument 1 to the format attribute, so format is 2 and the values start
	// at 3. The 0 in the va_list variant means that only the format string is checked.
	BString& SetToFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
	BString& SetToFormatVarArgs(const char* format, va_list args)
		__attribute__((format(printf, 2, 0)));

	BString& Append(const char* string);
	BString& Append(const char* string, int32 length);
	BString& Append(const BString& other);
	BString& Append(char c, int32 count);
	BString& AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));

	BString& operator+=(const char* string) { return Append(string); }
	BString& operator+=(const BString& other) { return Append(other); }
	BString& operator+=(char c) { return Append(c, 1); }

	BString& operator<<(const char* string) { return Append(string); }
	BString& operator<<(const BString& other) { return Append(other); }
	BString& operator<<(char c) { return Append(c, 1); }
	// The const char* overload must stay beside this one, or pointers would convert to bool and be
	// appended as "true".
	BString& operator<<(bool value) { return Append(value ? "true" : "false"); }
	BString& operator<<(int value);
	BString& operator<<(unsigned int value);
	BString& operator<<(long value);
	BString& operator<<(unsigned long value);
	BString& operator<<(long long value);
	BString& operator<<(unsigned long long value);
	BString& operator<<(float value);
	BString& operator<<(double value);

	BString& Truncate(int32 newLength);
	BString& Remove(int32 from, int32 length);
	BString& Insert(const char* string, int32 position);
	BString& ReplaceAll(const char* replace, const char* with);

	int32 FindFirst(const char* string, int32 fromOffset = 0) const;
	int32 FindFirst(char c, int32 fromOffset = 0) const;
	int32 FindLast(char c) const;
	bool StartsWith(const char* prefix) const;
	bool EndsWith(const char* suffix) const;
	// Replaces the content of into and returns into, not this string.
	BString& CopyInto(BString& into, int32 fromOffset, int32 length) const;

	// Direct writing, for conversions that know their output size: LockBuffer
	// makes room for maxLength bytes and returns the buffer; UnlockBuffer sets
	// the length (or, given -1, the length up to the first NUL).
	char* LockBuffer(int32 maxLength);
	BString& UnlockBuffer(int32 length = -1);

	// Grows the capacity without changing the contents.
	void Reserve(int32 capacity);

	int Compare(const BString& other) const;
	int Compare(const char* other) const;

	// Compares the full lengths, so bytes behind an embedded NUL count.
	bool operator==(const BString& other) const { return fData == other.fData; }
	bool operator!=(const BString& other) const { return fData != other.fData; }
	bool operator<(const BString& other) const { return Compare(other) < 0; }
	bool operator<=(const BString& other) const { return Compare(other) <= 0; }
	bool operator>(const BString& other) const { return Compare(other) > 0; }
	bool operator>=(const BString& other) const { return Compare(other) >= 0; }
	// Null equals the empty string. A text with an embedded NUL equals no C string, since the
	// argument ends at its first NUL.
	bool operator==(const char* other) const { return Compare(other) == 0; }
	bool operator!=(const char* other) const { return Compare(other) != 0; }

	// For kit code that needs a standard string.
	const std::string& StdString() const { return fData; }

private:
	std::string fData;
};

// Free functions, so that a C string can also stand on the left; a null one adds nothing.
BString operator+(const BString& a, const BString& b);
BString operator+(const BString& a, const char* b);
BString operator+(const char* a, const BString& b);
