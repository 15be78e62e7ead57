// The program run by a user who may read but not write a node, and who
// may not even read another: root prepares the nodes, then a child
// process becomes "nobody" before it makes the application and works in
// the windows as a user would. Root checks the nodes afterwards.

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include <Clipboard.h>
#include <TypeConstants.h>

#include <FileWindow.h>

#include <gtest/gtest.h>

#include "FaultSupport.h"
#include "HeadlessDisplay.h"
#include "Watchdog.h"
#include "WindowTestSupport.h"

using namespace window_test;
using namespace reliability_test;

namespace {

const std::map<std::string, int32> kAnswers
	= {{"PasteExists", 0}, {"Error", 0}, {"CopyAttribSkip", 0}};


// The attribute items the clipboard holds.
int32
ClipboardItemCount()
{
	int32 count = 0;
	if (be_clipboard->Lock()) {
		BMessage item;
		while (be_clipboard->Data()->FindMessage(AttributeClipboardType, count, &item) == B_OK)
			count++;
		be_clipboard->Unlock();
	}
	return count;
}


// What the child does as the other user; its failures are its own.
void
WorkInWindows(const std::string& readable, const std::string& secret, const std::string& own)
{
	kestrine_test::UseHeadlessDisplay();
	StartApp();
	{
		// Readable, not writable: shown, but neither Delete nor Paste
		// changes it.
		OpenWindow window(readable);
		EnablePaste(window);
		const std::vector<std::string> rows = window.Rows();
		EXPECT_EQ(rows.size(), 2u);
		window.Post(MsgSelectAll);
		window.Post(MsgEditDelete);
		std::vector<AlertSeen> seen = AnswerUntilIdle(window, kAnswers);
		EXPECT_EQ(TextsOf(seen, "Error"), std::vector<std::string>{"Error removing attribute"});
		EXPECT_EQ(window.Rows(), rows);

		window.Post(MsgEditCopy);
		EXPECT_TRUE(AnswerUntilIdle(window, kAnswers).empty());
		AppendItems({ItemMessage("new", B_INT32_TYPE, std::string(4, '\x05'))});
		window.Post(MsgEditPaste);
		seen = AnswerUntilIdle(window, kAnswers);
		EXPECT_EQ(TextsOf(seen, "PasteExists").size(), 2u);
		EXPECT_EQ(TextsOf(seen, "Error"), std::vector<std::string>(3, "Error writing attribute"));
		EXPECT_EQ(window.Rows(), rows);

		// The user's own node takes the same paste: the refusals above
		// were the other node's permissions.
		OpenWindow mine(own);
		EnablePaste(mine);
		mine.Post(MsgEditPaste);
		EXPECT_TRUE(TextsOf(AnswerUntilIdle(mine, kAnswers), "Error").empty());
		EXPECT_EQ(mine.Rows().size(), 3u);
	}
	{
		// Not even readable: the names are listed, the values not. Copy
		// skips them and says so; Delete is refused.
		OpenWindow window(secret);
		std::vector<RowRecord> rows = RowRecords(window);
		ASSERT_EQ(rows.size(), 1u);
		EXPECT_NE(rows[0].readStatus, 0);
		EXPECT_TRUE(rows[0].data.empty());
		window.Post(MsgSelectAll);
		window.Post(MsgEditCopy);
		std::vector<AlertSeen> seen = AnswerUntilIdle(window, kAnswers);
		EXPECT_EQ(TextsOf(seen, "CopyAttribSkip").size(), 1u);
		EXPECT_EQ(ClipboardItemCount(), 0);
		window.Post(MsgEditDelete);
		seen = AnswerUntilIdle(window, kAnswers);
		EXPECT_EQ(TextsOf(seen, "Error"), std::vector<std::string>{"Error removing attribute"});
		EXPECT_EQ(RowRecords(window), rows);
	}
	StopApp();
}


class UnprivilegedUserTest : public testing::Test {
protected:
	void TearDown() override
	{
		std::error_code ignored;
		if (!fDir.empty())
			std::filesystem::remove_all(fDir, ignored);
	}

	std::string fDir;
};

}	// namespace


TEST_F(UnprivilegedUserTest, NodesTheUserMayNotWriteOrReadAreReportedAndKeptAsTheyWere)
{
	if (!IsRoot())
		GTEST_SKIP() << "nodes of another user and a switch of user need root";
	const passwd* nobody = getpwnam("nobody");
	if (nobody == nullptr)
		GTEST_SKIP() << "no user nobody";

	char pattern[] = "/dev/shm/kestrine-unprivileged-XXXXXX";
	ASSERT_NE(mkdtemp(pattern), nullptr);
	fDir = pattern;
	ASSERT_EQ(chmod(fDir.c_str(), 0755), 0);
	auto make = [&](const char* leaf, mode_t mode, uid_t owner) {
		std::string path = fDir + "/" + leaf;
		FILE* file = fopen(path.c_str(), "w");
		if (file != nullptr)
			fclose(file);
		EXPECT_EQ(chmod(path.c_str(), mode), 0);
		EXPECT_EQ(chown(path.c_str(), owner, nobody->pw_gid), 0);
		return path;
	};
	std::string readable = make("readable", 0644, 0);
	std::string secret = make("secret", 0600, 0);
	std::string own = make("own", 0644, nobody->pw_uid);
	ASSERT_TRUE(SetTyped(readable, "a", B_INT32_TYPE, Int32Bytes(1)));
	ASSERT_TRUE(SetTyped(readable, "b", B_STRING_TYPE, std::string("bee\0", 4)));
	ASSERT_TRUE(SetTyped(secret, "s", B_STRING_TYPE, std::string("hush\0", 5)));
	const std::map<std::string, std::string> readableBefore = AllXattrs(readable);
	const std::map<std::string, std::string> secretBefore = AllXattrs(secret);

	// No thread exists yet in this process: the child starts the
	// application after it has given up root.
	fflush(nullptr);
	pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0) {
		if (setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0
			|| setuid(nobody->pw_uid) != 0 || geteuid() == 0) {
			fprintf(stderr, "cannot become nobody\n");
			_exit(3);
		}
		kestrine_test::Watchdog childWatchdog{std::chrono::seconds(50), "unprivileged child"};
		WorkInWindows(readable, secret, own);
		fflush(nullptr);
		_exit(testing::Test::HasFailure() ? 1 : 0);
	}
	// Only now: a thread started before fork() would make the child a
	// copy of a multi-threaded process.
	kestrine_test::Watchdog watchdog{std::chrono::seconds(60)};
	int status = 0;
	ASSERT_EQ(waitpid(child, &status, 0), child);
	ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
	EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's failures are above";

	EXPECT_EQ(AllXattrs(readable), readableBefore);
	EXPECT_EQ(AllXattrs(secret), secretBefore);
	std::map<std::string, Typed> mine = TypedAttrs(own);
	EXPECT_EQ(mine.size(), 3u);
	EXPECT_EQ(mine["new"], (Typed{B_INT32_TYPE, std::string(4, '\x05')}));
}
