// Nodes that change under an open window: the file removed, the file
// replaced by a symbolic link (whose target must never be read, written
// or removed through the window), and an attribute another writer keeps
// resizing while the window reads it.

#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include <TypeConstants.h>

#include <FileWindow.h>

#include "FaultSupport.h"
#include "WindowTestFixture.h"

using namespace window_test;
using namespace reliability_test;

namespace {

const std::map<std::string, int32> kContinueAndOk = {{"PasteExists", 0}, {"Error", 0}};


class NodeChangesTest : public WindowTest {
protected:
	void RefreshYes(OpenWindow& window)
	{
		window.Shortcut('r');
		ASSERT_TRUE(Answer("Refresh list", 0));
		window.Settle();
	}
};

}	// namespace


TEST_F(NodeChangesTest, ARemovedNodeIsReportedByEveryCommandThatNeedsIt)
{
	std::string path = fDir.MakeFile("node");
	ASSERT_TRUE(SetTyped(path, "a", B_INT32_TYPE, Int32Bytes(1)));
	ASSERT_TRUE(SetTyped(path, "b", B_INT32_TYPE, Int32Bytes(2)));
	OpenWindow window(path);
	EnablePaste(window);
	const std::vector<std::string> rows = window.Rows();
	ASSERT_EQ(unlink(path.c_str()), 0);

	window.Post(MsgSelectAll);
	window.Post(MsgEditDelete);
	std::vector<AlertSeen> seen = AnswerUntilIdle(window, kContinueAndOk);
	EXPECT_EQ(TextsOf(seen, "Error"),
		std::vector<std::string>{Why("Error creating node.", "", "no such attribute or node")});
	EXPECT_EQ(window.Rows(), rows);

	// Copy needs no node: the rows still hold the records.
	window.Post(MsgEditCopy);
	EXPECT_TRUE(AnswerUntilIdle(window, kContinueAndOk).empty());
	window.Post(MsgEditPaste);
	seen = AnswerUntilIdle(window, kContinueAndOk);
	EXPECT_EQ(TextsOf(seen, "Error"),
		std::vector<std::string>{Why("Error creating node.", "", "no such attribute or node")});
	EXPECT_EQ(window.Rows(), rows);

	RefreshYes(window);
	EXPECT_EQ(window.Rows(), std::vector<std::string>{"[Error creating node.]"});
	EXPECT_EQ(window.RowCount(), 0);
	EXPECT_FALSE(std::filesystem::exists(path)) << "nothing recreated the file";
}


TEST_F(NodeChangesTest, ANodeReplacedByALinkIsNeverFollowed)
{
	std::string path = fDir.MakeFile("node");
	std::string target = fDir.MakeFile("target");
	ASSERT_TRUE(SetTyped(path, "a", B_INT32_TYPE, Int32Bytes(1)));
	ASSERT_TRUE(SetTyped(path, "b", B_INT32_TYPE, Int32Bytes(2)));
	// The target has namesakes of the window's rows, which a followed link
	// would hit.
	ASSERT_TRUE(SetTyped(target, "a", B_STRING_TYPE, std::string("target's\0", 9)));
	ASSERT_TRUE(SetTyped(target, "b", B_STRING_TYPE, std::string("also\0", 5)));
	const std::map<std::string, std::string> targetBefore = AllXattrs(target);

	OpenWindow window(path);
	EnablePaste(window);
	const std::vector<std::string> rows = window.Rows();
	// Swapped in at once, as rename(2) does.
	std::string link = path + ".new";
	ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
	ASSERT_EQ(rename(link.c_str(), path.c_str()), 0);

	window.Post(MsgSelectAll);
	window.Post(MsgEditDelete);
	std::vector<AlertSeen> seen = AnswerUntilIdle(window, kContinueAndOk);
	EXPECT_EQ(TextsOf(seen, "Error"),
		std::vector<std::string>{Why("Error removing attribute", "a", "permission denied")});
	EXPECT_EQ(window.Rows(), rows);
	EXPECT_EQ(AllXattrs(target), targetBefore);

	// Paste of what the window copied: asked about each row (they are
	// still there) and refused by the link itself.
	window.Post(MsgEditCopy);
	EXPECT_TRUE(AnswerUntilIdle(window, kContinueAndOk).empty());
	AppendItems({ItemMessage("c", B_INT32_TYPE, Int32Bytes(3))});
	window.Post(MsgEditPaste);
	seen = AnswerUntilIdle(window, kContinueAndOk);
	EXPECT_EQ(TextsOf(seen, "PasteExists").size(), 2u);
	EXPECT_EQ(TextsOf(seen, "Error"), (std::vector<std::string>{
		Why("Error writing attribute", "a", "permission denied"),
		Why("Error writing attribute", "b", "permission denied"),
		Why("Error writing attribute", "c", "permission denied")}));
	EXPECT_EQ(window.Rows(), rows);
	EXPECT_EQ(AllXattrs(target), targetBefore);

	// Read again: the entry now names the link, which is read as itself
	// (a link has no user. attributes), never as its target.
	ASSERT_TRUE(AllXattrs(path).empty());
	RefreshYes(window);
	EXPECT_EQ(window.Rows(), std::vector<std::string>{"[File has no attributes.]"});
	EXPECT_EQ(window.RowCount(), 0);
	EXPECT_EQ(AllXattrs(target), targetBefore);
}


