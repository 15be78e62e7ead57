#include <XattrMapping.h>

#include <cstring>

#include <TypeConstants.h>


XattrMapping::Kind
XattrMapping::AttributeForXattr(const char* xattrName, std::string* attribute)
{
	if (strncmp(xattrName, kTypedPrefix, kTypedPrefixLength) == 0) {
		std::string name;
		if (Unescape(xattrName + kTypedPrefixLength, &name)
			&& !BeginsWithNamespace(name.c_str())) {
			*attribute = std::move(name);
			return Kind::Typed;
		}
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
	std::string result;
	if (BeginsWithNamespace(attribute)) {
		result.assign(attribute);
		*kind = Kind::Plain;
	} else {
		result.assign(kTypedPrefix);
		result += Escape(attribute);
		*kind = Kind::Typed;
	}
	if (result.size() > kMaxXattrNameLength)
		return B_NAME_TOO_LONG;
	*xattrName = std::move(result);
	return B_OK;
}


status_t
XattrMapping::CheckWritable(const char* attribute)
{
	if (attribute == nullptr)
		return B_BAD_VALUE;
	if (!BeginsWithNamespace(attribute))
		return B_OK;
	if (strncmp(attribute, "user.", 5) != 0
		|| strncmp(attribute, kTypedPrefix, kTypedPrefixLength) == 0)
		return B_NOT_ALLOWED;
	return B_OK;
}


status_t
XattrMapping::CheckRemovable(const char* attribute)
{
	if (attribute == nullptr)
		return B_BAD_VALUE;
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
	memcpy(type, bytes, kTypeCodeSize);
	*data = bytes + kTypeCodeSize;
	*dataSize = size - kTypeCodeSize;
	return B_OK;
}


std::string
XattrMapping::EncodeTypedValue(type_code type, const void* data, size_t size)
{
	std::string value(reinterpret_cast<const char*>(&type), kTypeCodeSize);
	if (size > 0)
		value.append(static_cast<const char*>(data), size);
	return value;
}


bool
XattrMapping::BeginsWithNamespace(const char* name)
{
	static const char* const kNamespaces[] = {"user.", "trusted.", "security.",
		"system."};
	for (const char* prefix : kNamespaces) {
		if (strncmp(name, prefix, strlen(prefix)) == 0)
			return true;
	}
	return false;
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
