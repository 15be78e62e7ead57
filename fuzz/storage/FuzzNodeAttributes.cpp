// A node's attributes through BNode, against what the file system really
// holds, after random xattrs written by "another program" and random
// attribute writes and removals of our own. Runs on one scratch file on
// tmpfs (/dev/shm), emptied before every input.
//
// Input: up to 16 operations, each an opcode, a name and its bytes.
//
// What must hold, checked against listxattr/getxattr on the same file:
//  - the listing gives, in the file system's order, exactly the names that
//    the mapping makes of the listed xattrs, and then B_ENTRY_NOT_FOUND;
//  - each listed name's information and data are those of its xattr's
//    decoded value (a typed value too short for its type code is a read
//    failure), from any offset, whichever name was asked about before;
//  - a write that reports success stored what the mapping says, and one
//    that reports failure changed nothing; a removal takes away exactly its
//    own xattr, and names outside the user namespace are never changed;
//  - writing back what a listed name read leaves every xattr as it was,
//    byte for byte, whatever the name (malformed escapes, namespaces behind
//    the typed prefix), or is refused outside the user namespace.

#include <fuzzer/FuzzedDataProvider.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <Node.h>
#include <TypeConstants.h>
#include <XattrMapping.h>

namespace {

using Kind = XattrMapping::Kind;
using Xattrs = std::map<std::string, std::string>;

void
Check(bool condition)
{
	if (!condition)
		__builtin_trap();
}


struct ScratchFile {
	ScratchFile()
	{
		char name[] = "/dev/shm/kestrine-fuzz-node-XXXXXX";
		int fd = mkstemp(name);
		Check(fd >= 0);
		close(fd);
		path = name;
	}

	~ScratchFile()
	{
		unlink(path.c_str());
	}

