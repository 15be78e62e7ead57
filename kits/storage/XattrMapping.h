#pragma once

// How a node's attributes are stored as Linux extended attributes, both
// ways. Used by BNode; public so that tests and fuzz targets reach it.
//
// A typed attribute D is the xattr "user.haiku." + escape(D), '%' written
// as "%%" and '/' as "%\"; its value is the 32-bit type code in host byte
// order followed by the data. Every other xattr is a plain attribute of its
// own name, of type B_RAW_TYPE, its value the bytes as stored.
//
// Names and xattrs are one bijection. A name that begins with a namespace
// (see BeginsWithNamespace) means the plain xattr of that very name; any
// other name means the typed one. So "user.haiku." + M is the typed D only
// when M unescapes cleanly to a D without a namespace; otherwise (a lone
// '%', a '/', "user.haiku.btrfs.x") it is the plain xattr of its full name,
// which reads, writes and removes that xattr and no other. The xattr
// "user.haiku.x" lists as "x", so the name "user.haiku.x" is no attribute's:
// it is never found and never written, and no typed value can be forged.

#include <string>

#include <SupportDefs.h>

class XattrMapping {
public:
	enum class Kind {
		Typed,	// under the prefix, value carries its type code
		Plain	// any other xattr, raw bytes
	};

	static constexpr const char* kTypedPrefix = "user.haiku.";
	static constexpr size_t kTypedPrefixLength = 11;
	// Linux's limit on an xattr name, without the terminating NUL.
	static constexpr size_t kMaxXattrNameLength = 255;
	static constexpr size_t kTypeCodeSize = sizeof(type_code);

	// The attribute an xattr listed as xattrName stands for.
	static Kind AttributeForXattr(const char* xattrName, std::string* attribute);

	// The xattr that an attribute name means. B_NAME_TOO_LONG when it does
	// not fit Linux's limit, B_BAD_VALUE for a null name, B_ENTRY_NOT_FOUND
	// for the full name of a typed xattr, which lists under its short name.
	static status_t XattrForAttribute(const char* attribute, std::string* xattrName,
		Kind* kind);

	// Whether a name may be written (B_OK) or removed: only typed names and
	// plain ones in the user. namespace, B_NOT_ALLOWED otherwise (the full
	// name of a typed xattr is never written).
	static status_t CheckWritable(const char* attribute);
	static status_t CheckRemovable(const char* attribute);

	// Splits a stored value into type and data. A typed value shorter than
	// its type code is B_BAD_DATA.
	static status_t DecodeValue(Kind kind, const void* value, size_t size,
		type_code* type, const uint8** data, size_t* dataSize);

	// The stored form of a typed value.
	static std::string EncodeTypedValue(type_code type, const void* data, size_t size);

	// Whether name begins with what Linux or a file system could take for
	// an xattr namespace: a first component of lowercase ASCII letters,
	// digits, '_' and '-', starting with a letter and ended by a '.'. Every
	// namespace in use has that form ("user.", "trusted.", "security.",
	// "system.", "btrfs.", "os2.", "ceph.", ...), so a name that might be
	// one file system's xattr never reaches the typed convention.
	static bool BeginsWithNamespace(const char* name);
	static std::string Escape(const char* name);
	// False when text is not the escaped form of any name.
	static bool Unescape(const char* text, std::string* name);

private:
	// Whether the xattr lists as a typed attribute.
	static bool _IsTypedXattr(const char* xattrName);
};
