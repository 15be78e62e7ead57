/*
 * Checks node attributes against the extended attributes Linux really stores, by writing through
 * BNode and reading with raw tools, or the other way round. An attribute normally lives under
 * "user.haiku." with its name escaped and its type code stored along with the data, while names
 * that already carry a Linux namespace appear as they are and read as raw bytes. The fixture
 * creates one file and a reference to it on each of two file systems, and tests open their own
 * nodes from that reference. Listing position and the value kept by GetAttrInfo belong to a node,
 * so the order of calls on one node matters in many tests. Tests that need other rights or mounts
 * do that part in a child process.
 */
#include <Node.h>

#include <Entry.h>
#include <TypeConstants.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "XattrTools.h"
#include "Watchdog.h"

namespace {

// The type statfs reports for ext4; ext2 and ext3 share the number.
constexpr long kExt4Magic = 0xEF53;

// An attribute as a node should present it: the name is the unescaped one, and the data may hold
// null bytes, since its length is that of the string.
struct Attr {
	std::string name;
	type_code type;
	std::string data;
};


// Every attribute name the node lists, in its order, with the status that
// ended the listing.
std::vector<std::string>
list_names(BNode& node, status_t* end = nullptr)
{
	// The listing goes on from where the node stands and is not rewound here, so a second call
	// after a full pass gives nothing unless RewindAttrs comes between.
	std::vector<std::string> names;
	char buffer[B_ATTR_NAME_LENGTH];
	status_t status;
	while ((status = node.GetNextAttrName(buffer)) == B_OK)
		names.emplace_back(buffer);
	if (end != nullptr)
		*end = status;
	return names;
}


// The attributes a node lists, leaving out what the system may add on its
// own (security labels, ACLs).
std::vector<std::string>
own_names(BNode& node)
{
	std::vector<std::string> names = list_names(node);
	std::erase_if(names, [](const std::string& name) {
		return name.starts_with("security.") || name.starts_with("system.");
	});
	return names;
}


// The whole value as the file window reads it: info, then data.
::testing::AssertionResult
reads_as(BNode& node, const Attr& expected)
{
	attr_info info = {};
	// The info call comes first on purpose: it is how a reader learns the size, and the read that
	// follows may use the value the node kept from it.
	status_t status = node.GetAttrInfo(expected.name.c_str(), &info);
	if (status != B_OK)
		return ::testing::AssertionFailure() << "GetAttrInfo: " << strerror_status(status);
	if (info.type != expected.type || info.size != static_cast<off_t>(expected.data.size()))
		return ::testing::AssertionFailure() << "type " << std::hex << info.type
			<< " size " << std::dec << info.size;
	std::vector<char> buffer(expected.data.size());
	// The type argument is 0 whatever type is expected, so the type is checked through the info
	// alone. For an empty value the size is 0 and the read must return 0, not an error.
	ssize_t count = node.ReadAttr(expected.name.c_str(), 0, 0, buffer.data(),
		buffer.size());
	if (count != static_cast<ssize_t>(expected.data.size())
		|| std::string(buffer.data(), buffer.size()) != expected.data)
		return ::testing::AssertionFailure() << "ReadAttr gave " << count;
	return ::testing::AssertionSuccess();
}


entry_ref
ref_for(const std::string& path)
{
	entry_ref ref;
	// The fatal ASSERT macros work only in functions returning void, so a failure is recorded here
	// and the caller goes on with the reference as it is.
	EXPECT_EQ(get_ref_for_path(path.c_str(), &ref), B_OK) << path;
	return ref;
}


// Runs on a tmpfs and on the work tree (ext4 here).
class NodeTest : public testing::TestWithParam<const char*> {
protected:
	void SetUp() override
	{
		fTemp = std::make_unique<TempDir>(GetParam());
		ASSERT_TRUE(fTemp->IsValid()) << "no temporary directory in " << GetParam();
		// A skip in SetUp also keeps the test body from running.
		if (!fTemp->TakesUserXattrs())
			GTEST_SKIP() << "the file system of " << fTemp->Path() << " takes no user xattrs";
		fPath = *fTemp / "f";
		ASSERT_EQ(close(creat(fPath.c_str(), 0644)), 0);
		fRef = ref_for(fPath);
	}

	// Answers false when statfs fails, so such a file system is handled like any other that is not
	// ext4.
	bool IsExt4() const
	{
		struct statfs fs;
		return statfs(fTemp->Path().c_str(), &fs) == 0 && fs.f_type == kExt4Magic;
	}

	// Created in SetUp, because the place comes from the test parameter.
	std::unique_ptr<TempDir> fTemp;
	std::string fPath;
	entry_ref fRef;
};

}	// namespace


