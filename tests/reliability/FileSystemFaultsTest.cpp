// The file window on file systems that refuse: one that fills up (a tiny
// tmpfs, an ext4 inode with its one block), one remounted read-only, and
// trusted. and security. attributes, which root could change but the
// program must not. After each, the node holds exactly what the user's
// successful steps put there, and the rows say what the node holds.

#include <algorithm>

#include <TypeConstants.h>

#include <FileWindow.h>

#include "FaultSupport.h"
#include "WindowTestFixture.h"

using namespace window_test;
using namespace reliability_test;

namespace {

const std::map<std::string, int32> kContinueAndOk = {{"PasteExists", 0}, {"Error", 0}};


std::vector<std::string>
Names(const std::vector<RowRecord>& rows)
{
	std::vector<std::string> names;
	for (const RowRecord& row : rows)
		names.push_back(row.name);
	return names;
}


// The node's typed attributes as rows of records would hold them.
std::vector<RowRecord>
SortedRecordsOf(const std::string& path)
{
	std::vector<RowRecord> records;
	for (const auto& [name, typed] : TypedAttrs(path))
		records.push_back({name, typed.type, typed.data, 0});
	return records;
}


std::vector<RowRecord>
Sorted(std::vector<RowRecord> rows)
{
	std::sort(rows.begin(), rows.end(),
		[](const RowRecord& a, const RowRecord& b) { return a.name < b.name; });
	return rows;
}


class FileSystemFaultsTest : public WindowTest {
protected:
	void RefreshYes(OpenWindow& window)
	{
		window.Shortcut('r');
		ASSERT_TRUE(Answer("Refresh list", 0));
		window.Settle();
	}
};

}	// namespace


TEST_F(FileSystemFaultsTest, PastingIntoAFullFileSystemKeepsWhatFitAndReportsEachFailure)
{
	struct Case {
		const char* what;
		std::function<std::unique_ptr<ScratchMount>(std::string*)> mount;
	};
	// A tmpfs's xattrs draw on its inode space (1 KiB per allowed inode);
	// ext4 keeps an inode's xattrs in the inode and one 4 KiB block.
	const Case cases[] = {
		{"tiny tmpfs", [](std::string* why) {
			return ScratchMount::Tmpfs("size=1m,nr_inodes=8", why);
		}},
		{"ext4 image", [](std::string* why) { return ScratchMount::Ext4(8, why); }},
	};
	std::vector<std::string> skipped;
	for (const Case& test : cases) {
		SCOPED_TRACE(test.what);
		std::string why;
		std::unique_ptr<ScratchMount> scratch = test.mount(&why);
		if (!scratch) {
			skipped.push_back(std::string(test.what) + ": " + why);
			continue;
		}
		std::string path = scratch->MakeFile("node");
		ASSERT_FALSE(path.empty());
		const std::string oldValue("old value\0", 10);
		ASSERT_TRUE(SetTyped(path, "keep", B_INT32_TYPE, Int32Bytes(7)));
		ASSERT_TRUE(SetTyped(path, "old", B_STRING_TYPE, oldValue));
		OpenWindow window(path);
		EnablePaste(window);
		// Pasted rows follow the node's own, in the order it lists them.
		std::vector<std::string> expectedRows = window.Rows();

		// Same-sized records, more than fit; last a replacement of "old"
		// too big for what is left.
		std::vector<BMessage> items;
		std::vector<RowRecord> fills;
		for (int i = 0; i < 12; i++) {
			RowRecord fill{"fill" + std::to_string(i), B_RAW_TYPE,
				std::string(900, static_cast<char>('A' + i)), 0};
			fills.push_back(fill);
			items.push_back(ItemMessage(fill.name, fill.type, fill.data));
		}
		items.push_back(ItemMessage("old", B_RAW_TYPE, std::string(6000, 'x')));
		CommitItems(items);

		window.Shortcut('v');
		std::vector<AlertSeen> seen = AnswerUntilIdle(window, kContinueAndOk);
		ASSERT_EQ(TextsOf(seen, "PasteExists").size(), 1u);
		std::vector<std::string> errors = TextsOf(seen, "Error");
		// Each failed write names one of the pasted records and the cause.
		std::vector<std::string> possible{Why("Error writing attribute", "old",
			"no space left on the device")};
		for (const RowRecord& fill : fills)
			possible.push_back(Why("Error writing attribute", fill.name,
				"no space left on the device"));
		for (const std::string& text : errors)
			EXPECT_NE(std::find(possible.begin(), possible.end(), text), possible.end()) << text;

		std::map<std::string, Typed> onNode = TypedAttrs(path);
		size_t missing = 0;
		for (const RowRecord& fill : fills) {
			auto found = onNode.find(fill.name);
			if (found == onNode.end()) {
				missing++;
				continue;
			}
			EXPECT_EQ(found->second, (Typed{fill.type, fill.data})) << fill.name;
			expectedRows.push_back(fill.name);
		}
		ASSERT_GT(missing, 0u) << "the file system never filled up";
		ASSERT_LT(missing, fills.size()) << "nothing fitted";
		EXPECT_EQ(errors.size(), missing + 1) << "one alert per failed record, the replacement too";
		EXPECT_EQ(onNode["keep"], (Typed{B_INT32_TYPE, Int32Bytes(7)}));
		EXPECT_EQ(onNode["old"], (Typed{B_STRING_TYPE, oldValue})) << "the failed replacement";
		EXPECT_EQ(onNode.size(), expectedRows.size());
		EXPECT_EQ(Names(RowRecords(window)), expectedRows);
		EXPECT_EQ(window.RowCount(), static_cast<int32>(expectedRows.size()));

		// The rows held what the node holds: a refresh shows the same.
		std::vector<RowRecord> before = Sorted(RowRecords(window));
		EXPECT_EQ(before, SortedRecordsOf(path));
		RefreshYes(window);
		EXPECT_EQ(Sorted(RowRecords(window)), before);
	}
	if (!skipped.empty()) {
		std::string reasons;
		for (const std::string& reason : skipped)
			reasons += reason + "; ";
		GTEST_SKIP() << reasons;
	}
}


