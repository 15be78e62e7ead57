// Every xattr of a node is one attribute and back: random sets of xattrs,
// names that collide and names the typed convention cannot hold included,
// are listed, read, removed and written back through BNode, and the file
// system must hold exactly what it held, byte for byte. On a tmpfs (or the
// first file system here that takes user xattrs) and on a btrfs loop image.

#include <Node.h>

#include <TypeConstants.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "XattrTools.h"

namespace {

using Xattrs = std::map<std::string, std::string>;

Xattrs
dump(const std::string& path)
{
	Xattrs values;
	for (const std::string& name : raw_xattr_names(path)) {
		std::vector<char> buffer(XATTR_SIZE_MAX);
		ssize_t size = lgetxattr(path.c_str(), name.c_str(), buffer.data(), buffer.size());
		if (size >= 0)
			values[name].assign(buffer.data(), static_cast<size_t>(size));
	}
	return values;
}


std::string
printable(const std::string& bytes)
{
	std::string text;
	for (unsigned char c : bytes) {
		if (c >= 0x20 && c < 0x7f)
			text += static_cast<char>(c);
		else {
			char escape[8];
			snprintf(escape, sizeof(escape), "\\x%02x", c);
			text += escape;
		}
	}
	return text;
}


// Lists, reads, removes and writes back every attribute of the file at
// path; what went wrong, or nothing. Leaves the file as it found it.
std::vector<std::string>
check_bijection(const std::string& path)
{
	std::vector<std::string> problems;
	const Xattrs original = dump(path);
	BNode node(path.c_str());
	if (node.InitCheck() != B_OK)
		return {"the node does not open"};

	std::vector<std::string> names;
	char buffer[B_ATTR_NAME_LENGTH];
	status_t end;
	while ((end = node.GetNextAttrName(buffer)) == B_OK)
		names.emplace_back(buffer);
	if (end != B_ENTRY_NOT_FOUND)
		problems.push_back("the listing failed: " + std::string(strerror_status(end)));
	if (names.size() != original.size())
		problems.push_back("listed " + std::to_string(names.size()) + " names for "
			+ std::to_string(original.size()) + " xattrs");
	if (std::set<std::string>(names.begin(), names.end()).size() != names.size())
		problems.push_back("a name is listed twice");

	// Which xattr each name reaches, found by what its removal takes away.
	std::map<std::string, std::string> reached;
	for (const std::string& name : names) {
		const std::string where = "\"" + printable(name) + "\": ";
		attr_info info = {};
		std::string data;
		const status_t infoStatus = node.GetAttrInfo(name.c_str(), &info);
		if (infoStatus == B_OK) {
			data.resize(static_cast<size_t>(info.size));
			if (node.ReadAttr(name.c_str(), 0, 0, data.data(), data.size()) != info.size)
				problems.push_back(where + "the data does not read whole");
		} else if (infoStatus != B_BAD_DATA) {
			problems.push_back(where + "does not read: " + strerror_status(infoStatus));
			continue;
		}

		const status_t removed = node.RemoveAttr(name.c_str());
		Xattrs after = dump(path);
		if (removed == B_NOT_ALLOWED) {
			// Outside the user namespace: shown as it is, never changed.
			if (after != original)
				problems.push_back(where + "a refused removal changed the node");
			auto own = original.find(name);
			if (own == original.end() || name.starts_with("user.")) {
				problems.push_back(where + "refused, yet not another namespace's xattr");
				continue;
			}
			if (infoStatus != B_OK || info.type != B_RAW_TYPE || data != own->second)
				problems.push_back(where + "does not read as its own raw bytes");
			if (node.WriteAttr(name.c_str(), B_RAW_TYPE, 0, data.data(), data.size())
					!= B_NOT_ALLOWED || dump(path) != original)
				problems.push_back(where + "writing it was not refused");
			reached[name] = name;
			continue;
		}
		if (removed != B_OK) {
			problems.push_back(where + "does not remove: " + strerror_status(removed));
			continue;
		}
		std::vector<std::string> gone;
		for (const auto& [xattr, value] : original) {
			auto left = after.find(xattr);
			if (left == after.end())
				gone.push_back(xattr);
			else if (left->second != value)
				problems.push_back(where + "its removal changed " + printable(xattr));
		}
		if (gone.size() != 1 || after.size() + 1 != original.size()) {
			problems.push_back(where + "its removal took " + std::to_string(gone.size())
				+ " xattrs");
			for (const std::string& xattr : gone) {
				const std::string& value = original.at(xattr);
				lsetxattr(path.c_str(), xattr.c_str(), value.data(), value.size(), 0);
			}
			continue;
		}
		const std::string& xattr = gone.front();
		if (!reached.emplace(xattr, name).second)
			problems.push_back(where + "reaches the xattr of \"" + printable(reached[xattr])
				+ "\" too");

		if (infoStatus == B_BAD_DATA) {
			// A typed value shorter than its type code has nothing to write back.
			const std::string& value = original.at(xattr);
			lsetxattr(path.c_str(), xattr.c_str(), value.data(), value.size(), 0);
			continue;
		}
		const ssize_t written = node.WriteAttr(name.c_str(), info.type, 0, data.data(),
			data.size());
		if (written != static_cast<ssize_t>(data.size()))
			problems.push_back(where + "does not write back: "
				+ strerror_status(static_cast<status_t>(written)));
		if (dump(path) != original) {
			problems.push_back(where + "writing back what was read did not restore "
				+ printable(xattr));
			const std::string& value = original.at(xattr);
			lsetxattr(path.c_str(), xattr.c_str(), value.data(), value.size(), 0);
		}
	}
	if (reached.size() != original.size())
		problems.push_back("names reach " + std::to_string(reached.size()) + " of "
			+ std::to_string(original.size()) + " xattrs");
	return problems;
}


// Random xattr names around every decision of the convention: typed ones,
// escapes whole and broken, namespaces behind the prefix, names that
// decode alike, plain user names and (as root) other namespaces.
class XattrSet {
public:
	explicit XattrSet(unsigned seed) : fRandom(seed) {}