TEST_P(NodeTest, WrittenAttributesListAndReadBackInTheNodesOrder)
{
	// All 256 byte values, the null byte among them, so a value treated as a C string would come
	// back cut.
	std::string allBytes;
	for (int i = 0; i < 256; i++)
		allBytes += static_cast<char>(i);
	// The rows cover a string stored with its terminating null (6 bytes for "hello"), a value
	// without data, a name that needs escaping, a name already in the "user." namespace and an
	// empty name.
	const Attr attrs[] = {
		{"name", B_STRING_TYPE, std::string("hello", 6)},
		{"empty", B_INT32_TYPE, ""},
		{"a/b%c", B_RAW_TYPE, allBytes},
		{"user.plain", B_RAW_TYPE, "xyz"},
		{"", B_BOOL_TYPE, "\x01"},
	};
	{
		// Written through one node and read through another, so the values cannot come from
		// anything the writing node remembers.
		BNode node(&fRef);
		ASSERT_EQ(node.InitCheck(), B_OK);
		for (const Attr& attr : attrs) {
			EXPECT_EQ(node.WriteAttr(attr.name.c_str(), attr.type, 0, attr.data.data(),
				attr.data.size()), static_cast<ssize_t>(attr.data.size())) << attr.name;
		}
	}

	// The names come in the order Linux lists their xattrs.
	const std::map<std::string, std::string> listedAs = {
		{"user.haiku.name", "name"}, {"user.haiku.empty", "empty"},
		{"user.haiku.a%\\b%%c", "a/b%c"}, {"user.plain", "user.plain"},
		{"user.haiku.", ""}};
	std::vector<std::string> expected;
	for (const std::string& raw : raw_xattr_names(fPath)) {
		if (listedAs.count(raw) != 0)
			expected.push_back(listedAs.at(raw));
	}
	// Each attribute must have been stored under the exact raw name given above; one stored
	// otherwise would be missing here.
	ASSERT_EQ(expected.size(), std::size(attrs));

	BNode node(&fRef);
	ASSERT_EQ(node.InitCheck(), B_OK);
	status_t end = B_OK;
	std::vector<std::string> names = list_names(node, &end);
	EXPECT_EQ(end, B_ENTRY_NOT_FOUND);
	std::erase_if(names, [](const std::string& name) {
		return name.starts_with("security.") || name.starts_with("system.");
	});
	EXPECT_EQ(names, expected);
	char buffer[B_ATTR_NAME_LENGTH];
	// The end is lasting: asking again gives the same status and does not start over.
	EXPECT_EQ(node.GetNextAttrName(buffer), B_ENTRY_NOT_FOUND);
	for (const Attr& attr : attrs)
		EXPECT_TRUE(reads_as(node, attr)) << attr.name;

	// A new pass sees what changed since the last.
	ASSERT_EQ(node.RemoveAttr("name"), B_OK);
	// The attribute added after the end stays unseen until RewindAttrs, as the next check shows.
	ASSERT_EQ(node.WriteAttr("later", B_INT8_TYPE, 0, "\x07", 1), 1);
	EXPECT_EQ(node.GetNextAttrName(buffer), B_ENTRY_NOT_FOUND);
	ASSERT_EQ(node.RewindAttrs(), B_OK);
	const std::vector<std::string> after = own_names(node);
	// Compared as sets, because the place Linux gives the new name in its list does not matter
	// here.
	EXPECT_EQ(std::set<std::string>(after.begin(), after.end()),
		(std::set<std::string>{"empty", "a/b%c", "user.plain", "", "later"}));
}


// A read after the information of another name, or after the listing
// moved on, gives the value of the name it asks for.
TEST_P(NodeTest, ReadsGiveTheNameAskedForWhateverWasListedOrAskedBefore)
{
	{
		BNode node(&fRef);
		ASSERT_EQ(node.InitCheck(), B_OK);
		ASSERT_EQ(node.WriteAttr("first", B_STRING_TYPE, 0, "one", 3), 3);
		ASSERT_EQ(node.WriteAttr("second", B_STRING_TYPE, 0, "two!", 4), 4);
	}
	const std::map<std::string, std::string> values = {{"first", "one"}, {"second", "two!"}};
	// The buffer is larger than either value, so the returned count alone decides the length, and
	// a mismatch in length shows as a different string.
	auto read = [](BNode& node, const char* name) {
		char buffer[16] = {};
		ssize_t count = node.ReadAttr(name, B_STRING_TYPE, 0, buffer, sizeof(buffer));
		return count < 0 ? std::string("error") : std::string(buffer, count);
	};

	BNode node(&fRef);
	ASSERT_EQ(node.InitCheck(), B_OK);
	std::vector<std::string> listed;
	char name[B_ATTR_NAME_LENGTH];
	while (node.GetNextAttrName(name) == B_OK) {
		// The system may list labels of its own between the two names.
		if (values.count(name) == 0)
			continue;
		attr_info info = {};
		ASSERT_EQ(node.GetAttrInfo(name, &info), B_OK);
		EXPECT_EQ(info.size, static_cast<off_t>(values.at(name).size()));
		listed.emplace_back(name);
		// By now both names have been listed and the last info asked for was that of the second.
		// Reading the first one must not return the value kept for the second.
		if (listed.size() == 2) {
			// The information was of this name: the one listed before reads
			// as itself, then this one.
			EXPECT_EQ(read(node, listed[0].c_str()), values.at(listed[0]));
			EXPECT_EQ(read(node, name), values.at(name));
		}
	}
	ASSERT_EQ(listed.size(), 2u);

	// The information of the first, the listing moved on past it: each read
	// is of its own name.
	ASSERT_EQ(node.RewindAttrs(), B_OK);
	// The comparison runs after the call that fills the name, so the loop stops with the first
	// name still in it.
	while (node.GetNextAttrName(name) == B_OK && listed[0] != name) {
	}
	attr_info info = {};
	ASSERT_EQ(node.GetAttrInfo(name, &info), B_OK);
	// Goes on from the first name without a rewind, which works because "listed" holds the names
	// in listing order.
	while (node.GetNextAttrName(name) == B_OK && listed[1] != name) {
	}
	ASSERT_EQ(listed[1], name);
	EXPECT_EQ(read(node, name), values.at(listed[1]));
	// The kept info is now of the first name while the listing is rewound and moved one step, to
	// whatever name comes first. The read must go by the name it is given.
	ASSERT_EQ(node.GetAttrInfo(listed[0].c_str(), &info), B_OK);
	ASSERT_EQ(node.RewindAttrs(), B_OK);
	ASSERT_EQ(node.GetNextAttrName(name), B_OK);
	EXPECT_EQ(read(node, listed[0].c_str()), values.at(listed[0]));
}


