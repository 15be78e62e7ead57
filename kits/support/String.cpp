/*
 * Implements the byte string's larger members on top of one std::string. Formatted text and
 * numbers all pass through AppendVarArgs, which measures the output before it makes room for it.
 * Null strings mostly count as empty, and edits at positions outside the text leave it as it is.
 * Searches return a byte offset or B_ERROR, so test the result before using it as a position.
 */
#include <String.h>

#include <cstdio>
#include <cstring>

namespace {

// Counts the bytes before the first NUL, but at most maxLength, so string needs no terminator
// within that range. "abcdef" with 3 gives 3; "ab" with 5 gives 2.
size_t
BoundedLength(const char* string, int32 maxLength)
{
	if (string == nullptr || maxLength <= 0)
		return 0;
	const void* end = memchr(string, '\0', static_cast<size_t>(maxLength));
	return end != nullptr ? static_cast<size_t>(static_cast<const char*>(end) - string)
		: static_cast<size_t>(maxLength);
}

void
AppendVarArgs(std::string& data, const char* format, va_list args)
{
	// Formatting uses up a va_list, so the first pass gets a copy and args is left for the second.
	va_list copy;
	va_copy(copy, args);
	char small[256];
	int needed = vsnprintf(small, sizeof(small), format, copy);
	va_end(copy);
	if (needed < 0)
		return;
	// The result needs a byte for its NUL as well: 255 characters still fit in small, 256 take the
	// second pass.
	if (static_cast<size_t>(needed) < sizeof(small)) {
		data.append(small, static_cast<size_t>(needed));
		return;
	}
	size_t oldSize = data.size();
	// The extra byte is for the NUL that vsnprintf writes; the last resize cuts it off again.
	data.resize(oldSize + static_cast<size_t>(needed) + 1);
	vsnprintf(&data[oldSize], static_cast<size_t>(needed) + 1, format, args);
	data.resize(oldSize + static_cast<size_t>(needed));
}

}	// namespace


BString::BString(const char* string)
{
	SetTo(string);
}


BString::BString(const char* string, int32 maxLength)
{
	SetTo(string, maxLength);
}


BString&
BString::operator=(const char* string)
{
	return SetTo(string);
}


BString&
BString::operator=(char c)
{
	return SetTo(c, 1);
}


char
BString::ByteAt(int32 index) const
{
	if (index < 0 || index >= Length())
		return 0;
	return fData[static_cast<size_t>(index)];
}


BString&
BString::SetTo(const char* string)
{
	if (string == nullptr)
		fData.clear();
	else
		fData.assign(string);
	return *this;
}


BString&
BString::SetTo(const char* string, int32 maxLength)
{
	size_t length = BoundedLength(string, maxLength);
	if (length == 0)
		fData.clear();
	else
		fData.assign(string, length);
	return *this;
}


BString&
BString::SetTo(const BString& other)
{
	fData = other.fData;
	return *this;
}


BString&
BString::SetTo(char c, int32 count)
{
	fData.assign(count > 0 ? static_cast<size_t>(count) : 0, c);
	return *this;
}


BString&
BString::SetToFormat(const char* format, ...)
{
	va_list args;
	va_start(args, format);
	SetToFormatVarArgs(format, args);
	va_end(args);
	return *this;
}


BString&
BString::SetToFormatVarArgs(const char* format, va_list args)
{
	// The old text goes before formatting starts, so no argument may point into this string.
	fData.clear();
	AppendVarArgs(fData, format, args);
	return *this;
}


BString&
BString::Append(const char* string)
{
	if (string != nullptr)
		fData.append(string);
	return *this;
}


BString&
BString::Append(const char* string, int32 length)
{
	// The length is an upper limit: copying also ends at the first NUL. To append bytes that
	// include NULs, use the BString overload.
	fData.append(string, BoundedLength(string, length));
	return *this;
}


BString&
BString::Append(const BString& other)
{
	fData.append(other.fData);
	return *this;
}


BString&
BString::Append(char c, int32 count)
{
	if (count > 0)
		fData.append(static_cast<size_t>(count), c);
	return *this;
}


BString&
BString::AppendFormat(const char* format, ...)
{
	va_list args;
	va_start(args, format);
	AppendVarArgs(fData, format, args);
	va_end(args);
	return *this;
}


BString&
BString::operator<<(int value)
{
	return AppendFormat("%d", value);
}


BString&
BString::operator<<(unsigned int value)
{
	return AppendFormat("%u", value);
}


BString&
BString::operator<<(long value)
{
	return AppendFormat("%ld", value);
}


BString&
BString::operator<<(unsigned long value)
{
	return AppendFormat("%lu", value);
}


BString&
BString::operator<<(long long value)
{
	return AppendFormat("%lld", value);
}


BString&
BString::operator<<(unsigned long long value)
{
	return AppendFormat("%llu", value);
}


BString&
BString::operator<<(float value)
{
	// Two decimals in either floating-point overload: 1.5 is appended as "1.50".
	return AppendFormat("%.2f", static_cast<double>(value));
}


