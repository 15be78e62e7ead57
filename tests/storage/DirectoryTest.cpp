/*
 * Checks how BDirectory lists, counts, rewinds and opens directories, using a temporary tree of a
 * folder, files, links and a FIFO. SetUp builds that tree anew for each test, and fExpected states
 * what a listing of it must give. The listing test drives one BDirectory through several passes,
 * so each pass depends on where the one before left the position. The opening test checks the
 * status of each path, then repeats the permission checks in an unprivileged child.
 */
#include <Directory.h>

#include <Entry.h>
#include <Path.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "XattrTools.h"
#include "Watchdog.h"

namespace {

enum class Kind { File, Directory, Link, Other };

Kind
kind_of(const BEntry& entry)
{
	// Links must come out as links here, so the entry has to be one that was not traversed; the
	// FIFO matches none of the three tests and falls through to Other.
	if (entry.IsFile())
		return Kind::File;
	if (entry.IsDirectory())
		return Kind::Directory;
	if (entry.IsSymLink())
		return Kind::Link;
	return Kind::Other;
}


class DirectoryTest : public testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(fTemp.IsValid());
		// Paths are later compared as strings, so links in the temporary directory's own path are
		// resolved first. realpath allocates the result, hence the free.
		char* real = realpath(fTemp.Path().c_str(), nullptr);
		ASSERT_NE(real, nullptr);
		fRoot = real;
		free(real);
		ASSERT_EQ(mkdir(At("a").c_str(), 0755), 0);
		// If creat fails, close gets -1 and fails too, so one check covers both calls.
		ASSERT_EQ(close(creat(At("b").c_str(), 0644)), 0);
		ASSERT_EQ(close(creat(At(".hidden").c_str(), 0644)), 0);
		ASSERT_EQ(symlink("b", At("c").c_str()), 0);
		ASSERT_EQ(symlink("nowhere", At("dangling").c_str()), 0);
		ASSERT_EQ(symlink("a", At("linked").c_str()), 0);
		ASSERT_EQ(mkfifo(At("p").c_str(), 0644), 0);
	}

	std::string At(const std::string& leaf) const { return fRoot + "/" + leaf; }

	TempDir fTemp;
	std::string fRoot;
	// Has to match what SetUp creates, name for name; the listing test takes its expected count
	// from here as well.
	const std::map<std::string, Kind> fExpected = {
		{"a", Kind::Directory}, {"b", Kind::File}, {".hidden", Kind::File},
		{"c", Kind::Link}, {"dangling", Kind::Link}, {"linked", Kind::Link},
		{"p", Kind::Other}};
};

}	// namespace


TEST_F(DirectoryTest, ListsEveryEntryOnceAndTellsTheirKinds)
{
	// Nothing here may open the FIFO.
	kestrine_test::Watchdog watchdog;
	BDirectory directory(fRoot.c_str());
	ASSERT_EQ(directory.InitCheck(), B_OK);
	std::map<std::string, Kind> listed;
	BEntry entry;
	status_t status;
	while ((status = directory.GetNextEntry(&entry)) == B_OK) {
		char name[B_FILE_NAME_LENGTH];
		ASSERT_EQ(entry.GetName(name), B_OK);
		// emplace reports false for a name already in the map, which is how an entry listed twice
		// shows up.
		EXPECT_TRUE(listed.emplace(name, kind_of(entry)).second) << name;
		BPath path;
		ASSERT_EQ(entry.GetPath(&path), B_OK);
		EXPECT_EQ(path.Path(), At(name));
	}
	EXPECT_EQ(status, B_ENTRY_NOT_FOUND);
	EXPECT_EQ(listed, fExpected);
	EXPECT_EQ(directory.GetNextEntry(&entry), B_ENTRY_NOT_FOUND);

	// Counting starts the listing over, as Rewind does.
	EXPECT_EQ(directory.CountEntries(), static_cast<int32>(fExpected.size()));
	// The first pass relies on CountEntries having rewound the listing, the second on Rewind; the
	// last Rewind also readies the traversing loop below.
	for (int pass = 0; pass < 2; pass++) {
		std::set<std::string> names;
		entry_ref ref;
		while (directory.GetNextRef(&ref) == B_OK)
			names.insert(ref.name);
		EXPECT_EQ(names.size(), fExpected.size());
		ASSERT_EQ(directory.Rewind(), B_OK);
	}

	// Traversing turns links into their targets.
	std::set<std::string> targets;
	// Link and target give the same path here, c and b both ending as b, so a set is used and
	// sizes are not compared.
	while (directory.GetNextEntry(&entry, true) == B_OK) {
		BPath path;
		entry.GetPath(&path);
		targets.insert(path.Path());
	}
	EXPECT_EQ(targets.count(At("nowhere")), 1u);
	EXPECT_EQ(targets.count(At("c")), 0u);
}


TEST_F(DirectoryTest, OnlyReadableDirectoriesOpen)
{
	struct Case {
		std::string path;
		status_t status;
	} cases[] = {
		{At("b"), B_NOT_A_DIRECTORY},
		{At("p"), B_NOT_A_DIRECTORY},
		{At("c"), B_NOT_A_DIRECTORY},
		{At("missing"), B_ENTRY_NOT_FOUND},
		{At("missing/x"), B_ENTRY_NOT_FOUND},
		{At("linked"), B_OK},
		{"/", B_OK},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.path);
		BDirectory directory(c.path.c_str());
		EXPECT_EQ(directory.InitCheck(), c.status);
		entry_ref ref;
		if (c.status != B_OK) {
			EXPECT_EQ(directory.GetNextRef(&ref), c.status);
		}
	}
	BDirectory root("/");
	BEntry own;
	ASSERT_EQ(root.GetEntry(&own), B_OK);
	BPath path(&own);
	EXPECT_STREQ(path.Path(), "/");

	// Search without read permission, and no permission at all, in a
	// directory the unprivileged child can reach; the modes deny the owner
	// too, for a run that is not root.
	TempDir open(std::string(), TempDir::Reach::Everyone);
	ASSERT_TRUE(open.IsValid());
	const std::string searchable = open / "searchable";
	const std::string closed = open / "closed";
	// Mode 0111 lets a process pass through the directory but not list it.
	ASSERT_EQ(mkdir(searchable.c_str(), 0111), 0);
	ASSERT_EQ(mkdir(closed.c_str(), 0), 0);
	const std::string openPath = open.Path();
	// The child's result tells which check failed: 1, 2 or 3, and 0 when the three hold.
	int result = run_unprivileged([&]() {
		if (BDirectory(searchable.c_str()).InitCheck() != B_PERMISSION_DENIED)
			return 1;
		if (BDirectory(closed.c_str()).InitCheck() != B_PERMISSION_DENIED)
			return 2;
		if (BDirectory(openPath.c_str()).InitCheck() != B_OK)
			return 3;
		return 0;
	});
	EXPECT_EQ(result, 0);
}
