/*
 * Checks how BPath cleans, joins, splits and climbs paths, and which status it keeps when it has
 * none. The first test runs a table of SetTo() calls over a small real tree and over paths that do
 * not exist, then resolves a relative path. The others walk a path up to the root and query
 * objects that hold no path.
 */
#include <Path.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "TempDir.h"


TEST(PathTest, CleanAbsolutePathsAreTakenAsTheyAreOthersNormalized)
{
	TempDir temp;
	ASSERT_TRUE(temp.IsValid());
	// Expected results are built from t, so it must hold no symlinks itself: normalizing would
	// resolve them and the strings would differ.
	char* real = realpath(temp.Path().c_str(), nullptr);
	ASSERT_NE(real, nullptr);
	const std::string t = real;
	free(real);
	ASSERT_EQ(mkdir((t + "/d").c_str(), 0755), 0);
	ASSERT_EQ(mkdir((t + "/d/s").c_str(), 0755), 0);
	// Normalizing follows a link in the middle but keeps one at the end: dl/s becomes d/s, while
	// dl stays dl.
	ASSERT_EQ(symlink("d", (t + "/dl").c_str()), 0);

	struct Case {
		std::string path;
		const char* leaf;
		bool normalize;
		status_t status;
		std::string result;
	} cases[] = {
		// Nothing need exist for a clean absolute path.
		{"/no/such/place", nullptr, false, B_OK, "/no/such/place"},
		{"/no/such", "place", false, B_OK, "/no/such/place"},
		{"/no/such/", "place", false, B_OK, "/no/such/place"},
		{"/", "top", false, B_OK, "/top"},
		{"/", nullptr, false, B_OK, "/"},
		{t + "/d/./s", nullptr, false, B_OK, t + "/d/s"},
		{t + "/d/s/..", "x", false, B_OK, t + "/d/x"},
		{t + "//d//s//", nullptr, false, B_OK, t + "/d/s"},
		{t + "/dl/s", nullptr, true, B_OK, t + "/d/s"},
		{t + "/dl", nullptr, true, B_OK, t + "/dl"},
		{"/..", nullptr, false, B_OK, "/"},
		{t + "/gone/./x", nullptr, false, B_ENTRY_NOT_FOUND, ""},
		{"/no/such", "/absolute", false, B_BAD_VALUE, ""},
		{"", nullptr, false, B_BAD_VALUE, ""},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.path + " + " + (c.leaf != nullptr ? c.leaf : "(null)"));
		// Starting from a valid path shows that a failed SetTo() drops the old value.
		BPath path("/before");
		ASSERT_EQ(path.SetTo(c.path.c_str(), c.leaf, c.normalize), c.status);
		EXPECT_EQ(path.InitCheck(), c.status);
		if (c.status == B_OK) {
			EXPECT_STREQ(path.Path(), c.result.c_str());
		} else {
			EXPECT_EQ(path.Path(), nullptr);
		}
	}

	char* saved = getcwd(nullptr, 0);
	ASSERT_NE(saved, nullptr);
	ASSERT_EQ(chdir((t + "/d").c_str()), 0);
	BPath relative("s/../file");
	// Going back before the comparison shows that the path became absolute at construction. EXPECT
	// lets saved be freed even on failure.
	EXPECT_EQ(chdir(saved), 0);
	free(saved);
	EXPECT_STREQ(relative.Path(), (t + "/d/file").c_str());
}


TEST(PathTest, LeafParentAndAppend)
{
	BPath path("/a/b");
	EXPECT_STREQ(path.Leaf(), "b");
	ASSERT_EQ(path.Append("c/d"), B_OK);
	EXPECT_STREQ(path.Path(), "/a/b/c/d");

	const char* expected[] = {"/a/b/c", "/a/b", "/a", "/"};
	BPath walk = path;
	for (const char* parent : expected) {
		BPath up;
		ASSERT_EQ(walk.GetParent(&up), B_OK);
		EXPECT_STREQ(up.Path(), parent);
		walk = up;
	}
	// The root's leaf is empty, not null as for an unset path, and it has no parent.
	EXPECT_STREQ(walk.Leaf(), "");
	BPath none;
	EXPECT_EQ(walk.GetParent(&none), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(BPath("/a/b"), BPath("/a", "b"));
	EXPECT_NE(BPath("/a/b"), BPath("/a/c"));
}


TEST(PathTest, UnsetPathsGiveNull)
{
	BPath path;
	EXPECT_EQ(path.InitCheck(), B_NO_INIT);
	EXPECT_EQ(path.Path(), nullptr);
	EXPECT_EQ(path.Leaf(), nullptr);
	EXPECT_EQ(path.Append("x"), B_NO_INIT);
	BPath parent;
	EXPECT_EQ(path.GetParent(&parent), B_NO_INIT);

	path.SetTo("/x");
	path.Unset();
	EXPECT_EQ(path.Path(), nullptr);
	EXPECT_EQ(BPath(static_cast<const entry_ref*>(nullptr)).Path(), nullptr);
	entry_ref unknown(-5, 12345, "x");
	EXPECT_EQ(BPath(&unknown).InitCheck(), B_ENTRY_NOT_FOUND);
}