TEST_F(FileSystemFaultsTest, OnAReadOnlyMountDeleteCutAndPasteChangeNothing)
{
	std::string why;
	std::unique_ptr<ScratchMount> scratch = ScratchMount::Tmpfs("size=1m", &why);
	if (!scratch)
		GTEST_SKIP() << why;
	std::string path = scratch->MakeFile("node");
	ASSERT_TRUE(SetTyped(path, "a", B_INT32_TYPE, Int32Bytes(1)));
	ASSERT_TRUE(SetTyped(path, "b", B_STRING_TYPE, std::string("bee\0", 4)));
	ASSERT_TRUE(SetTyped(path, "c", B_RAW_TYPE, "sea"));
	const std::map<std::string, std::string> original = AllXattrs(path);
	OpenWindow window(path);
	EnablePaste(window);
	const std::vector<std::string> rows = window.Rows();
	ASSERT_EQ(rows.size(), 3u);
	ASSERT_TRUE(scratch->RemountReadOnly());

	window.Post(MsgSelectAll);
	window.Post(MsgEditDelete);
	std::vector<AlertSeen> seen = AnswerUntilIdle(window, kContinueAndOk);
	EXPECT_EQ(TextsOf(seen, "Error"),
		std::vector<std::string>{Why("Error removing attribute", "a", "read-only file system")});
	EXPECT_EQ(window.Rows(), rows);
	EXPECT_EQ(window.Selection(), (std::vector<int32>{0, 1, 2}));

	// Cut copies, then its removal fails at the first row.
	window.Post(MsgEditCut);
	seen = AnswerUntilIdle(window, kContinueAndOk);
	EXPECT_EQ(TextsOf(seen, "Error"),
		std::vector<std::string>{Why("Error removing attribute", "a", "read-only file system")});
	EXPECT_EQ(window.Rows(), rows);

	// Pasting what Cut copied: each replacement is asked about, fails, and
	// keeps its row; a new name fails as well.
	AppendItems({ItemMessage("d", B_INT32_TYPE, Int32Bytes(4))});
	window.Post(MsgEditPaste);
	seen = AnswerUntilIdle(window, kContinueAndOk);
	EXPECT_EQ(TextsOf(seen, "PasteExists").size(), 3u);
	EXPECT_EQ(TextsOf(seen, "Error"), (std::vector<std::string>{
		Why("Error writing attribute", "a", "read-only file system"),
		Why("Error writing attribute", "b", "read-only file system"),
		Why("Error writing attribute", "c", "read-only file system"),
		Why("Error writing attribute", "d", "read-only file system")}));
	EXPECT_EQ(window.Rows(), rows);
	EXPECT_EQ(window.RowCount(), 3);

	EXPECT_EQ(AllXattrs(path), original);
	RefreshYes(window);
	EXPECT_EQ(window.Rows(), rows);
}