	std::string path;
};


const std::string&
Path()
{
	static ScratchFile file;
	return file.path;
}


// The listed xattr names, in the file system's order.
std::vector<std::string>
ListRaw()
{
	std::vector<std::string> names;
	ssize_t size = listxattr(Path().c_str(), nullptr, 0);
	Check(size >= 0);
	std::vector<char> buffer(static_cast<size_t>(size) + 1);
	size = listxattr(Path().c_str(), buffer.data(), buffer.size());
	Check(size >= 0);
	for (ssize_t at = 0; at < size; at += static_cast<ssize_t>(strlen(&buffer[at])) + 1)
		names.emplace_back(&buffer[at]);
	return names;
}


Xattrs
ReadRaw()
{
	Xattrs xattrs;
	for (const std::string& name : ListRaw()) {
		ssize_t size = getxattr(Path().c_str(), name.c_str(), nullptr, 0);
		Check(size >= 0);
		std::vector<char> value(static_cast<size_t>(size) + 1);
		size = getxattr(Path().c_str(), name.c_str(), value.data(), value.size());
		Check(size >= 0);
		xattrs[name].assign(value.data(), static_cast<size_t>(size));
	}
	return xattrs;
}


void
Empty()
{
	for (const std::string& name : ListRaw())
		Check(removexattr(Path().c_str(), name.c_str()) == 0);
}


std::string
Name(FuzzedDataProvider& input)
{
	static const char* const kStarts[] = {"user.", "trusted.", "", "user.x/%", ""};
	std::string name = kStarts[input.ConsumeIntegralInRange<size_t>(0,
		std::size(kStarts) - 1)];
	if (input.ConsumeBool())
		name.insert(0, XattrMapping::kTypedPrefix);
	name.append(input.ConsumeRandomLengthString(40).c_str());
	return name;
}


// Another program's xattr, as it wrote it.
void
SetRaw(FuzzedDataProvider& input)
{
	std::string name = Name(input);
	if (!XattrMapping::BeginsWithNamespace(name.c_str()))
		name.insert(0, "user.");
	const std::string value = input.ConsumeRandomLengthString(64);
	setxattr(Path().c_str(), name.c_str(), value.data(), value.size(), 0);
}


void
Write(BNode& node, FuzzedDataProvider& input)
{
	const std::string name = Name(input);
	const type_code type = input.ConsumeBool() ? B_RAW_TYPE : input.ConsumeIntegral<uint32>();
	const off_t offset = input.ConsumeBool() ? 0 : input.ConsumeIntegralInRange<off_t>(0, 80);
	const std::string bytes = input.ConsumeRandomLengthString(64);

	const Xattrs before = ReadRaw();
	const ssize_t written = node.WriteAttr(name.c_str(), type, offset, bytes.data(),
		bytes.size());
	const Xattrs after = ReadRaw();
	if (written < 0) {
		Check(after == before);
		return;
	}
	Check(written == static_cast<ssize_t>(bytes.size()));
	Check(XattrMapping::CheckWritable(name.c_str()) == B_OK);

	std::string xattr;
	Kind kind;
	Check(XattrMapping::XattrForAttribute(name.c_str(), &xattr, &kind) == B_OK);
	Check(kind == Kind::Typed || type == B_RAW_TYPE);
	// Only that one xattr changed, and it now holds the bytes at the offset.
	Xattrs others = after;
	others.erase(xattr);
	Xattrs othersBefore = before;
	othersBefore.erase(xattr);
	Check(others == othersBefore);

	auto stored = after.find(xattr);
	Check(stored != after.end());
	type_code storedType;
	const uint8* data;
	size_t size;
	Check(XattrMapping::DecodeValue(kind, stored->second.data(), stored->second.size(),
		&storedType, &data, &size) == B_OK);
	// Offset 0 replaces the value; a larger one writes into the old data,
	// which keeps its bytes around the write and grows by zeros to reach it.
	std::string expected;
	auto old = before.find(xattr);
	type_code oldType;
	const uint8* oldData;
	size_t oldSize;
	if (offset > 0 && old != before.end()
		&& XattrMapping::DecodeValue(kind, old->second.data(), old->second.size(),
			&oldType, &oldData, &oldSize) == B_OK)
		expected.assign(reinterpret_cast<const char*>(oldData), oldSize);
	const size_t end = static_cast<size_t>(offset) + bytes.size();
	if (expected.size() < end)
		expected.resize(end, '\0');
	expected.replace(static_cast<size_t>(offset), bytes.size(), bytes);
	Check(storedType == type && size == expected.size());
	Check(memcmp(data, expected.data(), size) == 0);
}


void
Remove(BNode& node, FuzzedDataProvider& input, const std::string& listedName)
{
	const std::string name = input.ConsumeBool() ? listedName : Name(input);
	const Xattrs before = ReadRaw();
	const status_t status = node.RemoveAttr(name.c_str());
	Xattrs after = ReadRaw();
	if (status != B_OK) {
		Check(after == before);
		return;
	}
	std::string xattr;
	Kind kind;
	Check(XattrMapping::XattrForAttribute(name.c_str(), &xattr, &kind) == B_OK);
	Check(xattr.compare(0, 5, "user.") == 0);
	Xattrs expected = before;
	Check(expected.erase(xattr) == 1);
	Check(after == expected);
}


// Everything the node shows, against the xattrs as they are.
std::vector<std::string>
CheckListing(BNode& node, FuzzedDataProvider& input)
{
	const std::vector<std::string> raw = ListRaw();
	const Xattrs values = ReadRaw();
	Check(node.RewindAttrs() == B_OK);

	std::vector<std::string> names;
	char buffer[B_ATTR_NAME_LENGTH];
	for (const std::string& xattr : raw) {
		Check(node.GetNextAttrName(buffer) == B_OK);
		std::string expected;
		XattrMapping::AttributeForXattr(xattr.c_str(), &expected);
		Check(expected == buffer);
		names.push_back(expected);
	}
	Check(node.GetNextAttrName(buffer) == B_ENTRY_NOT_FOUND);

	for (size_t i = 0; i < names.size(); i++) {
		// Asked about one name, read another now and then: the answer is
		// always the value of the name read.
		const size_t read = input.ConsumeBool()
			? input.ConsumeIntegralInRange<size_t>(0, names.size() - 1) : i;
		attr_info info;
		const status_t infoStatus = node.GetAttrInfo(names[i].c_str(), &info);

		std::string xattr;
		Kind kind;
		Check(XattrMapping::XattrForAttribute(names[read].c_str(), &xattr, &kind) == B_OK);
		const std::string& value = values.at(xattr);
		type_code type;
		const uint8* data;
		size_t size;
		const status_t decoded = XattrMapping::DecodeValue(kind, value.data(),
			value.size(), &type, &data, &size);
		if (read == i) {
			Check(infoStatus == decoded);
			if (decoded == B_OK)
				Check(info.type == type && info.size == static_cast<off_t>(size));
		}

		const off_t offset = input.ConsumeIntegralInRange<off_t>(0, 70);
		const size_t length = input.ConsumeIntegralInRange<size_t>(0, 70);
		std::vector<uint8> bytes(length + 1, 0xA5);
		const ssize_t count = node.ReadAttr(names[read].c_str(), B_ANY_TYPE, offset,
			bytes.data(), length);
		if (decoded != B_OK) {
			Check(count == decoded);
			continue;
		}
		const size_t available = static_cast<size_t>(offset) < size
			? size - static_cast<size_t>(offset) : 0;
		Check(count == static_cast<ssize_t>(std::min(length, available)));
		Check(count == 0 || memcmp(bytes.data(), data + offset, count) == 0);
		Check(bytes[length] == 0xA5);	// never past what was asked

		if (read != i)
			continue;
		// Writing back what was read restores it byte for byte, or is
		// refused outside the user namespace and changes nothing.
		const ssize_t written = node.WriteAttr(names[i].c_str(), type, 0, data, size);
		Check(ReadRaw() == values);
		if (written < 0)
			Check(written == B_NOT_ALLOWED && kind == Kind::Plain
				&& xattr.compare(0, 5, "user.") != 0);
		else
			Check(written == static_cast<ssize_t>(size));
	}
	return names;
}

}	// namespace


extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
	FuzzedDataProvider input(bytes, size);
	Empty();
	BNode node(Path().c_str());
	Check(node.InitCheck() == B_OK);

	std::vector<std::string> listed{""};
	const int steps = input.ConsumeIntegralInRange(1, 16);
	for (int step = 0; step < steps && input.remaining_bytes() > 0; step++) {
		switch (input.ConsumeIntegralInRange(0, 3)) {
			case 0:
				SetRaw(input);
				break;
			case 1:
				Write(node, input);
				break;
			case 2:
				Remove(node, input, listed[input.ConsumeIntegralInRange<size_t>(0,
					listed.size() - 1)]);
				break;
			default:
				listed = CheckListing(node, input);
				if (listed.empty())
					listed.push_back("");
				break;
		}
	}
	CheckListing(node, input);
	return 0;
}
