// The largest node Linux allows: names that fill the 64 KiB name list
// (256 names of the longest length) with values of 64 KiB each, on tmpfs.
// It opens with every byte, copies, pastes into another node and is
// deleted from there.

#include <linux/limits.h>
#include <sys/xattr.h>

#include <random>

#include <TypeConstants.h>

#include <FileWindow.h>

#include "FaultSupport.h"
#include "WindowTestFixture.h"

using namespace window_test;
using namespace reliability_test;

namespace {

const std::map<std::string, int32> kNoAlerts;

class LargestNodeTest : public WindowTest {};

}	// namespace


TEST_F(LargestNodeTest, TheLargestNodeOpensCopiesPastesAndDeletes)
{
	std::string from = fDir.MakeFile("largest");
	std::string to = fDir.MakeFile("copy");
	// "user.haiku." and 244 bytes: the longest xattr name, 256 bytes listed
	// with its NUL, 256 of them exactly fill the list.
	const size_t nameLength = XATTR_NAME_MAX - strlen("user.haiku.");
	const size_t dataLength = XATTR_SIZE_MAX - sizeof(uint32);
	std::mt19937 random(7);
	std::map<std::string, Typed> expected;
	for (int i = 0; i < 256; i++) {
		char prefix[8];
		snprintf(prefix, sizeof(prefix), "n%03d", i);
		std::string name = prefix + std::string(nameLength - strlen(prefix), 'x');
		std::string data(dataLength, '\0');
		for (char& byte : data)
			byte = static_cast<char>(random());
		ASSERT_TRUE(SetTyped(from, name, B_RAW_TYPE, data)) << i;
		expected[name] = Typed{B_RAW_TYPE, data};
	}
	ASSERT_EQ(listxattr(from.c_str(), nullptr, 0), XATTR_LIST_MAX) << "not the largest node";

	OpenWindow source(from);
	std::vector<RowRecord> rows = RowRecords(source);
	ASSERT_EQ(rows.size(), expected.size());
	for (const RowRecord& row : rows)
		EXPECT_EQ((Typed{row.type, row.data}), expected[row.name]) << row.name.substr(0, 4);
	EXPECT_EQ(source.RowCount(), 256);

	source.Post(MsgSelectAll);
	source.Post(MsgEditCopy);
	EXPECT_TRUE(AnswerUntilIdle(source, kNoAlerts).empty());

	OpenWindow target(to);
	EnablePaste(target);
	target.Post(MsgEditPaste);
	EXPECT_TRUE(AnswerUntilIdle(target, kNoAlerts).empty());
	EXPECT_EQ(TypedAttrs(to), expected);
	EXPECT_EQ(target.RowCount(), 256);

	target.Post(MsgSelectAll);
	target.Post(MsgEditDelete);
	EXPECT_TRUE(AnswerUntilIdle(target, kNoAlerts).empty());
	EXPECT_EQ(listxattr(to.c_str(), nullptr, 0), 0);
	EXPECT_EQ(target.Rows(), std::vector<std::string>{"[File has no attributes.]"});
	EXPECT_EQ(TypedAttrs(from), expected) << "the source stays as it was";
}
