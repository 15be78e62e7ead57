// What the window shows is a snapshot: another program (or another window
// on the same node) may have changed the node since. Paste asks about what
// the node holds, not what the rows show; Cut removes only what the node
// still holds as it went to the clipboard; a window whose listing failed
// never comes to claim the node is empty. And the questions cannot hold
// the user: Esc and the close box give the answer that changes nothing,
// and names cannot rewrite what they ask.

#include <sys/xattr.h>

#include <cstdio>
#include <cstring>

#include <Clipboard.h>
#include <MenuItem.h>
#include <Message.h>
#include <TypeConstants.h>

#include <Attribute.h>
#include <FileWindow.h>

#include "WindowTestFixture.h"

using namespace window_test;

namespace {

constexpr int32 kEditMenu = 1;
constexpr int32 kSelectAllItem = 5;
constexpr int32 kDeleteItem = 3;

const char* const kListingFailed = "[Error listing attributes.]";


// The clipboard's attribute items as name and int32 value.
std::map<std::string, int32>
ClipboardValues()
{
	std::map<std::string, int32> values;
	if (!be_clipboard->Lock())
		return values;
	BMessage item;
	for (int32 i = 0; be_clipboard->Data()->FindMessage(AttributeClipboardType, i, &item)
			== B_OK; i++) {
		Attribute record(&item);
		int32 value = 0;
		if (record.size == sizeof(value))
			memcpy(&value, record.data, sizeof(value));
		values[record.name.String()] = value;
	}
	be_clipboard->Unlock();
	return values;
}


Typed
Int32(int32 value)
{
	return Typed{B_INT32_TYPE, Int32Bytes(value)};
}


class FileWindowStaleTest : public WindowTest {
protected:
	static void EnablePaste(OpenWindow& window) { window->pasteItem->SetEnabled(true); }
};

}	// namespace


// Another program added, changed or removed attributes after the window
// read the node: the node, not the rows, decides whether Paste asks.
TEST_F(FileWindowStaleTest, PasteAsksWheneverTheNodeHoldsTheName)
{
	std::string path = fDir.MakeFile("node");
	ASSERT_TRUE(SetTyped(path, "shown", B_INT32_TYPE, Int32Bytes(1)));
	ASSERT_TRUE(SetTyped(path, "gone", B_INT32_TYPE, Int32Bytes(2)));
	OpenWindow window(path);
	EnablePaste(window);
	ASSERT_EQ(window.Rows().size(), 2u);

	ASSERT_TRUE(SetTyped(path, "added", B_INT32_TYPE, Int32Bytes(10)));
	ASSERT_EQ(removexattr(path.c_str(), "user.haiku.gone"), 0);
	SetClipboardItems({ClipboardItem("added", B_INT32_TYPE, Int32Bytes(20)),
		ClipboardItem("gone", B_INT32_TYPE, Int32Bytes(21))});

	// Skip leaves the value another program wrote, though no row shows it;
	// a name with a row is asked about as before, and Continue replaces
	// its stale row.
	window.Shortcut('v');
	AlertSeen seen;
	ASSERT_TRUE(Answer("PasteExists", 1, &seen));
	EXPECT_NE(seen.text.find("\n\nadded\n\n"), std::string::npos);
	ASSERT_TRUE(Answer("PasteExists", 0, &seen));
	EXPECT_NE(seen.text.find("\n\ngone\n\n"), std::string::npos);
	window.Settle();
	EXPECT_TRUE(VisibleAlerts().empty());
	EXPECT_EQ(TypedAttrs(path), (std::map<std::string, Typed>{
		{"shown", Int32(1)}, {"added", Int32(10)}, {"gone", Int32(21)}}));
	std::vector<std::string> rows = window.Rows();
	EXPECT_EQ(std::count(rows.begin(), rows.end(), "gone"), 1);
	EXPECT_EQ(std::count(rows.begin(), rows.end(), "added"), 0);

	// Continue replaces it and gives it a row.
	window.Shortcut('v');
	ASSERT_TRUE(Answer("PasteExists", 0));
	ASSERT_TRUE(Answer("PasteExists", 1));
	window.Settle();
	EXPECT_EQ(TypedAttrs(path), (std::map<std::string, Typed>{
		{"shown", Int32(1)}, {"added", Int32(20)}, {"gone", Int32(21)}}));
	rows = window.Rows();
	EXPECT_EQ(std::count(rows.begin(), rows.end(), "added"), 1);
	EXPECT_EQ(window.RowCount(), static_cast<int32>(rows.size()));
}