TEST_P(NodeTest, AttrToolsReadAndWriteTheSameConvention)
{
	if (!have_attr_tools())
		GTEST_SKIP() << "getfattr and setfattr (package attr) are not installed";
	// The length of 17 takes in the terminating null after the 16 characters.
	const std::string text("made by setfattr", 17);
	// Raw name and typed value are built by hand here, so the node has to undo the escapes:
	// "from%\tool%%" must list as "from/tool%".
	ASSERT_EQ(run_command("setfattr -n " + shell_quote("user.haiku.from%\\tool%%") + " -v "
		+ to_hex(typed_value(B_STRING_TYPE, text)) + " " + shell_quote(fPath)), 0);
	// Two bytes without a type code. Outside "user.haiku." the whole value is data and the type is
	// raw.
	ASSERT_EQ(run_command("setfattr -n user.comment -v 0x01ff " + shell_quote(fPath)), 0);

	BNode node(&fRef);
	ASSERT_EQ(node.InitCheck(), B_OK);
	const std::vector<std::string> names = own_names(node);
	EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
		(std::set<std::string>{"from/tool%", "user.comment"}));
	EXPECT_TRUE(reads_as(node, {"from/tool%", B_STRING_TYPE, text}));
	EXPECT_TRUE(reads_as(node, {"user.comment", B_RAW_TYPE, "\x01\xff"}));

	// The expected bytes are taken from this variable's memory further down, so the check holds
	// for either byte order.
	const int32 number = 0x01020304;
	ASSERT_EQ(node.WriteAttr("by/kit%", B_INT32_TYPE, 0, &number, sizeof(number)), 4);
	ASSERT_EQ(node.WriteAttr("user.kit", B_RAW_TYPE, 0, "raw", 3), 3);
	std::map<std::string, std::string> dump = getfattr_dump(fPath);
	EXPECT_EQ(dump["user.haiku.by%\\kit%%"],
		typed_value(B_INT32_TYPE, std::string(reinterpret_cast<const char*>(&number), 4)));
	EXPECT_EQ(dump["user.kit"], "raw");

	// Removal takes the unescaped name, and the dump must then lack the escaped one.
	ASSERT_EQ(node.RemoveAttr("by/kit%"), B_OK);
	ASSERT_EQ(node.RemoveAttr("user.comment"), B_OK);
	dump = getfattr_dump(fPath);
	EXPECT_EQ(dump.count("user.haiku.by%\\kit%%"), 0u);
	EXPECT_EQ(dump.count("user.comment"), 0u);
	EXPECT_EQ(dump.count("user.kit"), 1u);
}


