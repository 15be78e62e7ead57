/*
 * Exercises entries, references and paths against a real directory tree on disk. The fixture
 * builds the same small tree of files, links and link loops for each test below a fresh root, and
 * the tests go from path to entry or reference and back, comparing the resulting path strings.
 * Later tests rename, remove and recreate directories to see what a reference still names. The
 * last two also look at the descriptors that references keep open, which is state shared by the
 * whole process, so leftovers from elsewhere would change their counts.
 */
#include <Entry.h>

#include <Directory.h>
#include <DirectoryRegistry.h>
#include <Node.h>
#include <Path.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OpenDescriptors.h"
#include "TempDir.h"

namespace {

// Gives "(none)" when the entry has no path, so a failed lookup shows up as a mismatch and no
// string is built from a null pointer.
std::string
path_of(const BEntry& entry)
{
	BPath path;
	entry.GetPath(&path);
	return path.Path() != nullptr ? path.Path() : "(none)";
}


class EntryTest : public testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(fTemp.IsValid());
		// GetPath results are compared as strings, so a symbolic link in the temporary directory's
		// own path must be resolved first. With a null buffer realpath allocates the result, which
		// is freed below.
		char* real = realpath(fTemp.Path().c_str(), nullptr);
		ASSERT_NE(real, nullptr);
		fRoot = real;
		free(real);
		ASSERT_EQ(mkdir(At("d").c_str(), 0755), 0);
		ASSERT_EQ(mkdir(At("sub").c_str(), 0755), 0);
		// A failed creat returns -1 and close then fails too, so one check covers both calls.
		ASSERT_EQ(close(creat(At("d/f").c_str(), 0644)), 0);
		ASSERT_EQ(mkfifo(At("d/p").c_str(), 0644), 0);
		ASSERT_EQ(symlink("f", At("d/l1").c_str()), 0);
		ASSERT_EQ(symlink("l1", At("d/l2").c_str()), 0);
		// Relative targets resolve from the link's own directory, so this is a chain of three:
		// sub/l3 to d/l2, to d/l1, to d/f.
		ASSERT_EQ(symlink("../d/l2", At("sub/l3").c_str()), 0);
		ASSERT_EQ(symlink(At("d").c_str(), At("sub/abs").c_str()), 0);
		ASSERT_EQ(symlink("nowhere", At("d/dangling").c_str()), 0);
		// Here the target's directory is missing as well, while for "dangling" only the last
		// component is. Traversal treats the two differently.
		ASSERT_EQ(symlink("nodir/x", At("d/lost").c_str()), 0);
		ASSERT_EQ(symlink("loop2", At("d/loop1").c_str()), 0);
		ASSERT_EQ(symlink("loop1", At("d/loop2").c_str()), 0);
	}

	std::string At(const std::string& leaf) const { return fRoot + "/" + leaf; }

	TempDir fTemp;
	std::string fRoot;
};

}	// namespace


TEST_F(EntryTest, TraversalFollowsLinkAfterLink)
{
	// Both path and target are relative to fRoot. The target is null in rows where setting the
	// entry up must fail.
	struct Case {
		const char* path;
		bool traverse;
		status_t status;
		const char* target;
		bool exists;
	} cases[] = {
		{"d/f", false, B_OK, "d/f", true},
		{"d/l2", false, B_OK, "d/l2", true},
		{"d/l2", true, B_OK, "d/f", true},
		{"sub/l3", true, B_OK, "d/f", true},
		{"sub/abs", true, B_OK, "d", true},
		{"sub/abs/l1", true, B_OK, "d/f", true},
		// Abstract entries: what a dangling link points to, or nothing yet.
		{"d/missing", true, B_OK, "d/missing", false},
		{"d/dangling", true, B_OK, "d/nowhere", false},
		{"d/lost", true, B_ENTRY_NOT_FOUND, nullptr, false},
		{"d/loop1", false, B_OK, "d/loop1", true},
		{"d/loop1", true, B_LINK_LIMIT, nullptr, false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::string(c.path) + (c.traverse ? " traversed" : ""));
		BEntry entry(At(c.path).c_str(), c.traverse);
		ASSERT_EQ(entry.InitCheck(), c.status);
		EXPECT_EQ(entry.Exists(), c.exists);
		// A failed entry repeats its own status from GetRef and leaves the path unset.
		if (c.status != B_OK) {
			entry_ref ref;
			EXPECT_EQ(entry.GetRef(&ref), c.status);
			BPath path;
			EXPECT_NE(entry.GetPath(&path), B_OK);
			EXPECT_EQ(path.Path(), nullptr);
			continue;
		}
		EXPECT_EQ(path_of(entry), At(c.target));

		// The same through a reference, as the file window gets it.
		entry_ref ref;
		// The reference must name the link itself: for "d/l2" without traversal the expected path
		// is still "d/l2". Following links is left to the BEntry constructor.
		ASSERT_EQ(get_ref_for_path(At(c.path).c_str(), &ref), B_OK);
		EXPECT_EQ(path_of(BEntry(&ref, c.traverse)), At(c.target));
	}
}