BString&
BString::operator<<(double value)
{
	return AppendFormat("%.2f", value);
}


BString&
BString::Truncate(int32 newLength)
{
	if (newLength < 0)
		newLength = 0;
	// A length beyond the current one is ignored; the text is never padded.
	if (static_cast<size_t>(newLength) < fData.size())
		fData.resize(static_cast<size_t>(newLength));
	return *this;
}


BString&
BString::Remove(int32 from, int32 length)
{
	if (from < 0 || length <= 0 || from >= Length())
		return *this;
	// erase stops at the end of the text, so removing 10 bytes from offset 3 of "abcde" leaves
	// "abc".
	fData.erase(static_cast<size_t>(from), static_cast<size_t>(length));
	return *this;
}


BString&
BString::Insert(const char* string, int32 position)
{
	// A position equal to Length() is valid and appends.
	if (string == nullptr || position < 0 || position > Length())
		return *this;
	fData.insert(static_cast<size_t>(position), string);
	return *this;
}


BString&
BString::ReplaceAll(const char* replace, const char* with)
{
	// An empty target would match at every offset without moving start forward, and the loop would
	// never end.
	if (replace == nullptr || *replace == '\0')
		return *this;
	std::string target(replace);
	std::string replacement(with != nullptr ? with : "");
	std::string result;
	result.reserve(fData.size());
	size_t start = 0;
	// The search goes on behind each match in the old text, so replacements are not searched
	// again: replacing "a" with "aa" in "aba" gives "aabaa".
	for (size_t found; (found = fData.find(target, start)) != std::string::npos;
			start = found + target.size()) {
		result.append(fData, start, found - start);
		result.append(replacement);
	}
	result.append(fData, start, std::string::npos);
	fData.swap(result);
	return *this;
}


int32
BString::FindFirst(const char* string, int32 fromOffset) const
{
	if (string == nullptr || fromOffset < 0)
		return B_ERROR;
	// An offset past the end finds nothing. An empty string is found at fromOffset itself, if that
	// lies within the text or at its end.
	size_t found = fData.find(string, static_cast<size_t>(fromOffset));
	return found == std::string::npos ? B_ERROR : static_cast<int32>(found);
}


int32
BString::FindFirst(char c, int32 fromOffset) const
{
	if (fromOffset < 0)
		return B_ERROR;
	size_t found = fData.find(c, static_cast<size_t>(fromOffset));
	return found == std::string::npos ? B_ERROR : static_cast<int32>(found);
}


int32
BString::FindLast(char c) const
{
	size_t found = fData.rfind(c);
	return found == std::string::npos ? B_ERROR : static_cast<int32>(found);
}


bool
BString::StartsWith(const char* prefix) const
{
	if (prefix == nullptr)
		return true;
	size_t length = strlen(prefix);
	return fData.size() >= length && fData.compare(0, length, prefix) == 0;
}


bool
BString::EndsWith(const char* suffix) const
{
	if (suffix == nullptr)
		return true;
	size_t length = strlen(suffix);
	// The size test comes first, since the subtraction would wrap around for a suffix longer than
	// the text.
	return fData.size() >= length
		&& fData.compare(fData.size() - length, length, suffix) == 0;
}


BString&
BString::CopyInto(BString& into, int32 fromOffset, int32 length) const
{
	// An offset equal to Length() gives an empty result, and a length that reaches past the end is
	// cut to what is there.
	if (fromOffset < 0 || fromOffset > Length() || length < 0)
		into.fData.clear();
	else
		into.fData.assign(fData, static_cast<size_t>(fromOffset), static_cast<size_t>(length));
	return into;
}


char*
BString::LockBuffer(int32 maxLength)
{
	// The buffer only grows here, and added bytes are zero. Existing text stays in place until
	// overwritten.
	if (maxLength > Length())
		fData.resize(static_cast<size_t>(maxLength));
	return fData.data();
}


BString&
BString::UnlockBuffer(int32 length)
{
	// strnlen stops at the end of the buffer if the writer left no NUL.
	if (length < 0)
		length = static_cast<int32>(strnlen(fData.data(), fData.size()));
	Truncate(length);
	return *this;
}


void
BString::Reserve(int32 capacity)
{
	if (capacity > 0)
		fData.reserve(static_cast<size_t>(capacity));
}


int
BString::Compare(const BString& other) const
{
	// Compares by unsigned byte value, without regard to locale; a string that is a prefix of the
	// other sorts first.
	return fData.compare(other.fData);
}


int
BString::Compare(const char* other) const
{
	return fData.compare(other != nullptr ? other : "");
}


BString
operator+(const BString& a, const BString& b)
{
	BString result(a);
	return result.Append(b);
}


BString
operator+(const BString& a, const char* b)
{
	BString result(a);
	return result.Append(b);
}


BString
operator+(const char* a, const BString& b)
{
	BString result(a);
	return result.Append(b);
}