TEST_P(NodeTest, RefusedChangesFailAndLeaveTheNodeAsItWas)
{
	// trusted.* needs root; without it that row is simply absent.
	const bool haveTrusted = set_raw(fPath, "trusted.t", "t");
	ASSERT_TRUE(set_raw(fPath, "user.haiku.x", typed_value(B_STRING_TYPE, "x")));
	// Taken before any refused call and compared at the end, so an attribute added or removed by a
	// failing call is noticed.
	const std::vector<std::string> before = raw_xattr_names(fPath);

	BNode node(&fRef);
	ASSERT_EQ(node.InitCheck(), B_OK);
	// One byte too many: 65533 bytes and the 4 of the type code make 65537, and the limit is
	// 65536.
	const std::string big(65533, 'b');
	// Linux allows names of 255 bytes and the prefix takes 11. So 245 letters give 256, one too
	// many, and 123 slashes double to 246 when escaped and give 257. The raw "user.haiku." names
	// are refused even where such an attribute exists, since it is reached as "x", and a plain
	// "user." name has no room for a type other than raw.
	struct Write {
		std::string name;
		type_code type;
		size_t size;
		status_t status;
	} writes[] = {
		{"trusted.t", B_RAW_TYPE, 1, B_NOT_ALLOWED},
		{"security.s", B_RAW_TYPE, 1, B_NOT_ALLOWED},
		{"system.posix_acl_access", B_RAW_TYPE, 1, B_NOT_ALLOWED},
		{"user.haiku.x", B_RAW_TYPE, 1, B_NOT_ALLOWED},
		{"user.haiku.new", B_RAW_TYPE, 1, B_NOT_ALLOWED},
		{"user.plain", B_STRING_TYPE, 1, B_BAD_TYPE},
		{std::string(245, 'n'), B_STRING_TYPE, 1, B_NAME_TOO_LONG},
		{std::string(123, '/'), B_STRING_TYPE, 1, B_NAME_TOO_LONG},
		// Type code and data exceed Linux's 64 KiB.
		{"huge", B_RAW_TYPE, big.size(), B_BUFFER_OVERFLOW},
	};
	for (const Write& write : writes) {
		SCOPED_TRACE(write.name.substr(0, 30));
		EXPECT_EQ(node.WriteAttr(write.name.c_str(), write.type, 0, big.data(),
			write.size), write.status);
	}
	// Protected namespaces are refused as not allowed, whether or not the attribute exists, while
	// an unknown name in the user namespace is simply not found.
	struct Remove {
		const char* name;
		status_t status;
	} removes[] = {
		{"trusted.t", B_NOT_ALLOWED},
		{"security.s", B_NOT_ALLOWED},
		{"system.posix_acl_access", B_NOT_ALLOWED},
		{"absent", B_ENTRY_NOT_FOUND},
		{"user.absent", B_ENTRY_NOT_FOUND},
	};
	for (const Remove& remove : removes)
		EXPECT_EQ(node.RemoveAttr(remove.name), remove.status) << remove.name;
	// A negative offset, and a null pointer with a size that is not zero, are bad arguments.
	EXPECT_EQ(node.WriteAttr("x", B_RAW_TYPE, -1, "a", 1), B_BAD_VALUE);
	EXPECT_EQ(node.WriteAttr("x", B_RAW_TYPE, 0, nullptr, 1), B_BAD_VALUE);

	EXPECT_EQ(raw_xattr_names(fPath), before);
	// The name list alone would miss a changed value, so "x" is read back too.
	EXPECT_TRUE(reads_as(node, {"x", B_STRING_TYPE, "x"}));
	if (haveTrusted) {
		EXPECT_TRUE(reads_as(node, {"trusted.t", B_RAW_TYPE, "t"}));
	}
}


TEST_P(NodeTest, LongestNamesListAndReadWhole)
{
	// Both names reach the limit of 255 bytes exactly: 11 for the prefix and 244 letters, or 5 for
	// "user." and 250 letters.
	const std::string typed(244, 't');
	const std::string plain = "user." + std::string(250, 'p');
	ASSERT_TRUE(set_raw(fPath, plain, "plain value"));
	BNode node(&fRef);
	ASSERT_EQ(node.WriteAttr(typed.c_str(), B_STRING_TYPE, 0, "v", 2), 2);
	// A rewind is accepted on a node that has not listed anything yet.
	ASSERT_EQ(node.RewindAttrs(), B_OK);

	// A buffer of exactly the documented size, so an overrun shows.
	auto buffer = std::make_unique<char[]>(B_ATTR_NAME_LENGTH);
	std::set<std::string> names;
	while (node.GetNextAttrName(buffer.get()) == B_OK)
		names.insert(buffer.get());
	EXPECT_EQ(names.count(typed), 1u);
	EXPECT_EQ(names.count(plain), 1u);
	EXPECT_TRUE(reads_as(node, {typed, B_STRING_TYPE, std::string("v", 2)}));
	EXPECT_TRUE(reads_as(node, {plain, B_RAW_TYPE, "plain value"}));
}


TEST_P(NodeTest, LargestValuesOrTheFileSystemsRefusal)
{
	BNode node(&fRef);
	ASSERT_EQ(node.InitCheck(), B_OK);
	// The largest value that fits: 65532 bytes and the 4 of the type code make 65536.
	const std::string largest(65532, 'L');
	ssize_t written = node.WriteAttr("largest", B_RAW_TYPE, 0, largest.data(),
		largest.size());
	if (IsExt4()) {
		// One block per inode, without the large-xattr feature.
		EXPECT_EQ(written, B_DEVICE_FULL);
	}
	// Elsewhere either outcome is accepted, but not half of one: the value is there whole, or the
	// attribute does not exist.
	if (written >= 0) {
		EXPECT_EQ(written, static_cast<ssize_t>(largest.size()));
		EXPECT_TRUE(reads_as(node, {"largest", B_RAW_TYPE, largest}));
	} else {
		attr_info info;
		EXPECT_EQ(node.GetAttrInfo("largest", &info), B_ENTRY_NOT_FOUND);
	}
}


TEST_P(NodeTest, BadTypedValuesFailOnlyTheirOwnRead)
{
	// Two bytes cannot hold a type code, so this value is bad data. Its name must still be listed
	// with the others.
	ASSERT_TRUE(set_raw(fPath, "user.haiku.short", "\x01\x02"));
	// A type code with nothing after it is a valid, empty value.
	ASSERT_TRUE(set_raw(fPath, "user.haiku.bare", typed_value(B_INT64_TYPE, "")));
	// Zero bytes are fine here, since a name outside "user.haiku." needs no type code.
	ASSERT_TRUE(set_raw(fPath, "user.zero", ""));
	BNode node(&fRef);
	const std::vector<std::string> names = own_names(node);
	EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
		(std::set<std::string>{"short", "bare", "user.zero"}));

	attr_info info = {};
	EXPECT_EQ(node.GetAttrInfo("short", &info), B_BAD_DATA);
	char buffer[8];
	// Any negative status will do, as long as no bytes are passed off as data.
	EXPECT_LT(node.ReadAttr("short", 0, 0, buffer, sizeof(buffer)), 0);
	EXPECT_TRUE(reads_as(node, {"bare", B_INT64_TYPE, ""}));
	EXPECT_TRUE(reads_as(node, {"user.zero", B_RAW_TYPE, ""}));
	EXPECT_EQ(node.GetAttrInfo("missing", &info), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(node.ReadAttr("missing", 0, 0, buffer, sizeof(buffer)), B_ENTRY_NOT_FOUND);
}