TEST_F(FileSystemFaultsTest, TrustedAndSecurityAttributesAreShownRawAndNeverChanged)
{
	if (!IsRoot())
		GTEST_SKIP() << "trusted. attributes need root";
	std::string path = fDir.MakeFile("node");
	std::string other = fDir.MakeFile("other");
	const std::string trustedValue("T\0\x01\xff", 4);
	const std::string securityValue("S\x02", 2);
	ASSERT_TRUE(SetTyped(path, "first", B_INT32_TYPE, Int32Bytes(1)));
	ASSERT_TRUE(SetXattr(path, "trusted.kestrine", trustedValue));
	ASSERT_TRUE(SetTyped(path, "second", B_INT32_TYPE, Int32Bytes(2)));
	ASSERT_TRUE(SetXattr(path, "security.kestrine", securityValue));
	ASSERT_TRUE(SetTyped(path, "third", B_INT32_TYPE, Int32Bytes(3)));
	OpenWindow window(path);
	EnablePaste(window);

	// The rows come in the node's own order; both refused ones are raw.
	std::vector<RowRecord> rows = RowRecords(window);
	ASSERT_EQ(rows.size(), 5u);
	size_t firstRefused = rows.size();
	for (size_t i = 0; i < rows.size(); i++) {
		if (rows[i].name == "trusted.kestrine")
			EXPECT_EQ(rows[i], (RowRecord{"trusted.kestrine", B_RAW_TYPE, trustedValue, 0}));
		else if (rows[i].name == "security.kestrine")
			EXPECT_EQ(rows[i], (RowRecord{"security.kestrine", B_RAW_TYPE, securityValue, 0}));
		else
			continue;
		firstRefused = std::min(firstRefused, i);
	}
	ASSERT_LT(firstRefused, rows.size());

	// Everything selected: the rows before the first refused one go (root
	// could remove that one too; the program must not), and nothing after
	// it is touched.
	window.Post(MsgSelectAll);
	window.Post(MsgEditDelete);
	std::vector<AlertSeen> seen = AnswerUntilIdle(window, kContinueAndOk);
	const std::vector<std::string> names = Names(rows);
	EXPECT_EQ(TextsOf(seen, "Error"), std::vector<std::string>{
		Why("Error removing attribute", names[firstRefused], "permission denied")});
	const std::vector<std::string> left(names.begin() + static_cast<long>(firstRefused),
		names.end());
	EXPECT_EQ(window.Rows(), left);
	std::vector<int32> allLeft;
	for (size_t i = 0; i < left.size(); i++)
		allLeft.push_back(static_cast<int32>(i));
	EXPECT_EQ(window.Selection(), allLeft);
	std::map<std::string, std::string> afterDelete = AllXattrs(path);
	for (size_t i = 0; i < rows.size(); i++) {
		std::string xattr = rows[i].name.find('.') == std::string::npos
			? "user.haiku." + rows[i].name : rows[i].name;
		EXPECT_EQ(afterDelete.contains(xattr), i >= firstRefused) << xattr;
	}
	EXPECT_EQ(afterDelete["trusted.kestrine"], trustedValue);
	EXPECT_EQ(afterDelete["security.kestrine"], securityValue);

	// Cut of the security row alone: copied, not removed, nothing else
	// touched.
	const int32 security = static_cast<int32>(
		std::find(left.begin(), left.end(), "security.kestrine") - left.begin());
	window.Post(MsgSelectNone);
	window.ClickRow(security);
	ASSERT_EQ(window.Selection(), std::vector<int32>{security});
	window.Post(MsgEditCut);
	seen = AnswerUntilIdle(window, kContinueAndOk);
	EXPECT_EQ(TextsOf(seen, "Error"), std::vector<std::string>{
		Why("Error removing attribute", "security.kestrine", "permission denied")});
	EXPECT_EQ(AllXattrs(path), afterDelete);
	EXPECT_EQ(window.Rows(), left);

	// Pasting it, and a trusted. name, elsewhere is refused as well.
	OpenWindow target(other);
	EnablePaste(target);
	AppendItems({ItemMessage("trusted.pasted", B_RAW_TYPE, "x")});
	target.Post(MsgEditPaste);
	seen = AnswerUntilIdle(target, kContinueAndOk);
	EXPECT_EQ(TextsOf(seen, "Error"), (std::vector<std::string>{
		Why("Error writing attribute", "security.kestrine", "permission denied"),
		Why("Error writing attribute", "trusted.pasted", "permission denied")}));
	EXPECT_EQ(target.Rows(), std::vector<std::string>{"[File has no attributes.]"});
	EXPECT_TRUE(AllXattrs(other).empty());
}