	Xattrs Make(bool otherNamespaces)
	{
		static const char* const kStarts[] = {"user.haiku.", "user.haiku.", "user.haiku.",
			"user.", "user.haiku.user.", "user.haiku.btrfs.", "user.haiku.trusted.",
			"user.haiku.Be.", "user.haiku.x9_-.", "user.haiku.user.haiku.", "trusted.",
			"security.kestrine."};
		static const char kRest[] = "ab%%%\\\\//..:X_-";
		Xattrs xattrs;
		const int count = Pick(12);
		for (int i = 0; i < count; i++) {
			std::string name = kStarts[Pick(std::size(kStarts) - (otherNamespaces ? 0 : 2))];
			const int length = Pick(7);
			for (int c = 0; c < length; c++)
				name += kRest[Pick(sizeof(kRest) - 1)];
			// Values: a type code and data mostly, sometimes too short for one.
			std::string value;
			const int size = Pick(3) == 0 ? Pick(4) : 4 + Pick(40);
			for (int b = 0; b < size; b++)
				value += static_cast<char>(Pick(256));
			xattrs[name] = value;
		}
		return xattrs;
	}

private:
	int Pick(size_t bound)
	{
		return static_cast<int>(std::uniform_int_distribution<size_t>(0, bound - 1)(fRandom));
	}

	std::mt19937 fRandom;
};


// Sets xattrs on path, leaving out those this file system or user refuses.
void
set_xattrs(const std::string& path, const Xattrs& xattrs)
{
	for (const std::string& name : raw_xattr_names(path)) {
		if (name.starts_with("user.") || name.starts_with("trusted.")
			|| name.starts_with("security.kestrine."))
			lremovexattr(path.c_str(), name.c_str());
	}
	for (const auto& [name, value] : xattrs)
		set_raw(path, name, value);
}


std::unique_ptr<TempDir>
temp_dir_with_user_xattrs()
{
	for (const char* base : {"/dev/shm", "/tmp", ""}) {
		auto temp = std::make_unique<TempDir>(base);
		if (temp->IsValid() && temp->TakesUserXattrs())
			return temp;
	}
	return nullptr;
}

}	// namespace


TEST(XattrBijectionTest, RandomXattrSetsListReadWriteAndRemoveOneToOne)
{
	std::unique_ptr<TempDir> temp = temp_dir_with_user_xattrs();
	if (temp == nullptr)
		GTEST_SKIP() << "no file system under /dev/shm, /tmp or the build directory takes "
			"user xattrs";
	const std::string path = *temp / "f";
	ASSERT_EQ(close(creat(path.c_str(), 0644)), 0);

	for (unsigned seed = 1; seed <= 300; seed++) {
		SCOPED_TRACE("seed " + std::to_string(seed));
		set_xattrs(path, XattrSet(seed).Make(geteuid() == 0));
		const Xattrs before = dump(path);
		for (const std::string& problem : check_bijection(path))
			ADD_FAILURE() << problem;
		ASSERT_EQ(dump(path), before);
	}
}