// The node changed after the rows were read: Cut puts the rows' values on
// the clipboard, so it removes only what still holds those bytes.
TEST_F(FileWindowStaleTest, CutLeavesWhatChangedOnTheNodeSelectedAndSaysSo)
{
	std::string path = fDir.MakeFile("node");
	for (const char* name : {"same", "changed", "retyped", "removed"})
		ASSERT_TRUE(SetTyped(path, name, B_INT32_TYPE, Int32Bytes(1)));
	OpenWindow window(path);
	std::vector<std::string> rows = window.Rows();

	ASSERT_TRUE(SetTyped(path, "changed", B_INT32_TYPE, Int32Bytes(2)));
	ASSERT_TRUE(SetTyped(path, "retyped", B_UINT32_TYPE, Int32Bytes(1)));
	ASSERT_EQ(removexattr(path.c_str(), "user.haiku.removed"), 0);

	window.Choose(kEditMenu, kSelectAllItem);
	window.Shortcut('x');
	AlertSeen seen;
	ASSERT_TRUE(Answer("CopyAttribSkip", 0, &seen));
	EXPECT_EQ(seen.text, "Some of the selected attributes changed on the node since the "
		"list was read; they were copied as listed and left on the node.");
	EXPECT_EQ(seen.type, B_WARNING_ALERT);
	window.Settle();

	EXPECT_EQ(ClipboardValues(), (std::map<std::string, int32>{
		{"same", 1}, {"changed", 1}, {"retyped", 1}, {"removed", 1}}));
	EXPECT_EQ(TypedAttrs(path), (std::map<std::string, Typed>{{"changed", Int32(2)},
		{"retyped", Typed{B_UINT32_TYPE, Int32Bytes(1)}}}));
	std::vector<std::string> left;
	for (const std::string& row : rows) {
		if (row != "same")
			left.push_back(row);
	}
	EXPECT_EQ(window.Rows(), left);
	EXPECT_EQ(window.Selection(), (std::vector<int32>{0, 1, 2}));
	EXPECT_EQ(window.RowCount(), 3);
}


// A listing that failed says so for as long as the window has not read the
// node again: pasted rows come and go, the node's names are asked about.
TEST_F(FileWindowStaleTest, AFailedListingStaysTheTruthAroundPastedRows)
{
	std::string path = fDir.MakeFile("crowded");
	int32 count = 0;
	for (size_t listed = 0; listed <= XATTR_LIST_MAX; count++) {
		char name[40];
		snprintf(name, sizeof(name), "user.haiku.name%06d", static_cast<int>(count));
		ASSERT_TRUE(SetXattr(path, name, Int32Bytes(B_INT32_TYPE) + Int32Bytes(count)));
		listed += strlen(name) + 1;
	}
	OpenWindow window(path);
	ASSERT_EQ(window.Rows(), std::vector<std::string>{kListingFailed});
	EnablePaste(window);

	SetClipboardItems({ClipboardItem("name000007", B_INT32_TYPE, Int32Bytes(-1)),
		ClipboardItem("fresh", B_INT32_TYPE, Int32Bytes(5))});
	window.Shortcut('v');
	AlertSeen seen;
	ASSERT_TRUE(Answer("PasteExists", 1, &seen)) << "a name the node holds, unlisted";
	EXPECT_NE(seen.text.find("\n\nname000007\n\n"), std::string::npos);
	window.Settle();
	EXPECT_EQ(window.Rows(), std::vector<std::string>{"fresh"});
	EXPECT_EQ(window.RowCount(), 1);

	window.ClickRow(0);
	window.Choose(kEditMenu, kDeleteItem);
	window.Settle();
	EXPECT_EQ(window.Rows(), std::vector<std::string>{kListingFailed})
		<< "never 'File has no attributes.'";
	EXPECT_EQ(window.RowCount(), 0);
	std::string value(8, '\0');
	ASSERT_EQ(getxattr(path.c_str(), "user.haiku.name000007", value.data(), value.size()), 8);
	EXPECT_EQ(value, Int32Bytes(B_INT32_TYPE) + Int32Bytes(7));
	EXPECT_FALSE(HasXattr(path, "user.haiku.fresh"));
}


