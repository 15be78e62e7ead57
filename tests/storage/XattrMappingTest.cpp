#include <XattrMapping.h>

#include <TypeConstants.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

using Kind = XattrMapping::Kind;

namespace {

const std::string kUserPlain250 = "user." + std::string(250, 'p');

}	// namespace


TEST(XattrMappingTest, AttributeNamesToXattrNames)
{
	struct Case {
		std::string attribute;
		status_t status;
		std::string xattr;
		Kind kind;
	} cases[] = {
		{"plain", B_OK, "user.haiku.plain", Kind::Typed},
		{"a/b", B_OK, "user.haiku.a%\\b", Kind::Typed},
		{"50%", B_OK, "user.haiku.50%%", Kind::Typed},
		{"%\\/%", B_OK, "user.haiku.%%\\%\\%%", Kind::Typed},
		{"", B_OK, "user.haiku.", Kind::Typed},
		{"\xff\xfe\x80", B_OK, "user.haiku.\xff\xfe\x80", Kind::Typed},
		{"BEOS:TYPE", B_OK, "user.haiku.BEOS:TYPE", Kind::Typed},
		// Of the form of a namespace, which some file system may have.
		{"users.x", B_OK, "users.x", Kind::Plain},
		{"user", B_OK, "user.haiku.user", Kind::Typed},
		{"user.x", B_OK, "user.x", Kind::Plain},
		// The typed "x" lists as "x": its full name names no attribute.
		{"user.haiku.x", B_ENTRY_NOT_FOUND, "", Kind::Plain},
		{"user.haiku.", B_ENTRY_NOT_FOUND, "", Kind::Plain},
		// Not typed names, so these are the xattrs of their full names.
		{"user.haiku.a%b", B_OK, "user.haiku.a%b", Kind::Plain},
		{"user.haiku.btrfs.x", B_OK, "user.haiku.btrfs.x", Kind::Plain},
		{"trusted.x", B_OK, "trusted.x", Kind::Plain},
		// Any namespace a file system may have, not only the kernel's four.
		{"btrfs.compression", B_OK, "btrfs.compression", Kind::Plain},
		{"os2.x", B_OK, "os2.x", Kind::Plain},
		{"ceph.dir.layout", B_OK, "ceph.dir.layout", Kind::Plain},
		{"a_b-9.", B_OK, "a_b-9.", Kind::Plain},
		// Names that no namespace has the form of stay typed.
		{"Media.x", B_OK, "user.haiku.Media.x", Kind::Typed},
		{"META:a.b", B_OK, "user.haiku.META:a.b", Kind::Typed},
		{"9p.x", B_OK, "user.haiku.9p.x", Kind::Typed},
		{".x", B_OK, "user.haiku..x", Kind::Typed},
		{"security.selinux", B_OK, "security.selinux", Kind::Plain},
		{"system.posix_acl_access", B_OK, "system.posix_acl_access", Kind::Plain},
		// 255 bytes is Linux's limit, prefix and escapes included.
		{std::string(244, 'n'), B_OK, "user.haiku." + std::string(244, 'n'),
			Kind::Typed},
		{std::string(245, 'n'), B_NAME_TOO_LONG, "", Kind::Typed},
		{std::string(122, '/'), B_OK, "", Kind::Typed},
		{std::string(123, '%'), B_NAME_TOO_LONG, "", Kind::Typed},
		{kUserPlain250, B_OK, kUserPlain250, Kind::Plain},
		{kUserPlain250 + "p", B_NAME_TOO_LONG, "", Kind::Plain},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.attribute);
		std::string xattr = "untouched";
		Kind kind = c.kind == Kind::Typed ? Kind::Plain : Kind::Typed;
		ASSERT_EQ(XattrMapping::XattrForAttribute(c.attribute.c_str(), &xattr, &kind),
			c.status);
		if (c.status != B_OK) {
			EXPECT_EQ(xattr, "untouched");
			continue;
		}
		EXPECT_EQ(kind, c.kind);
		if (!c.xattr.empty()) {
			EXPECT_EQ(xattr, c.xattr);
		}

		// And back: a name lists as itself.
		std::string back;
		EXPECT_EQ(XattrMapping::AttributeForXattr(xattr.c_str(), &back), c.kind);
		EXPECT_EQ(back, c.attribute);
	}
	std::string xattr;
	Kind kind;
	EXPECT_EQ(XattrMapping::XattrForAttribute(nullptr, &xattr, &kind), B_BAD_VALUE);
}