TEST_P(NodeTest, ValueChangingAfterItsInfoNeverOverrunsTheReader)
{
	const std::string longer(1000, 'g');
	ASSERT_TRUE(set_raw(fPath, "user.haiku.v", typed_value(B_RAW_TYPE, "four")));
	ASSERT_TRUE(set_raw(fPath, "user.haiku.w", typed_value(B_RAW_TYPE, longer)));
	BNode node(&fRef);

	// Info and the read that follows it see one value, even if it grew.
	attr_info info = {};
	// The node keeps the value seen here for the next read of the same name, which is why that
	// read still gives "four" after the change below.
	ASSERT_EQ(node.GetAttrInfo("v", &info), B_OK);
	ASSERT_EQ(info.size, 4);
	ASSERT_TRUE(set_raw(fPath, "user.haiku.v", typed_value(B_RAW_TYPE, longer)));
	// Exactly as large as the info said, the way a reader would allocate it.
	auto exact = std::make_unique<char[]>(4);
	EXPECT_EQ(node.ReadAttr("v", 0, 0, exact.get(), 4), 4);
	EXPECT_EQ(std::string(exact.get(), 4), "four");
	// The next read is of the value as it is now, cut to the buffer.
	EXPECT_EQ(node.ReadAttr("v", 0, 0, exact.get(), 4), 4);
	EXPECT_EQ(std::string(exact.get(), 4), "gggg");

	// A value that shrank gives a short count.
	ASSERT_EQ(node.GetAttrInfo("w", &info), B_OK);
	ASSERT_EQ(info.size, 1000);
	// Asking about "v" in between takes the place of what was kept for "w". The read below
	// therefore sees the new value of 4 bytes, not the 1000 announced.
	ASSERT_EQ(node.GetAttrInfo("v", &info), B_OK);
	ASSERT_TRUE(set_raw(fPath, "user.haiku.w", typed_value(B_RAW_TYPE, "tiny")));
	std::vector<char> buffer(1000);
	EXPECT_EQ(node.ReadAttr("w", 0, 0, buffer.data(), buffer.size()), 4);

	// Offsets within and past the data.
	EXPECT_EQ(node.ReadAttr("w", 0, 2, buffer.data(), buffer.size()), 2);
	EXPECT_EQ(std::string(buffer.data(), 2), "ny");
	EXPECT_EQ(node.ReadAttr("w", 0, 4, buffer.data(), buffer.size()), 0);
	EXPECT_EQ(node.ReadAttr("w", 0, 1 << 30, buffer.data(), buffer.size()), 0);
	EXPECT_EQ(node.ReadAttr("w", 0, -1, buffer.data(), buffer.size()), B_BAD_VALUE);
}


TEST_P(NodeTest, WritesAtAnOffsetGrowTheValueAndOffsetZeroReplacesIt)
{
	BNode node(&fRef);
	ASSERT_EQ(node.WriteAttr("v", B_STRING_TYPE, 0, "abcdef", 6), 6);
	// A write at offset 0 sets the whole value, so nothing of "def" is left behind the new 3
	// bytes.
	ASSERT_EQ(node.WriteAttr("v", B_STRING_TYPE, 0, "abc", 3), 3);
	EXPECT_TRUE(reads_as(node, {"v", B_STRING_TYPE, "abc"}));
	// The value was 3 bytes long, so positions 3 and 4 are filled with zeros and the length
	// becomes 7.
	ASSERT_EQ(node.WriteAttr("v", B_STRING_TYPE, 5, "XY", 2), 2);
	EXPECT_TRUE(reads_as(node, {"v", B_STRING_TYPE, std::string("abc\0\0XY", 7)}));
	// Inside the value only the given byte changes; the length stays 7.
	ASSERT_EQ(node.WriteAttr("v", B_STRING_TYPE, 1, "-", 1), 1);
	EXPECT_TRUE(reads_as(node, {"v", B_STRING_TYPE, std::string("a-c\0\0XY", 7)}));
	// The attribute does not exist yet, so it starts with two zeros before the "z".
	ASSERT_EQ(node.WriteAttr("user.p", B_RAW_TYPE, 2, "z", 1), 1);
	EXPECT_TRUE(reads_as(node, {"user.p", B_RAW_TYPE, std::string("\0\0z", 3)}));
	// The end would be at 65530 + 7 = 65537, past the 65532 bytes of data that fit beside a type
	// code.
	EXPECT_EQ(node.WriteAttr("v", B_STRING_TYPE, 65530, "toolong", 7), B_BUFFER_OVERFLOW);
}