TEST_F(FileSystemFaultsTest, EachFailedChangeNamesTheAttributeAndTheSystemsReason)
{
	std::string why;
	std::unique_ptr<ScratchMount> scratch = ScratchMount::Tmpfs("size=1m", &why);
	if (!scratch)
		GTEST_SKIP() << why;
	const std::string path = scratch->MakeFile("node");
	ASSERT_TRUE(SetTyped(path, "kept", B_INT32_TYPE, Int32Bytes(1)));
	OpenWindow window(path);
	EnablePaste(window);

	struct Case {
		std::string name;
		std::string value;
		const char* reason;
	};
	// Each write is refused for its own reason; the alert says which
	// attribute and why under the unchanged first line.
	const Case cases[] = {
		{"big", std::string(70 * 1024, 'v'), "value too large for this file system"},
		{std::string(300, 'n'), "x", "name too long"},
		{"security.kestrine", "x", "permission denied"},
	};
	for (const Case& c : cases) {
		CommitItems({ItemMessage(c.name, B_RAW_TYPE, c.value)});
		window.Post(MsgEditPaste);
		const std::vector<AlertSeen> seen = AnswerUntilIdle(window, kContinueAndOk);
		EXPECT_EQ(TextsOf(seen, "Error"),
			std::vector<std::string>{Why("Error writing attribute", c.name, c.reason)})
			<< c.reason;
	}
	EXPECT_EQ(window.Rows(), std::vector<std::string>{"kept"});

	// Read-only: the same paste and a delete say so.
	ASSERT_TRUE(scratch->RemountReadOnly());
	CommitItems({ItemMessage("fresh", B_INT32_TYPE, Int32Bytes(2))});
	window.Post(MsgEditPaste);
	EXPECT_EQ(TextsOf(AnswerUntilIdle(window, kContinueAndOk), "Error"),
		std::vector<std::string>{Why("Error writing attribute", "fresh", "read-only file system")});
	window.Post(MsgSelectAll);
	window.Post(MsgEditDelete);
	EXPECT_EQ(TextsOf(AnswerUntilIdle(window, kContinueAndOk), "Error"),
		std::vector<std::string>{Why("Error removing attribute", "kept", "read-only file system")});
	EXPECT_EQ(window.Rows(), std::vector<std::string>{"kept"});
}