TEST(XattrMappingTest, XattrNamesToAttributeNames)
{
	struct Case {
		const char* xattr;
		Kind kind;
		std::string attribute;
	} cases[] = {
		{"user.haiku.plain", Kind::Typed, "plain"},
		{"user.haiku.a%\\b", Kind::Typed, "a/b"},
		{"user.haiku.%%", Kind::Typed, "%"},
		{"user.haiku.", Kind::Typed, ""},
		// Escapes that no name produces leave the xattr plain.
		{"user.haiku.%", Kind::Plain, "user.haiku.%"},
		{"user.haiku.%x", Kind::Plain, "user.haiku.%x"},
		{"user.haiku.a/b", Kind::Plain, "user.haiku.a/b"},
		{"user.haiku.lone%", Kind::Plain, "user.haiku.lone%"},
		// A typed name may not itself look like a namespace.
		{"user.haiku.user.x", Kind::Plain, "user.haiku.user.x"},
		{"user.haiku.trusted.x", Kind::Plain, "user.haiku.trusted.x"},
		{"user.haiku.system.", Kind::Plain, "user.haiku.system."},
		{"user.haiku.btrfs.compression", Kind::Plain, "user.haiku.btrfs.compression"},
		{"user.haiku.x-1.y", Kind::Plain, "user.haiku.x-1.y"},
		{"user.haiku.Be.x", Kind::Typed, "Be.x"},
		{"btrfs.compression", Kind::Plain, "btrfs.compression"},
		{"user.haiku", Kind::Plain, "user.haiku"},
		{"user.mime_type", Kind::Plain, "user.mime_type"},
		{"trusted.overlay.opaque", Kind::Plain, "trusted.overlay.opaque"},
		{"security.capability", Kind::Plain, "security.capability"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.xattr);
		std::string attribute;
		EXPECT_EQ(XattrMapping::AttributeForXattr(c.xattr, &attribute), c.kind);
		EXPECT_EQ(attribute, c.attribute);

		// Reading the listed name reaches the same xattr.
		std::string xattr;
		Kind kind;
		ASSERT_EQ(XattrMapping::XattrForAttribute(attribute.c_str(), &xattr, &kind),
			B_OK);
		EXPECT_EQ(xattr, c.xattr);
		EXPECT_EQ(kind, c.kind);
	}
}


TEST(XattrMappingTest, OnlyUserNamespaceIsWritable)
{
	struct Case {
		const char* name;
		status_t write;
		status_t remove;
	} cases[] = {
		{"typed", B_OK, B_OK},
		{"", B_OK, B_OK},
		{"user.plain", B_OK, B_OK},
		// Under the typed prefix: the full name of a typed xattr is never
		// written (it names nothing); any other is a plain xattr of its own.
		{"user.haiku.forged", B_NOT_ALLOWED, B_OK},
		{"user.haiku.a%b", B_OK, B_OK},
		{"user.haiku.user.x", B_OK, B_OK},
		{"trusted.x", B_NOT_ALLOWED, B_NOT_ALLOWED},
		{"btrfs.compression", B_NOT_ALLOWED, B_NOT_ALLOWED},
		{"security.selinux", B_NOT_ALLOWED, B_NOT_ALLOWED},
		{"system.posix_acl_access", B_NOT_ALLOWED, B_NOT_ALLOWED},
		{nullptr, B_BAD_VALUE, B_BAD_VALUE},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name != nullptr ? c.name : "(null)");
		EXPECT_EQ(XattrMapping::CheckWritable(c.name), c.write);
		EXPECT_EQ(XattrMapping::CheckRemovable(c.name), c.remove);
	}
}


TEST(XattrMappingTest, TypedValuesCarryTheirTypeCode)
{
	const std::string stored = XattrMapping::EncodeTypedValue(B_STRING_TYPE, "hi", 3);
	ASSERT_EQ(stored.size(), 7u);
	type_code inHostOrder = B_STRING_TYPE;
	EXPECT_EQ(memcmp(stored.data(), &inHostOrder, 4), 0);
	EXPECT_EQ(memcmp(stored.data() + 4, "hi", 3), 0);

	type_code type = 0;
	const uint8* data = nullptr;
	size_t size = 99;
	ASSERT_EQ(XattrMapping::DecodeValue(Kind::Typed, stored.data(), stored.size(), &type,
		&data, &size), B_OK);
	EXPECT_EQ(type, static_cast<type_code>(B_STRING_TYPE));
	EXPECT_EQ(size, 3u);
	EXPECT_EQ(data, reinterpret_cast<const uint8*>(stored.data()) + 4);

	// The type code alone is an empty value; less is no value at all.
	ASSERT_EQ(XattrMapping::DecodeValue(Kind::Typed, stored.data(), 4, &type, &data,
		&size), B_OK);
	EXPECT_EQ(size, 0u);
	for (size_t shortSize = 0; shortSize < 4; shortSize++) {
		EXPECT_EQ(XattrMapping::DecodeValue(Kind::Typed, stored.data(), shortSize,
			&type, &data, &size), B_BAD_DATA) << shortSize;
	}

	// Plain values are raw bytes, whatever they hold.
	ASSERT_EQ(XattrMapping::DecodeValue(Kind::Plain, stored.data(), 2, &type, &data,
		&size), B_OK);
	EXPECT_EQ(type, static_cast<type_code>(B_RAW_TYPE));
	EXPECT_EQ(size, 2u);
	EXPECT_EQ(data, reinterpret_cast<const uint8*>(stored.data()));
}