TEST_P(NodeTest, NamesBeyondWhatLinuxListsAreAFailureNotTheEnd)
{
	if (IsExt4())
		GTEST_SKIP() << "ext4 holds far less than a 64 KiB name list per inode";
	// Names of 200 bytes: 327 fit the 64 KiB list, one more does not.
	auto name = [](int i) {
		std::string n = "user." + std::to_string(i);
		return n + std::string(199 - n.size(), 'n');
	};
	int count = 0;
	// With size 0, llistxattr returns the bytes the list needs. The loop stops when another 200
	// would not fit, so names already there lower the count without breaking the test.
	while (llistxattr(fPath.c_str(), nullptr, 0) + 200 <= XATTR_LIST_MAX) {
		ASSERT_TRUE(set_raw(fPath, name(count), "v")) << count;
		count++;
	}
	BNode full(&fRef);
	EXPECT_EQ(list_names(full).size(), static_cast<size_t>(count));

	ASSERT_TRUE(set_raw(fPath, name(count), "v"));
	// Confirms that Linux itself now refuses the list even with the largest buffer; otherwise the
	// checks below would prove nothing.
	std::vector<char> list(XATTR_LIST_MAX);
	ASSERT_LT(llistxattr(fPath.c_str(), list.data(), list.size()), 0)
		<< "Linux listed it all";
	char buffer[B_ATTR_NAME_LENGTH];
	BNode over(&fRef);
	ASSERT_EQ(over.InitCheck(), B_OK);
	EXPECT_EQ(over.GetNextAttrName(buffer), B_BUFFER_OVERFLOW);
	// Asked again, the node repeats the failure, so a caller does not mistake a later call for a
	// normal end.
	EXPECT_EQ(over.GetNextAttrName(buffer), B_BUFFER_OVERFLOW);
	// Every attribute is still there to read by name.
	EXPECT_TRUE(reads_as(over, {name(count), B_RAW_TYPE, "v"}));
}


TEST_P(NodeTest, SymbolicLinksAreNodesOfTheirOwn)
{
	// Set on the target, so that following the link anywhere below would show up.
	ASSERT_EQ(set_raw(fPath, "user.haiku.target", typed_value(B_STRING_TYPE, "t")), true);
	const std::string link = *fTemp / "l";
	ASSERT_EQ(symlink("f", link.c_str()), 0);

	const entry_ref linkRef = ref_for(link);
	BNode byRef(&linkRef);
	BNode byPath(link.c_str());
	// Opening by reference and by path must treat the link alike.
	for (BNode* node : {&byRef, &byPath}) {
		ASSERT_EQ(node->InitCheck(), B_OK);
		struct stat st;
		ASSERT_EQ(node->GetStat(&st), B_OK);
		EXPECT_TRUE(S_ISLNK(st.st_mode));
		// What the link itself holds, nothing of its target's.
		EXPECT_EQ(list_names(*node).size(), raw_xattr_names(link).size());
		attr_info info;
		EXPECT_EQ(node->GetAttrInfo("target", &info), B_ENTRY_NOT_FOUND);
		// Linux allows no user attributes on symbolic links, so changes are refused; they must not
		// land on the target.
		EXPECT_EQ(node->WriteAttr("new", B_STRING_TYPE, 0, "n", 1), B_NOT_ALLOWED);
		EXPECT_EQ(node->RemoveAttr("target"), B_NOT_ALLOWED);
	}
	// The target still has its one attribute and has gained none.
	EXPECT_EQ(raw_xattr_names(fPath), std::vector<std::string>{"user.haiku.target"});
}


TEST_P(NodeTest, ALinkThatReplacedTheEntryIsNotFollowed)
{
	ASSERT_TRUE(set_raw(fPath, "user.haiku.mine", typed_value(B_STRING_TYPE, "m")));
	const std::string other = *fTemp / "other";
	ASSERT_EQ(close(creat(other.c_str(), 0644)), 0);
	ASSERT_TRUE(set_raw(other, "user.haiku.theirs", typed_value(B_STRING_TYPE, "t")));

	BNode before(&fRef);
	ASSERT_EQ(before.InitCheck(), B_OK);
	const std::string link = *fTemp / "l";
	ASSERT_EQ(symlink(other.c_str(), link.c_str()), 0);
	// The rename puts the link in place of "f" under the same name, so the same reference now
	// names the link.
	ASSERT_EQ(rename(link.c_str(), fPath.c_str()), 0);

	// Opened before: still the original inode.
	EXPECT_TRUE(reads_as(before, {"mine", B_STRING_TYPE, "m"}));
	// Opened after: the link, never the file it points to.
	BNode after(&fRef);
	ASSERT_EQ(after.InitCheck(), B_OK);
	attr_info info;
	EXPECT_EQ(after.GetAttrInfo("theirs", &info), B_ENTRY_NOT_FOUND);
	// A refused write here and the unchanged value below show that the other file was not reached
	// through the link.
	EXPECT_EQ(after.WriteAttr("theirs", B_STRING_TYPE, 0, "x", 1), B_NOT_ALLOWED);
	BNode target(other.c_str());
	EXPECT_TRUE(reads_as(target, {"theirs", B_STRING_TYPE, "t"}));
}