TEST_F(NodeChangesTest, AnAttributeResizedWhileBeingReadNeverShowsForeignBytes)
{
	std::string path = fDir.MakeFile("node");
	const std::string before(300, 'S');
	const std::string after(40, 'T');
	ASSERT_TRUE(SetTyped(path, "steady", B_RAW_TYPE, before));
	// The values the writer alternates between: short and typed, long and
	// of another type, and gone for a moment.
	const Typed shortValue{B_INT32_TYPE, Int32Bytes(0x61616161)};
	const Typed longValue{B_STRING_TYPE, std::string(5000, 'b') + '\0'};
	ASSERT_TRUE(SetTyped(path, "flux", shortValue.type, shortValue.data));
	ASSERT_TRUE(SetTyped(path, "tail", B_RAW_TYPE, after));
	OpenWindow window(path);

	std::atomic<bool> stop{false};
	std::atomic<int> rewrites{0};
	// Stopped however the test ends.
	struct Writer {
		std::atomic<bool>& stop;
		std::thread thread;
		~Writer()
		{
			stop = true;
			thread.join();
		}
	} writer{stop, std::thread([&] {
		for (int i = 0; !stop.load(); i++) {
			switch (i % 3) {
				case 0:
					SetTyped(path, "flux", longValue.type, longValue.data);
					break;
				case 1:
					SetTyped(path, "flux", shortValue.type, shortValue.data);
					break;
				default:
					removexattr(path.c_str(), "user.haiku.flux");
					break;
			}
			rewrites++;
		}
	})};

	int seenShort = 0;
	int seenLong = 0;
	// On a busy machine the writer may not run for a while: read on until
	// it has rewritten the attribute often enough, within a bound.
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
	for (int round = 0; round < 300 || rewrites.load() <= 300; round++) {
		ASSERT_LT(std::chrono::steady_clock::now(), deadline)
			<< "the writer made " << rewrites.load() << " rewrites";
		window->Lock();
		window->Refresh();
		window->Unlock();
		for (const RowRecord& row : RowRecords(window)) {
			if (row.name == "steady") {
				ASSERT_EQ(row, (RowRecord{"steady", B_RAW_TYPE, before, 0})) << round;
			} else if (row.name == "tail") {
				ASSERT_EQ(row, (RowRecord{"tail", B_RAW_TYPE, after, 0})) << round;
			} else {
				ASSERT_EQ(row.name, "flux") << round;
				// A read error has no data; otherwise one whole value.
				if (row.readStatus != 0) {
					ASSERT_TRUE(row.data.empty()) << round;
					continue;
				}
				Typed value{row.type, row.data};
				ASSERT_TRUE(value == shortValue || value == longValue)
					<< round << ": type " << row.type << ", " << row.data.size() << " bytes";
				(value == shortValue ? seenShort : seenLong)++;
			}
		}
	}
	EXPECT_GT(rewrites.load(), 300);
	EXPECT_GT(seenShort + seenLong, 0) << "the attribute was never read whole";
}