TEST(XattrBijectionTest, WellFormedTypedNamesKeepTheirMeaning)
{
	std::unique_ptr<TempDir> temp = temp_dir_with_user_xattrs();
	if (temp == nullptr)
		GTEST_SKIP() << "no file system here takes user xattrs";
	const std::string path = *temp / "f";
	ASSERT_EQ(close(creat(path.c_str(), 0644)), 0);
	// As other tools of the convention store them.
	ASSERT_TRUE(set_raw(path, "user.haiku.BEOS:TYPE", typed_value(B_MIME_STRING_TYPE,
		std::string("text/plain", 11))));
	ASSERT_TRUE(set_raw(path, "user.haiku.a%\\b%%", typed_value(B_INT32_TYPE, "1234")));
	ASSERT_TRUE(set_raw(path, "user.haiku.Media.Title", typed_value(B_STRING_TYPE, "t")));
	ASSERT_TRUE(set_raw(path, "user.haiku.", typed_value(B_RAW_TYPE, "")));

	BNode node(path.c_str());
	std::map<std::string, std::pair<type_code, std::string>> seen;
	char buffer[B_ATTR_NAME_LENGTH];
	while (node.GetNextAttrName(buffer) == B_OK) {
		attr_info info = {};
		ASSERT_EQ(node.GetAttrInfo(buffer, &info), B_OK) << buffer;
		std::string data(static_cast<size_t>(info.size), '\0');
		ASSERT_EQ(node.ReadAttr(buffer, 0, 0, data.data(), data.size()), info.size);
		seen[buffer] = {info.type, data};
	}
	const std::map<std::string, std::pair<type_code, std::string>> expected = {
		{"BEOS:TYPE", {B_MIME_STRING_TYPE, std::string("text/plain", 11)}},
		{"a/b%", {B_INT32_TYPE, "1234"}},
		{"Media.Title", {B_STRING_TYPE, "t"}},
		{"", {B_RAW_TYPE, ""}},
	};
	EXPECT_EQ(seen, expected);
}


// Where a btrfs image can be made and loop-mounted (root, btrfs-progs, a
// loop device): the file system's own properties ("btrfs.compression")
// beside a typed attribute of the same name.
TEST(XattrBijectionTest, BtrfsPropertiesAreTheirOwnAttributes)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "loop mounting needs root";
	if (run_command("command -v mkfs.btrfs") != 0)
		GTEST_SKIP() << "mkfs.btrfs (package btrfs-progs) is not installed";
	if (access("/dev/loop-control", R_OK | W_OK) != 0)
		GTEST_SKIP() << "no loop device control here";
	TempDir temp;
	ASSERT_TRUE(temp.IsValid());
	const std::string image = temp / "btrfs.img";
	const std::string mountPoint = temp / "mnt";
	ASSERT_EQ(mkdir(mountPoint.c_str(), 0755), 0);
	ASSERT_EQ(run_command("truncate -s 128M " + shell_quote(image)
		+ " && mkfs.btrfs -q " + shell_quote(image)), 0);

	// Mounted in a mount namespace of a child's own: the mount (and, with
	// autoclear, the loop device) goes when the child does, whatever happens.
	int pipeFds[2];
	ASSERT_EQ(pipe(pipeFds), 0);
	pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0) {
		close(pipeFds[0]);
		auto say = [&](const std::string& text) {
			const std::string line = text + "\n";
			return write(pipeFds[1], line.data(), line.size());
		};
		if (unshare(CLONE_NEWNS) != 0
			|| mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
			|| run_command("mount -o loop " + shell_quote(image) + " "
				+ shell_quote(mountPoint)) != 0)
			_exit(77);
		const std::string file = mountPoint + "/f";
		if (close(creat(file.c_str(), 0644)) != 0
			|| lsetxattr(file.c_str(), "btrfs.compression", "zstd", 4, 0) != 0
			|| !set_raw(file, "user.haiku.btrfs.compression",
				typed_value(B_STRING_TYPE, "mine"))
			|| !set_raw(file, "user.haiku.compression", typed_value(B_STRING_TYPE, "typed")))
			_exit(78);

		BNode node(file.c_str());
		char buffer[4] = {};
		if (node.ReadAttr("btrfs.compression", 0, 0, buffer, sizeof(buffer)) != 4
			|| memcmp(buffer, "zstd", 4) != 0)
			say("\"btrfs.compression\" does not read the property");
		for (const std::string& problem : check_bijection(file))
			say(problem);
		// Random sets beside the property.
		for (unsigned seed = 1; seed <= 40; seed++) {
			Xattrs xattrs = XattrSet(seed).Make(true);
			xattrs.erase("btrfs.compression");
			set_xattrs(file, xattrs);
			for (const std::string& problem : check_bijection(file))
				say("seed " + std::to_string(seed) + ": " + problem);
		}
		_exit(0);
	}
	close(pipeFds[1]);
	std::string report;
	char chunk[4096];
	ssize_t count;
	while ((count = read(pipeFds[0], chunk, sizeof(chunk))) > 0)
		report.append(chunk, static_cast<size_t>(count));
	close(pipeFds[0]);
	int status = 0;
	ASSERT_EQ(waitpid(child, &status, 0), child);
	ASSERT_TRUE(WIFEXITED(status));
	if (WEXITSTATUS(status) == 77)
		GTEST_SKIP() << "the btrfs image does not mount here (no mount namespace or "
			"loop device)";
	ASSERT_EQ(WEXITSTATUS(status), 0) << "setting up the btrfs file failed";
	EXPECT_EQ(report, "");
}