TEST_P(NodeTest, FifosAndDevicesOpenWithoutBlocking)
{
	const std::string fifo = *fTemp / "p";
	ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
	// Opening a FIFO for reading would block forever.
	kestrine_test::Watchdog watchdog;
	const entry_ref fifoRef = ref_for(fifo);
	BNode byRef(&fifoRef);
	BNode device("/dev/null");
	for (BNode* node : {&byRef, &device}) {
		ASSERT_EQ(node->InitCheck(), B_OK);
		// Starts as B_OK, so the check below passes only if the listing really reported its end.
		status_t end = B_OK;
		list_names(*node, &end);
		EXPECT_EQ(end, B_ENTRY_NOT_FOUND);
		// Linux keeps user xattrs to files and directories.
		EXPECT_EQ(node->WriteAttr("x", B_STRING_TYPE, 0, "x", 1), B_NOT_ALLOWED);
		attr_info info;
		EXPECT_EQ(node->GetAttrInfo("x", &info), B_ENTRY_NOT_FOUND);
	}
	struct stat st;
	ASSERT_EQ(byRef.GetStat(&st), B_OK);
	EXPECT_TRUE(S_ISFIFO(st.st_mode));
}


TEST_P(NodeTest, ANodeRemovedWhileOpenKeepsWorkingOnItsInode)
{
	BNode node(&fRef);
	ASSERT_EQ(node.WriteAttr("kept", B_STRING_TYPE, 0, "k", 1), 1);
	// This removes the file's only name, but the inode lives on as long as the open node holds it.
	ASSERT_EQ(unlink(fPath.c_str()), 0);

	EXPECT_EQ(own_names(node), std::vector<std::string>{"kept"});
	EXPECT_TRUE(reads_as(node, {"kept", B_STRING_TYPE, "k"}));
	EXPECT_EQ(node.WriteAttr("late", B_STRING_TYPE, 0, "l", 1), 1);
	EXPECT_EQ(node.RemoveAttr("kept"), B_OK);

	// A new node has to look the name up again and finds nothing, whatever the older node still
	// holds.
	BNode again(&fRef);
	EXPECT_EQ(again.InitCheck(), B_ENTRY_NOT_FOUND);
	char buffer[B_ATTR_NAME_LENGTH];
	// A node whose setup failed answers later calls with the status of that failure, not with
	// B_NO_INIT.
	EXPECT_EQ(again.GetNextAttrName(buffer), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(again.WriteAttr("x", B_STRING_TYPE, 0, "x", 1), B_ENTRY_NOT_FOUND);
}


TEST_P(NodeTest, PermissionsOfTheFileHold)
{
	// On the same file system where other users can reach it, else in /tmp;
	// the modes deny the owner too, for a run that is not root.
	TempDir shared(GetParam(), TempDir::Reach::Everyone);
	ASSERT_TRUE(shared.IsValid());
	const std::string readablePath = shared / "f";
	ASSERT_EQ(close(creat(readablePath.c_str(), 0644)), 0);
	// The attributes are written while the files are still writable; the modes that forbid it come
	// after.
	ASSERT_TRUE(set_raw(readablePath, "user.haiku.a", typed_value(B_STRING_TYPE, "a")));
	const std::string secret = shared / "secret";
	ASSERT_EQ(close(creat(secret.c_str(), 0600)), 0);
	ASSERT_TRUE(set_raw(secret, "user.haiku.s", typed_value(B_STRING_TYPE, "s")));
	ASSERT_EQ(chmod(secret.c_str(), 0), 0);
	ASSERT_EQ(chmod(readablePath.c_str(), 0444), 0);
	// Both references are made before rights are dropped, so the child tests the files' own
	// permissions and not the lookup of their paths.
	const entry_ref readableRef = ref_for(readablePath);
	const entry_ref secretRef = ref_for(secret);

	// Checked in a child without the power to override permissions; each
	// failing check gives its own exit code.
	int result = run_unprivileged([&]() {
		BNode readable(&readableRef);
		if (readable.InitCheck() != B_OK)
			return 1;
		if (!reads_as(readable, {"a", B_STRING_TYPE, "a"}))
			return 2;
		if (readable.WriteAttr("b", B_STRING_TYPE, 0, "b", 1) != B_PERMISSION_DENIED)
			return 3;
		if (readable.RemoveAttr("a") != B_PERMISSION_DENIED)
			return 4;
		BNode unreadable(&secretRef);
		attr_info info;
		// Setting up the node succeeds even with mode 0. The refusal comes with the attribute
		// call.
		if (unreadable.InitCheck() != B_OK)
			return 5;
		if (unreadable.GetAttrInfo("s", &info) != B_PERMISSION_DENIED)
			return 6;
		return 0;
	});
	EXPECT_EQ(result, 0);
	// Read again in the parent, to see that the refused removal left the value in place.
	BNode node(&readableRef);
	EXPECT_TRUE(reads_as(node, {"a", B_STRING_TYPE, "a"}));
}


TEST_P(NodeTest, UnsetNodesAndBadArgumentsFailCleanly)
{
	// A node that was never set answers each of these calls with B_NO_INIT.
	BNode unset;
	char buffer[B_ATTR_NAME_LENGTH];
	attr_info info;
	struct stat st;
	EXPECT_EQ(unset.InitCheck(), B_NO_INIT);
	EXPECT_EQ(unset.GetNextAttrName(buffer), B_NO_INIT);
	EXPECT_EQ(unset.GetAttrInfo("a", &info), B_NO_INIT);
	EXPECT_EQ(unset.ReadAttr("a", 0, 0, buffer, 1), B_NO_INIT);
	EXPECT_EQ(unset.WriteAttr("a", B_RAW_TYPE, 0, "a", 1), B_NO_INIT);
	EXPECT_EQ(unset.RemoveAttr("a"), B_NO_INIT);
	EXPECT_EQ(unset.GetStat(&st), B_NO_INIT);

	// A reference to a missing leaf can be made, since its directory exists; the node is what
	// fails.
	entry_ref missing = ref_for(*fTemp / "missing");
	// A directory number expected to match nothing on this device.
	entry_ref unknown(fRef.device, 1u << 30, "f");
	// The leaf must be a single name. One with a slash is refused as a bad value before it is
	// looked for.
	entry_ref slashed(fRef.device, fRef.directory, "a/b");
	EXPECT_EQ(BNode(&missing).InitCheck(), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(BNode(&unknown).InitCheck(), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(BNode(&slashed).InitCheck(), B_BAD_VALUE);
	// The cast picks the constructor, as a bare nullptr would fit both the reference and the path
	// one.
	EXPECT_EQ(BNode(static_cast<const entry_ref*>(nullptr)).InitCheck(), B_BAD_VALUE);
	EXPECT_EQ(BNode("").InitCheck(), B_BAD_VALUE);

	// Set up properly, so the failures below come from the null arguments and not from the node.
	BNode node(&fRef);
	EXPECT_EQ(node.GetNextAttrName(nullptr), B_BAD_VALUE);
	EXPECT_EQ(node.GetAttrInfo(nullptr, &info), B_BAD_VALUE);
	EXPECT_EQ(node.ReadAttr(nullptr, 0, 0, buffer, 1), B_BAD_VALUE);
	node.Unset();
	EXPECT_EQ(node.InitCheck(), B_NO_INIT);
}


// The empty string stands for the work tree. Test names may hold only letters and digits, so a
// path cannot serve as the suffix and each place gets a word of its own.
INSTANTIATE_TEST_SUITE_P(FileSystems, NodeTest, testing::Values("/dev/shm", ""),
	[](const testing::TestParamInfo<const char*>& info) {
		return std::string(info.param).empty() ? "WorkTree" : "Tmpfs";
	});


TEST(ForeignFileSystemTest, ReadOnlyAndXattrLessFileSystemsRefuseWrites)
{
	// A read-only tmpfs in a mount namespace of a child's own, so nothing
	// outside sees it.
	TempDir temp("/dev/shm");
	ASSERT_TRUE(temp.IsValid());
	const std::string mountPoint = temp.Path();
	int result = [&]() {
		// The exit codes tell the outcomes apart: 77 when the namespace or mount was not
		// permitted, 78 when preparing the file failed, and 1 to 3 for the checks themselves.
		pid_t child = fork();
		if (child == 0) {
			// Unsharing alone is not enough: mounts marked as shared would still pass between the
			// namespaces, so all of them are made private before the new one is added.
			if (unshare(CLONE_NEWNS) != 0
				|| mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
				|| mount("none", mountPoint.c_str(), "tmpfs", 0, nullptr) != 0)
				_exit(77);
			const std::string file = mountPoint + "/f";
			// File and attribute have to be in place before the remount, after which nothing can
			// be written.
			if (close(creat(file.c_str(), 0644)) != 0
				|| !set_raw(file, "user.haiku.a", typed_value(B_STRING_TYPE, "a"))
				|| mount(nullptr, mountPoint.c_str(), nullptr, MS_REMOUNT | MS_RDONLY,
					nullptr) != 0)
				_exit(78);
			BNode node(file.c_str());
			if (!reads_as(node, {"a", B_STRING_TYPE, "a"}))
				_exit(1);
			if (node.WriteAttr("b", B_STRING_TYPE, 0, "b", 1) != B_READ_ONLY_DEVICE)
				_exit(2);
			if (node.RemoveAttr("a") != B_READ_ONLY_DEVICE)
				_exit(3);
			// Leaves at once with _exit, so the child runs no destructors, such as the one of the
			// directory object it shares with the parent, and no test framework code.
			_exit(0);
		}
		int status = 0;
		// A failed fork or a child ended by a signal gives -1, which counts as a failure and not
		// as a skip.
		if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
			return -1;
		return WEXITSTATUS(status);
	}();
	if (result == 77)
		GTEST_SKIP() << "no right to make a mount namespace here";
	EXPECT_EQ(result, 0);

	// /proc keeps no xattrs at all.
	BNode proc("/proc/self/status");
	ASSERT_EQ(proc.InitCheck(), B_OK);
	// Reported apart from B_NOT_ALLOWED: here the file system has no attributes at all. Listing is
	// no error, though, and simply ends at once.
	EXPECT_EQ(proc.WriteAttr("x", B_STRING_TYPE, 0, "x", 1), B_NOT_SUPPORTED);
	char buffer[B_ATTR_NAME_LENGTH];
	EXPECT_EQ(proc.GetNextAttrName(buffer), B_ENTRY_NOT_FOUND);
}
