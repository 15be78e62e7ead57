/*
 * Checks how get_ref_for_path turns a path into a device, a directory inode and a leaf name.
 * Expected references come from expected_ref, which asks stat for the directory's numbers
 * independently of the code under test. The tables cover spellings that must meet in one
 * reference, and failures that must leave the caller's reference as it was. Relative paths and the
 * root have tests of their own.
 */
#include <EntryRef.h>
#include <StorageDefs.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "TempDir.h"

namespace {

// stat follows links, so dir may be spelled through one; the name is taken as given and need not
// exist. A failed stat is reported but does not stop the test.
entry_ref
expected_ref(const std::string& dir, const char* name)
{
	struct stat st;
	EXPECT_EQ(stat(dir.c_str(), &st), 0) << dir;
	return entry_ref(st.st_dev, st.st_ino, name);
}


class GetRefForPathTest : public testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(fTemp.IsValid());
		ASSERT_EQ(mkdir((fTemp / "d").c_str(), 0755), 0);
		ASSERT_EQ(mkdir((fTemp / "d/s").c_str(), 0755), 0);
		ASSERT_EQ(close(creat((fTemp / "d/f").c_str(), 0644)), 0);
		ASSERT_EQ(symlink("f", (fTemp / "d/l").c_str()), 0);
		ASSERT_EQ(symlink("d", (fTemp / "dl").c_str()), 0);
	}

	TempDir fTemp;
};

}	// namespace


TEST_F(GetRefForPathTest, ResolvesTheDirectoryPartOnly)
{
	const std::string t = fTemp.Path();
	struct Case {
		std::string path;
		std::string dir;
		const char* name;
	} cases[] = {
		{t + "/d/f", t + "/d", "f"},
		{t + "/d/./f", t + "/d", "f"},
		{t + "/d/s/../f", t + "/d", "f"},
		{t + "//d///f", t + "/d", "f"},
		{t + "/d/s/", t + "/d", "s"},
		{t + "/d/s//", t + "/d", "s"},
		{t + "/d/s/.", t + "/d", "s"},
		{t + "/d/s/..", t, "d"},
		// A link as the leaf stays the link; a link in the directory part
		// is followed.
		{t + "/d/l", t + "/d", "l"},
		{t + "/dl", t, "dl"},
		{t + "/dl/f", t + "/d", "f"},
		{t + "/dl/.", t, "d"},
		// The entry need not exist.
		{t + "/d/missing", t + "/d", "missing"},
		{t + "/d/" + std::string(B_FILE_NAME_LENGTH - 1, 'n'), t + "/d",
			nullptr},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.path);
		entry_ref ref;
		ASSERT_EQ(get_ref_for_path(c.path.c_str(), &ref), B_OK);
		// A null name stands for the longest leaf allowed, B_FILE_NAME_LENGTH - 1 characters,
		// which leaves room for the terminating null.
		std::string name = c.name != nullptr
			? c.name : std::string(B_FILE_NAME_LENGTH - 1, 'n');
		EXPECT_EQ(ref, expected_ref(c.dir, name.c_str()));
		EXPECT_STREQ(ref.name, name.c_str());
	}
}


TEST_F(GetRefForPathTest, RelativePathsStartAtTheWorkingDirectory)
{
	char* saved = getcwd(nullptr, 0);
	ASSERT_NE(saved, nullptr);
	ASSERT_EQ(chdir((fTemp / "d").c_str()), 0);
	entry_ref plain, dotted, up;
	status_t a = get_ref_for_path("f", &plain);
	status_t b = get_ref_for_path("./s/../f", &dotted);
	status_t c = get_ref_for_path("..", &up);
	// The working directory belongs to the whole process, so it is restored before the statuses
	// are asserted; a failing ASSERT returns at once and would leave later tests inside the
	// temporary directory.
	EXPECT_EQ(chdir(saved), 0);
	free(saved);

	ASSERT_EQ(a, B_OK);
	ASSERT_EQ(b, B_OK);
	ASSERT_EQ(c, B_OK);
	EXPECT_EQ(plain, expected_ref(fTemp / "d", "f"));
	EXPECT_EQ(dotted, plain);
	const std::string& t = fTemp.Path();
	// From d, ".." is the temporary directory itself, so its path is split into parent and leaf:
	// "/x/y" gives "/x" and "y".
	const size_t slash = t.rfind('/');
	EXPECT_EQ(up, expected_ref(t.substr(0, slash), t.substr(slash + 1).c_str()));
}


TEST_F(GetRefForPathTest, RootIsTheDotEntryOfItself)
{
	entry_ref root;
	ASSERT_EQ(get_ref_for_path("/", &root), B_OK);
	EXPECT_EQ(root, expected_ref("/", "."));
	for (const char* spelling : {"//", "/.", "/..", "/tmp/.."}) {
		entry_ref other;
		ASSERT_EQ(get_ref_for_path(spelling, &other), B_OK) << spelling;
		EXPECT_EQ(other, root) << spelling;
	}
}


TEST_F(GetRefForPathTest, FailsWithoutTouchingTheReference)
{
	const std::string t = fTemp.Path();
	struct Case {
		std::string path;
		status_t status;
	} cases[] = {
		{t + "/d/nodir/f", B_ENTRY_NOT_FOUND},
		{t + "/nodir/.", B_ENTRY_NOT_FOUND},
		{t + "/d/f/x", B_NOT_A_DIRECTORY},
		{"", B_BAD_VALUE},
		{t + "/d/" + std::string(B_FILE_NAME_LENGTH, 'n'), B_NAME_TOO_LONG},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.path);
		// Arbitrary recognizable values, so that any write to the reference on failure shows in
		// the comparison.
		entry_ref ref(7, 9, "keep");
		EXPECT_EQ(get_ref_for_path(c.path.c_str(), &ref), c.status);
		EXPECT_EQ(ref, entry_ref(7, 9, "keep"));
	}
	EXPECT_EQ(get_ref_for_path(nullptr, nullptr), B_BAD_VALUE);
}