TEST_F(EntryTest, KindsAreThoseOfTheEntryItself)
{
	struct Case {
		const char* path;
		bool file;
		bool directory;
		bool link;
	} cases[] = {
		{"d/f", true, false, false},
		{"d", false, true, false},
		{"d/l1", false, false, true},
		{"d/dangling", false, false, true},
		{"d/p", false, false, false},
		{"d/missing", false, false, false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.path);
		// No traversal here, so "d/l1" counts as a link although it leads to a file. The FIFO is
		// none of the three kinds, and neither is a missing entry, whose InitCheck still succeeds.
		BEntry entry(At(c.path).c_str());
		ASSERT_EQ(entry.InitCheck(), B_OK);
		EXPECT_EQ(entry.IsFile(), c.file);
		EXPECT_EQ(entry.IsDirectory(), c.directory);
		EXPECT_EQ(entry.IsSymLink(), c.link);
	}
	struct stat st;
	EXPECT_EQ(BEntry(At("d/p").c_str()).GetStat(&st), B_OK);
	EXPECT_TRUE(S_ISFIFO(st.st_mode));
	EXPECT_EQ(BEntry(At("d/missing").c_str()).GetStat(&st), B_ENTRY_NOT_FOUND);
	EXPECT_FALSE(BEntry().Exists());
	EXPECT_EQ(BEntry().GetStat(&st), B_NO_INIT);
}


TEST_F(EntryTest, NamesAndParentsLeadUpToTheRoot)
{
	BEntry entry(At("d/f").c_str());
	std::vector<std::string> names;
	char name[B_FILE_NAME_LENGTH];
	// The bound ends the climb even if GetParent never failed at the root.
	for (int depth = 0; depth < 64; depth++) {
		ASSERT_EQ(entry.GetName(name), B_OK);
		names.push_back(name);
		BEntry parent;
		status_t status = entry.GetParent(&parent);
		if (status != B_OK) {
			EXPECT_EQ(status, B_ENTRY_NOT_FOUND);
			break;
		}
		// Skipped when GetParent fails, so after the loop the entry still stands at the root.
		entry = parent;
	}
	ASSERT_GE(names.size(), 3u);
	EXPECT_EQ(names[0], "f");
	EXPECT_EQ(names[1], "d");
	EXPECT_EQ(names[2], fRoot.substr(fRoot.rfind('/') + 1));
	EXPECT_EQ(names.back(), "/");
	EXPECT_EQ(path_of(entry), "/");
	EXPECT_EQ(entry, BEntry("/"));

	BDirectory directory;
	ASSERT_EQ(BEntry(At("d/f").c_str()).GetParent(&directory), B_OK);
	BEntry own;
	ASSERT_EQ(directory.GetEntry(&own), B_OK);
	EXPECT_EQ(path_of(own), At("d"));
}


TEST_F(EntryTest, AReferenceFollowsItsDirectoryButNeverAnotherOne)
{
	entry_ref moved, removed;
	ASSERT_EQ(get_ref_for_path(At("d/f").c_str(), &moved), B_OK);
	ASSERT_EQ(close(creat(At("sub/g").c_str(), 0644)), 0);
	ASSERT_EQ(get_ref_for_path(At("sub/g").c_str(), &removed), B_OK);

	ASSERT_EQ(rename(At("d").c_str(), At("renamed").c_str()), 0);
	EXPECT_EQ(path_of(BEntry(&moved)), At("renamed/f"));
	EXPECT_EQ(BNode(&moved).InitCheck(), B_OK);

	// A new directory at the old place is another directory.
	ASSERT_EQ(unlink(At("sub/l3").c_str()), 0);
	// rmdir takes only an empty directory, so the links from SetUp and this test's "g" go first.
	ASSERT_EQ(unlink(At("sub/abs").c_str()), 0);
	ASSERT_EQ(unlink(At("sub/g").c_str()), 0);
	ASSERT_EQ(rmdir(At("sub").c_str()), 0);
	ASSERT_EQ(mkdir(At("sub").c_str(), 0755), 0);
	ASSERT_EQ(close(creat(At("sub/g").c_str(), 0644)), 0);
	// The path "sub/g" exists again, yet the reference was made for the directory that is gone and
	// must not resolve to the new one.
	BEntry stale(&removed);
	EXPECT_FALSE(stale.Exists());
	EXPECT_EQ(path_of(stale), "(none)");
	EXPECT_EQ(BNode(&removed).InitCheck(), B_ENTRY_NOT_FOUND);
}


