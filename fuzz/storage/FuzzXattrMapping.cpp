// The mapping between attribute names and Linux xattrs, and the decoding of
// stored values, on arbitrary bytes.
//
// Input: a mode byte, a prefix choice, then a name (up to its first NUL)
// and, for the value modes, the value bytes.
//
// What must hold:
//  - names and xattrs are one bijection: an xattr as Linux lists it (a
//    name in some namespace, at most 255 bytes) stands for an attribute
//    name that maps back to exactly that xattr, and every attribute name
//    that maps to an xattr is the name that xattr lists as; so every listed
//    attribute reads, writes and removes what it came from and nothing
//    else. A longer name fails with B_NAME_TOO_LONG, never a truncation;
//  - an xattr under the typed prefix is typed only when the rest unescapes
//    to a name without a namespace; any other is plain under its full name;
//  - what is listed may be written and removed exactly when it is typed or
//    in the user namespace, and nothing outside it is ever changed;
//  - escaping and unescaping are inverse, and unescaping is strict;
//  - a typed value splits into its leading type code and the rest, and
//    encodes back to the same bytes; a shorter one is B_BAD_DATA; a plain
//    value is its bytes as they are.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <string>
#include <vector>

#include <TypeConstants.h>
#include <XattrMapping.h>

namespace {

using Kind = XattrMapping::Kind;

void
Check(bool condition)
{
	if (!condition)
		__builtin_trap();
}


// Names begin mostly where the mapping decides something: the typed
// prefix, each namespace, and a namespace behind the typed prefix.
std::string
Prefix(FuzzedDataProvider& input)
{
	static const char* const kNamespaces[] = {"user.", "trusted.", "security.",
		"system.", "", "btrfs.", "x-9_."};
	const char* space = kNamespaces[input.ConsumeIntegralInRange<size_t>(0,
		std::size(kNamespaces) - 1)];
	return input.ConsumeBool() ? XattrMapping::kTypedPrefix + std::string(space)
		: std::string(space);
}


std::string
Name(FuzzedDataProvider& input)
{
	std::string name = Prefix(input);
	std::string rest = input.ConsumeRandomLengthString(300);
	name.append(rest.c_str());	// C strings: up to the first NUL
	return name;
}


// An xattr name as Linux would list it.
void
CheckListedXattr(const std::string& xattr)
{
	std::string attribute;
	const Kind kind = XattrMapping::AttributeForXattr(xattr.c_str(), &attribute);
	if (kind == Kind::Typed) {
		Check(xattr.compare(0, XattrMapping::kTypedPrefixLength,
			XattrMapping::kTypedPrefix) == 0);
		Check(!XattrMapping::BeginsWithNamespace(attribute.c_str()));
		Check(XattrMapping::Escape(attribute.c_str())
			== xattr.substr(XattrMapping::kTypedPrefixLength));
	} else {
		Check(attribute == xattr);
		// Under the typed prefix only what the convention cannot name.
		std::string decoded;
		if (xattr.compare(0, XattrMapping::kTypedPrefixLength,
				XattrMapping::kTypedPrefix) == 0
			&& XattrMapping::Unescape(xattr.c_str() + XattrMapping::kTypedPrefixLength,
				&decoded))
			Check(XattrMapping::BeginsWithNamespace(decoded.c_str()));
	}

	std::string back;
	Kind backKind;
	const status_t status = XattrMapping::XattrForAttribute(attribute.c_str(), &back,
		&backKind);
	if (xattr.size() > XattrMapping::kMaxXattrNameLength) {
		Check(status == B_NAME_TOO_LONG);
		return;
	}
	Check(status == B_OK && back == xattr && backKind == kind);

	// Written back and removed exactly where it lives, or never.
	const bool changeable = kind == Kind::Typed || xattr.compare(0, 5, "user.") == 0;
	const status_t writable = XattrMapping::CheckWritable(attribute.c_str());
	const status_t removable = XattrMapping::CheckRemovable(attribute.c_str());
	Check(writable == (changeable ? B_OK : B_NOT_ALLOWED));
	Check(removable == (changeable ? B_OK : B_NOT_ALLOWED));
}


void
CheckAttributeName(const std::string& attribute)
{
	std::string xattr = "untouched";
	Kind kind;
	const status_t status = XattrMapping::XattrForAttribute(attribute.c_str(), &xattr,
		&kind);
	const status_t writable = XattrMapping::CheckWritable(attribute.c_str());
	Check(writable == B_OK || writable == B_NOT_ALLOWED);
	const bool plain = XattrMapping::BeginsWithNamespace(attribute.c_str());
	const std::string expected = plain ? attribute
		: XattrMapping::kTypedPrefix + XattrMapping::Escape(attribute.c_str());
	if (expected.size() > XattrMapping::kMaxXattrNameLength) {
		Check(status == B_NAME_TOO_LONG && xattr == "untouched");
		return;
	}
	if (status == B_ENTRY_NOT_FOUND) {
		// The full name of a typed xattr, which lists under its short one:
		// no attribute has this name, and it is never written.
		std::string listed;
		Check(plain && XattrMapping::AttributeForXattr(attribute.c_str(), &listed)
			== Kind::Typed && listed != attribute);
		Check(writable == B_NOT_ALLOWED && xattr == "untouched");
		return;
	}
	Check(status == B_OK && xattr == expected && (kind == Kind::Plain) == plain);

	// The xattr lists as this very name: the mapping is one to one.
	std::string listed;
	Check(XattrMapping::AttributeForXattr(xattr.c_str(), &listed) == kind);
	Check(listed == attribute);
	CheckListedXattr(xattr);

	// Only the user namespace is ever changed.
	if (writable == B_OK)
		Check(!plain || attribute.compare(0, 5, "user.") == 0);
	if (plain && attribute.compare(0, 5, "user.") != 0) {
		Check(writable == B_NOT_ALLOWED);
		Check(XattrMapping::CheckRemovable(attribute.c_str()) == B_NOT_ALLOWED);
	}
}


void
CheckEscaping(const std::string& text)
{
	const std::string escaped = XattrMapping::Escape(text.c_str());
	Check(escaped.find('/') == std::string::npos);
	std::string back;
	Check(XattrMapping::Unescape(escaped.c_str(), &back) && back == text);

	if (XattrMapping::Unescape(text.c_str(), &back))
		Check(XattrMapping::Escape(back.c_str()) == text);
}


void
CheckValue(Kind kind, const std::vector<uint8>& value)
{
	type_code type = 0;
	const uint8* data = nullptr;
	size_t size = 0;
	const status_t status = XattrMapping::DecodeValue(kind, value.data(), value.size(),
		&type, &data, &size);
	if (kind == Kind::Plain) {
		Check(status == B_OK && type == B_RAW_TYPE && data == value.data()
			&& size == value.size());
		return;
	}
	if (value.size() < XattrMapping::kTypeCodeSize) {
		Check(status == B_BAD_DATA);
		return;
	}
	type_code leading;
	memcpy(&leading, value.data(), sizeof(leading));
	Check(status == B_OK && type == leading);
	Check(data == value.data() + XattrMapping::kTypeCodeSize
		&& size == value.size() - XattrMapping::kTypeCodeSize);
	const std::string encoded = XattrMapping::EncodeTypedValue(type, data, size);
	Check(encoded.size() == value.size()
		&& memcmp(encoded.data(), value.data(), value.size()) == 0);
}

}	// namespace


extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	FuzzedDataProvider input(data, size);
	switch (input.ConsumeIntegralInRange(0, 3)) {
		case 0: {
			const std::string name = Name(input);
			// Linux lists names of its namespaces only.
			if (XattrMapping::BeginsWithNamespace(name.c_str()))
				CheckListedXattr(name);
			CheckEscaping(name);
			break;
		}
		case 1: {
			const std::string name = Name(input);
			CheckAttributeName(name);
			CheckEscaping(name);
			break;
		}
		default: {
			const Kind kind = input.ConsumeBool() ? Kind::Typed : Kind::Plain;
			CheckValue(kind, input.ConsumeRemainingBytes<uint8>());
			break;
		}
	}
	return 0;
}