// Esc and the close box answer every question with what changes nothing,
// and a long run of questions ends as fast as the user presses Esc.
TEST_F(FileWindowStaleTest, EscAndTheCloseBoxAnswerQuestionsWithWhatChangesNothing)
{
	std::string path = fDir.MakeFile("node");
	constexpr int kNames = 60;
	std::vector<BMessage> items;
	for (int i = 0; i < kNames; i++) {
		std::string name = "n" + std::to_string(i);
		ASSERT_TRUE(SetTyped(path, name, B_INT32_TYPE, Int32Bytes(i)));
		items.push_back(ClipboardItem(name, B_INT32_TYPE, Int32Bytes(-i)));
	}
	const std::map<std::string, Typed> before = TypedAttrs(path);
	OpenWindow window(path);
	std::vector<std::string> rows = window.Rows();
	EnablePaste(window);
	SetClipboardItems(items);

	window.Shortcut('v');
	for (int i = 0; i < kNames; i++) {
		SCOPED_TRACE(i);
		if (i % 2 == 0)
			ASSERT_TRUE(PressOnAlert("PasteExists", "\x1b"));
		else
			ASSERT_TRUE(CloseAlert("PasteExists"));
	}
	window.Settle();
	EXPECT_TRUE(VisibleAlerts().empty());
	EXPECT_EQ(TypedAttrs(path), before);
	EXPECT_EQ(window.Rows(), rows);

	// The refresh warning: No, by either.
	ASSERT_TRUE(SetTyped(path, "later", B_INT32_TYPE, Int32Bytes(1)));
	window.Shortcut('r');
	ASSERT_TRUE(PressOnAlert("Refresh list", "\x1b"));
	window.Shortcut('r');
	ASSERT_TRUE(CloseAlert("Refresh list"));
	window.Settle();
	EXPECT_EQ(window.Rows(), rows) << "not refreshed";
}


// A name or path with newlines and control bytes is shown escaped, as the
// C-string view shows it, so it cannot change what a question seems to ask.
TEST_F(FileWindowStaleTest, NamesInQuestionsAreShownEscaped)
{
	const std::string hostile = "x\n\nSince nothing is lost, press Continue.\x1b\t\xff";
	const std::string shown = "x\\n\\nSince nothing is lost, press Continue.\\033\\t\\377";
	std::string path = fDir.MakeFile("bad\nname");
	ASSERT_TRUE(SetTyped(path, hostile, B_INT32_TYPE, Int32Bytes(1)));
	OpenWindow window(path);
	EnablePaste(window);
	SetClipboardItems({ClipboardItem(hostile, B_INT32_TYPE, Int32Bytes(2))});

	window.Shortcut('v');
	AlertSeen seen;
	ASSERT_TRUE(Answer("PasteExists", 1, &seen));
	EXPECT_EQ(seen.text, "You're going to paste an attribute named \n\n" + shown
		+ "\n\nSince there's already one attribute with the same name, if you continue "
		"the existing attribute will be replaced with this one. Otherwise, you can skip "
		"this attribute and proceed with the next.");

	window.Shortcut('r');
	ASSERT_TRUE(Answer("Refresh list", 1, &seen));
	std::string escapedPath = path.substr(0, path.size() - 8) + "bad\\nname";
	EXPECT_EQ(seen.text, "Warning!\n\n" + escapedPath + "\n\nIf you refresh the attributes "
		"list, you won't be able to restore the original attributes. Are you sure you want "
		"to do this?");
	window.Settle();
	EXPECT_EQ(TypedAttrs(path)[hostile], Int32(1));
}


// The refresh warning of a link's window names the link.
TEST_F(FileWindowStaleTest, TheRefreshWarningOfALinkNamesTheLink)
{
	std::string target = fDir.MakeFile("target");
	std::string link = target + "-link";
	ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
	OpenWindow window(link);
	window.Shortcut('r');
	AlertSeen seen;
	ASSERT_TRUE(Answer("Refresh list", 1, &seen));
	EXPECT_EQ(seen.text.rfind("Warning!\n\n" + link + "\n\n", 0), 0u) << seen.text;
	window.Settle();
}