TEST_F(EntryTest, NothingStaysOpenOnADirectoryNoReferenceNamesAnyMore)
{
	using kestrine_test::CountDescriptorsUnder;
	ASSERT_EQ(CountDescriptorsUnder(fRoot), 0);
	{
		// References made every way, copied and moved; a listing; nodes.
		entry_ref made;
		ASSERT_EQ(get_ref_for_path(At("d/f").c_str(), &made), B_OK);
		std::vector<entry_ref> listed;
		{
			BDirectory directory(At("sub").c_str());
			ASSERT_EQ(directory.InitCheck(), B_OK);
			for (entry_ref ref; directory.GetNextRef(&ref) == B_OK;)
				listed.push_back(ref);
		}
		ASSERT_FALSE(listed.empty());
		entry_ref copy = made;
		entry_ref moved = std::move(copy);
		EXPECT_EQ(BNode(&moved).InitCheck(), B_OK);
		EXPECT_GT(CountDescriptorsUnder(fRoot), 0);

		// While a reference lives it follows its directory.
		ASSERT_EQ(rename(At("d").c_str(), At("d2").c_str()), 0);
		EXPECT_EQ(path_of(BEntry(&moved)), At("d2/f"));
		// Three references named "d": the move emptied "copy", and this line and the next one take
		// "made" and "moved" away from it.
		made = listed.front();
		moved = entry_ref();
		// "d2" is named by nothing now; "sub" still is.
		EXPECT_EQ(CountDescriptorsUnder(At("d2")), 0);
		EXPECT_GT(CountDescriptorsUnder(At("sub")), 0);
	}
	EXPECT_EQ(CountDescriptorsUnder(fRoot), 0);

	// A reference made again from the numbers alone (as a message carries
	// it) still resolves, by the path and handle kept, and holds nothing
	// once it is gone.
	struct stat st;
	ASSERT_EQ(stat(At("d2").c_str(), &st), 0);
	{
		const entry_ref again(st.st_dev, st.st_ino, "f");
		EXPECT_EQ(path_of(BEntry(&again)), At("d2/f"));
		EXPECT_EQ(BNode(&again).InitCheck(), B_OK);
	}
	EXPECT_EQ(CountDescriptorsUnder(fRoot), 0);
}


TEST_F(EntryTest, ReferencesBeyondTheHeldDescriptorsStillResolve)
{
	// With 64 directories more than may be held, at least 64 references have to resolve without a
	// held descriptor.
	const size_t count = DirectoryRegistry::kMaxHeld + 64;
	std::vector<entry_ref> refs(count);
	std::vector<ino_t> inodes(count);
	for (size_t i = 0; i < count; i++) {
		const std::string dir = At("many" + std::to_string(i));
		ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
		// "x" is never created; a reference needs only its directory to exist.
		ASSERT_EQ(get_ref_for_path((dir + "/x").c_str(), &refs[i]), B_OK);
		inodes[i] = refs[i].directory;
	}
	EXPECT_LE(DirectoryRegistry::Default().CountHeld(), DirectoryRegistry::kMaxHeld);

	// The oldest ones were released. Replace some of them: whether or not the
	// new directory reuses the inode number, the old reference must fail.
	const size_t replaced = 16;
	int reused = 0;
	for (size_t i = 0; i < replaced; i++) {
		const std::string dir = At("many" + std::to_string(i));
		ASSERT_EQ(rmdir(dir.c_str()), 0);
		ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
		struct stat st;
		ASSERT_EQ(stat(dir.c_str(), &st), 0);
		// Adds 1 for each inode number that came back. The total is recorded but not checked, as
		// reuse is up to the file system.
		reused += st.st_ino == inodes[i];
	}
	RecordProperty("inode_numbers_reused", reused);
	for (size_t i = 0; i < count; i++) {
		SCOPED_TRACE(i);
		// With 16 replaced, index 3 must fail, while index 20 must still give "many20/x".
		BPath path(&refs[i]);
		if (i < replaced) {
			EXPECT_EQ(path.InitCheck(), B_ENTRY_NOT_FOUND);
		} else {
			EXPECT_STREQ(path.Path(), At("many" + std::to_string(i) + "/x").c_str());
		}
	}
}
