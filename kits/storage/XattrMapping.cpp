/*
 * Translates attribute names and values to and from their stored xattr form. AttributeForXattr and
 * XattrForAttribute map names in opposite directions, and the Kind they yield is what DecodeValue
 * needs to know whether a type code precedes the data. BeginsWithNamespace decides which side of
 * the mapping a name falls on, so both directions and the two permission checks rest on it. No
 * state is kept between calls.
 */
#include <XattrMapping.h>

#include <array>
#include <cstring>

#include <TypeConstants.h>


XattrMapping::Kind
XattrMapping::AttributeForXattr(const char* xattrName, std::string* attribute)
{
	if (strncmp(xattrName, kTypedPrefix, kTypedPrefixLength) == 0) {
		const char* escaped = xattrName + kTypedPrefixLength;
		// Unescape may already have filled attribute when the namespace test fails; the
		// fall-through then overwrites it with the full name.
		if (Unescape(escaped, attribute) && !BeginsWithNamespace(attribute->c_str()))
			return Kind::Typed;
	}
	attribute->assign(xattrName);
	return Kind::Plain;
}


status_t
XattrMapping::XattrForAttribute(const char* attribute, std::string* xattrName,
	Kind* kind)
{
	if (attribute == nullptr)
		return B_BAD_VALUE;
	const size_t length = strlen(attribute);
	if (BeginsWithNamespace(attribute)) {
		if (length > kMaxXattrNameLength)
			return B_NAME_TOO_LONG;
		// Asks the opposite mapping, so the two directions cannot disagree on which names are
		// typed.
		if (_IsTypedXattr(attribute))
			return B_ENTRY_NOT_FOUND;
		xattrName->assign(attribute, length);
		*kind = Kind::Plain;
		return B_OK;
	}
	// Escaping adds one byte for each '%' or '/': "a/b" has length 3 and one escape, so it needs
	// 11 + 3 + 1 = 15 bytes.
	size_t escapes = 0;
	for (const char* c = attribute; *c != '\0'; c++)
		escapes += *c == '%' || *c == '/';
	if (kTypedPrefixLength + length + escapes > kMaxXattrNameLength)
		return B_NAME_TOO_LONG;
	// Written in place, so that a caller's string is reused without
	// allocating: the file window maps every name twice.
	xattrName->assign(kTypedPrefix, kTypedPrefixLength);
	if (escapes == 0)
		xattrName->append(attribute, length);
	else
		*xattrName += Escape(attribute);
	*kind = Kind::Typed;
	return B_OK;
}


status_t
XattrMapping::CheckWritable(const char* attribute)
{
	if (attribute == nullptr)
		return B_BAD_VALUE;
	if (!BeginsWithNamespace(attribute))
		return B_OK;
	// A name such as "user.haiku.a%" does not unescape, so it counts as plain and passes.
	if (strncmp(attribute, "user.", 5) != 0 || _IsTypedXattr(attribute))
		return B_NOT_ALLOWED;
	return B_OK;
}


status_t
XattrMapping::CheckRemovable(const char* attribute)
{
	if (attribute == nullptr)
		return B_BAD_VALUE;
	// The full name of a typed xattr passes here, unlike in CheckWritable; XattrForAttribute
	// answers B_ENTRY_NOT_FOUND for it.
	if (BeginsWithNamespace(attribute) && strncmp(attribute, "user.", 5) != 0)
		return B_NOT_ALLOWED;
	return B_OK;
}


status_t
XattrMapping::DecodeValue(Kind kind, const void* value, size_t size, type_code* type,
	const uint8** data, size_t* dataSize)
{
	const uint8* bytes = static_cast<const uint8*>(value);
	if (kind == Kind::Plain) {
		*type = B_RAW_TYPE;
		*data = bytes;
		*dataSize = size;
		return B_OK;
	}
	if (size < kTypeCodeSize)
		return B_BAD_DATA;
	// Copied bytewise, since value need not be aligned for a type_code. The data pointer leads
	// into value and is good only as long as that buffer.
	memcpy(type, bytes, kTypeCodeSize);
	*data = bytes + kTypeCodeSize;
	*dataSize = size - kTypeCodeSize;
	return B_OK;
}


std::string
XattrMapping::EncodeTypedValue(type_code type, const void* data, size_t size)
{
	std::string value(reinterpret_cast<const char*>(&type), kTypeCodeSize);
	// With size 0, data is not touched and may be null.
	if (size > 0)
		value.append(static_cast<const char*>(data), size);
	return value;
}


namespace {

// What a byte is to a namespace's name: one of its inner characters, the
// dot that ends it, or neither.
enum NamespaceByte : uint8 { kNotInNamespace, kInNamespace, kEndsNamespace };

// Entries not set below stay zero, which is kNotInNamespace. That includes NUL, so the scan in
// BeginsWithNamespace stops at the end of the name.
constexpr std::array<uint8, 256> kNamespaceBytes = [] {
	std::array<uint8, 256> bytes{};
	for (int c = 'a'; c <= 'z'; c++)
		bytes[c] = kInNamespace;
	for (int c = '0'; c <= '9'; c++)
		bytes[c] = kInNamespace;
	bytes['_'] = kInNamespace;
	bytes['-'] = kInNamespace;
	bytes['.'] = kEndsNamespace;
	return bytes;
}();

}	// namespace


bool
XattrMapping::BeginsWithNamespace(const char* name)
{
	if (!(name[0] >= 'a' && name[0] <= 'z'))
		return false;
	for (const char* c = name + 1;; c++) {
		// The cast keeps bytes above 127 from becoming negative indexes where char is signed.
		uint8 kind = kNamespaceBytes[static_cast<uint8>(*c)];
		if (kind != kInNamespace)
			return kind == kEndsNamespace;
	}
}


bool
XattrMapping::_IsTypedXattr(const char* xattrName)
{
	std::string attribute;
	return AttributeForXattr(xattrName, &attribute) == Kind::Typed;
}


std::string
XattrMapping::Escape(const char* name)
{
	std::string result;
	for (const char* c = name; *c != '\0'; c++) {
		if (*c == '%')
			result += "%%";
		else if (*c == '/')
			result += "%\\";
		else
			result += *c;
	}
	return result;
}


bool
XattrMapping::Unescape(const char* text, std::string* name)
{
	// Without '%' or '/' the text is its own unescaped form and is copied in one go.
	const size_t plain = strcspn(text, "%/");
	if (text[plain] == '\0') {
		name->assign(text, plain);
		return true;
	}
	// Collected apart, so that name stays unchanged when the text turns out to be malformed.
	std::string result;
	for (const char* c = text; *c != '\0'; c++) {
		if (*c == '/')
			return false;	// escaping never leaves one
		if (*c != '%') {
			result += *c;
			continue;
		}
		c++;
		if (*c == '%')
			result += '%';
		else if (*c == '\\')
			result += '/';
		else
			return false;	// a lone '%' at the end lands here too
	}
	*name = std::move(result);
	return true;
}
