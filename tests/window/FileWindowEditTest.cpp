// Changing nodes from the window: Delete with a refusal part-way and of
// every row, Copy and Cut with unreadable attributes, Paste into other
// nodes with Continue and Skip, invalid clipboard items, nothing to paste,
// writes the node refuses, and copy and paste between two windows. Each
// looks at the node from outside (xattrs) and at the clipboard.

#include <unistd.h>

#include <future>

#include <Clipboard.h>
#include <ListView.h>
#include <Menu.h>
#include <MenuItem.h>
#include <Message.h>
#include <TypeConstants.h>

#include <Attribute.h>
#include <AttributeItem.h>
#include <Exception.h>
#include <FileWindow.h>

#include "WindowTestFixture.h"

using namespace window_test;

namespace {

// Menus and items are chosen by position, counted from 0, and separators count too. In the Edit
// menu 0 is Cut, 1 Copy, 2 Paste, 3 Delete, 4 a separator and 5 Select all, so Choose(kEditMenu,
// 5) selects every row. An item inserted among these would silently redirect the choices below.
constexpr int32 kEditMenu = 1;
constexpr int32 kDeleteItem = 3;

// The row an attributeless node's list shows. Rows() returns it like any other row, while
// RowCount() reports 0, so the tests check both.
const char* const kPlaceholder = "[File has no attributes.]";


// One clipboard attribute by value, so it outlives the clipboard lock. The data is a string with
// its own length, so zero bytes take part in the comparison: "text\0" is five bytes, not four.
struct ClipItem {
	std::string name;
	uint32 type;
	std::string data;
	// Compares name, type and data. A vector of items therefore matches only when the order
	// matches as well.
	bool operator==(const ClipItem& other) const = default;
};


// What the clipboard holds under the attribute field, read as Paste reads
// it; also whether it holds any field but that and the text, and the text.
std::vector<ClipItem>
ClipboardItems(bool* otherFields = nullptr, std::string* text = nullptr)
{
	std::vector<ClipItem> items;
	// Without the lock the result is empty and neither out parameter is written, so a caller that
	// wants to notice this must preset them.
	if (!be_clipboard->Lock())
		return items;
	BMessage* data = be_clipboard->Data();
	BMessage item;
	// Walks the field by index until FindMessage fails, which past the last item is the normal
	// end.
	for (int32 i = 0; data->FindMessage(AttributeClipboardType, i, &item) == B_OK; i++) {
		Attribute record(&item);
		// The bytes are copied with their explicit size, since the record lives only for this turn
		// of the loop and its data may hold zeros.
		items.push_back({record.name.String(), record.type,
			std::string(reinterpret_cast<const char*>(record.data), record.size)});
	}
	// FindData hands out a pointer into the clipboard's own message, so the text has to be copied
	// before the clipboard is unlocked.
	const void* bytes = nullptr;
	ssize_t size = 0;
	bool hasText = data->FindData("text/plain", B_MIME_TYPE, &bytes, &size) == B_OK;
	if (text != nullptr)
		*text = hasText ? std::string(static_cast<const char*>(bytes), size) : std::string();
	// CountNames counts field names, not the items under them. Three attributes plus text are 2
	// names, compared with 1 + 1, so there is no other field; one more name makes 3 > 2 and sets
	// the flag.
	if (otherFields != nullptr)
		*otherFields = data->CountNames(B_ANY_TYPE) > (items.empty() ? 0 : 1) + (hasText ? 1 : 0);
	be_clipboard->Unlock();
	return items;
}


class FileWindowEditTest : public WindowTest {
protected:
	// A window that can paste, as the application makes it when the
	// clipboard holds attributes.
	static void EnablePaste(OpenWindow& window) { window->pasteItem->SetEnabled(true); }

	// Rows of window whose records can be read, in list order.
	static std::vector<std::string> Without(std::vector<std::string> rows,
		const std::string& name)
	{
		// Removes each row equal to the name and keeps the others in their order; a name that is
		// not there leaves the list as it was.
		rows.erase(std::remove(rows.begin(), rows.end(), name), rows.end());
		return rows;
	}

	// The type and bytes that TypedAttrs reports for an int32 attribute, for use in expected maps.
	static Typed Int32(int32 value) { return Typed{B_INT32_TYPE, Int32Bytes(value)}; }
};

}	// namespace


// Delete works through the selection in list order and ends at the first refusal: "first" is gone,
// "security.lock" is refused, and "later" is never tried although the node would have let it go.
TEST_F(FileWindowEditTest, DeleteStopsAtARefusalAndKeepsTheRestSelected)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "a security. attribute (the one the program may not write) needs root";
	std::string path = fDir.MakeFile("node");
	ASSERT_TRUE(SetTyped(path, "first", B_INT32_TYPE, Int32Bytes(1)));
	// Set under its full xattr name, outside the user.haiku. prefix, so the window lists it by
	// that full name.
	ASSERT_TRUE(SetXattr(path, "security.lock", "locked"));
	OpenWindow window(path);
	ASSERT_EQ(window.Rows(), (std::vector<std::string>{"first", "security.lock"}));
	// A row after the refused one: pasted rows go to the end.
	SetClipboardItems({ClipboardItem("later", B_INT32_TYPE, Int32Bytes(3))});
	// A window takes the first state of Paste from the application, and a disabled item does not
	// answer its shortcut, so the item is enabled by hand before each paste.
	EnablePaste(window);
	window.Shortcut('v');
	window.Settle();
	ASSERT_EQ(window.Rows(), (std::vector<std::string>{"first", "security.lock", "later"}));

	// Select all, so that Delete gets the row before the refused one, the refused one and the row
	// after it.
	window.Choose(kEditMenu, 5);
	window.Choose(kEditMenu, kDeleteItem);
	AlertSeen seen;
	ASSERT_TRUE(Answer("Error", 0, &seen));
	EXPECT_EQ(seen.text, Why("Error removing attribute", "security.lock", "permission denied"));
	EXPECT_EQ(seen.buttons, std::vector<std::string>{"OK"});
	EXPECT_EQ(seen.type, B_STOP_ALERT);
	window.Settle();

	EXPECT_EQ(window.Rows(), (std::vector<std::string>{"security.lock", "later"}));
	// The selection moves with its rows: "security.lock" and "later" were at 1 and 2, and are at 0
	// and 1 once "first" has left the list.
	EXPECT_EQ(window.Selection(), (std::vector<int32>{0, 1}));
	EXPECT_EQ(window.RowCount(), 2);
	// TypedAttrs does not report the security attribute, so that one is looked up by its xattr
	// name.
	EXPECT_EQ(TypedAttrs(path), (std::map<std::string, Typed>{{"later", Int32(3)}}));
	EXPECT_TRUE(HasXattr(path, "security.lock"));
}


TEST_F(FileWindowEditTest, DeletingEveryRowEmptiesNodeAndListAndBringsThePlaceholderBack)
{
	std::string path = fDir.MakeFile("node");
	for (const char* name : {"one", "two", "three"})
		ASSERT_TRUE(SetTyped(path, name, B_INT32_TYPE, Int32Bytes(1)));
	OpenWindow window(path);

	// Nothing selected: nothing happens.
	window.Post(MsgEditDelete);
	// The command was posted straight to the window because the menu item is disabled without a
	// selection. That way the window's own handling of an empty selection is tested, not just the
	// menu.
	window.Settle();
	EXPECT_EQ(window.Rows().size(), 3u);

	window.Choose(kEditMenu, 5);
	window.Choose(kEditMenu, kDeleteItem);
	window.Settle();
	EXPECT_TRUE(TypedAttrs(path).empty());
	EXPECT_EQ(window.Rows(), std::vector<std::string>{kPlaceholder});
	EXPECT_EQ(window.RowCount(), 0);
	// The menu items belong to the window's thread, so the window is locked while the test reads
	// them and unlocked before the next click has to be handled.
	window->Lock();
	EXPECT_FALSE(window->deleteItem->IsEnabled());
	EXPECT_FALSE(window->viewStyleMenu->IsEnabled());
	window->Unlock();

	// The placeholder is not an attribute to delete, even when selected.
	window.ClickRow(0);
	// Posted again instead of chosen, since Delete is disabled here. A handler that took the
	// selected placeholder for an attribute would try to remove one of that name.
	window.Post(MsgEditDelete);
	window.Settle();
	EXPECT_EQ(window.Rows(), std::vector<std::string>{kPlaceholder});
}


TEST_F(FileWindowEditTest, CopySkipsUnreadableAttributesAndSaysSo)
{
	std::string path = fDir.MakeFile("node");
	// The length is given because a string built from the literal alone would end before the zero
	// byte.
	ASSERT_TRUE(SetTyped(path, "good", B_STRING_TYPE, std::string("text\0", 5)));
	// Written as a raw xattr and not through SetTyped, so it has the prefix of an attribute but no
	// readable content. The window still lists it, as "broken".
	ASSERT_TRUE(SetXattr(path, "user.haiku.broken", "ab"));
	ASSERT_TRUE(SetTyped(path, "fine", B_INT32_TYPE, Int32Bytes(42)));
	// An attribute with no data is readable all the same. It must be copied as an empty item and
	// not be counted among the skipped ones.
	ASSERT_TRUE(SetTyped(path, "none", B_RAW_TYPE, ""));
	// Seeds the clipboard with foreign text, to show below that copying replaces the old contents
	// instead of adding to them.
	kserver::ClipboardService::Default().Headless()->SetForeign("text/plain", "old text");
	OpenWindow window(path);
	// The order in which a file system lists attributes is not fixed, so the expectations follow
	// the order the window shows.
	std::vector<std::string> rows = window.Rows();

	window.Choose(kEditMenu, 5);
	window.Shortcut('c');
	AlertSeen seen;
	ASSERT_TRUE(Answer("CopyAttribSkip", 0, &seen));
	EXPECT_EQ(seen.text,
		"Some of the selected attributes couldn't be copied due to some read error.");
	EXPECT_EQ(seen.buttons, std::vector<std::string>{"OK"});
	EXPECT_EQ(seen.type, B_WARNING_ALERT);
	window.Settle();

	// Keyed by name, because the order is known only at run time; the loop below puts the items in
	// list order.
	std::map<std::string, ClipItem> want = {
		{"good", {"good", B_STRING_TYPE, std::string("text\0", 5)}},
		{"fine", {"fine", B_INT32_TYPE, Int32Bytes(42)}},
		{"none", {"none", B_RAW_TYPE, ""}},
	};
	// Other programs get the copied rows as text, as the rows show them.
	const std::map<std::string, std::string> lines = {
		{"good", "good\tstring\t5\ttext\n"},
		{"fine", "fine\tint32\t4\t42\n"},
		{"none", "none\traw data\t-\t<empty>\n"},
	};
	std::vector<ClipItem> expected;
	std::string expectedText;
	// With rows good, broken, fine, none, both the items and the text lines come out as good,
	// fine, none.
	for (const std::string& name : Without(rows, "broken")) {
		expected.push_back(want.at(name));
		expectedText += lines.at(name);
	}
	// Starts as true so that a clipboard that could not be locked, which leaves it untouched,
	// fails the check instead of passing it.
	bool otherFields = true;
	std::string text;
	EXPECT_EQ(ClipboardItems(&otherFields, &text), expected) << "in list order";
	EXPECT_EQ(text, expectedText) << "the old text is gone, the unreadable row left out";
	EXPECT_FALSE(otherFields);
	EXPECT_EQ(window.Rows(), rows) << "copy changes no row";

	// Only unreadable rows: the clipboard is left empty, with the warning.
	for (int32 i = 0; i < static_cast<int32>(rows.size()); i++) {
		// A plain click replaces the earlier selection of all rows, so the next copy has nothing
		// but the unreadable row to work on.
		if (rows[static_cast<size_t>(i)] == "broken")
			window.ClickRow(i);
	}
	window.Shortcut('c');
	ASSERT_TRUE(Answer("CopyAttribSkip", 0));
	window.Settle();
	// The items copied before must be gone: the clipboard is cleared even when no row could be
	// read, so a later paste cannot bring back stale attributes.
	EXPECT_TRUE(ClipboardItems(&otherFields, &text).empty());
	EXPECT_FALSE(otherFields);
	EXPECT_EQ(text, "") << "no text either";

	// A window without attribute rows leaves the clipboard alone.
	SetClipboardItems({ClipboardItem("kept", B_INT32_TYPE, Int32Bytes(9))});
	// Here the selected row is the placeholder. Copy is posted directly, past the disabled menu
	// item, and must not even clear the clipboard, unlike the copy of an unreadable row above.
	OpenWindow empty(fDir.MakeFile("empty"));
	empty.ClickRow(0);
	empty.Post(MsgEditCopy);
	empty.Settle();
	EXPECT_EQ(ClipboardItems(), (std::vector<ClipItem>{{"kept", B_INT32_TYPE, Int32Bytes(9)}}));
}


// Cut may remove only rows that reached the clipboard. The unreadable one raises the same warning
// as in Copy, then stays on the node and in the list.
TEST_F(FileWindowEditTest, CutRemovesWhatItCopiedAndLeavesUnreadableRowsSelected)
{
	std::string path = fDir.MakeFile("node");
	ASSERT_TRUE(SetTyped(path, "keep1", B_INT32_TYPE, Int32Bytes(1)));
	ASSERT_TRUE(SetXattr(path, "user.haiku.broken", "ab"));
	ASSERT_TRUE(SetTyped(path, "keep2", B_INT32_TYPE, Int32Bytes(2)));
	OpenWindow window(path);
	std::vector<std::string> rows = window.Rows();

	window.Choose(kEditMenu, 5);
	window.Shortcut('x');
	ASSERT_TRUE(Answer("CopyAttribSkip", 0));
	window.Settle();

	// Only keep1 and keep2 are left after the filter, so any name that is not keep1 has the value
	// 2.
	std::vector<ClipItem> expected;
	for (const std::string& name : Without(rows, "broken"))
		expected.push_back({name, B_INT32_TYPE, Int32Bytes(name == "keep1" ? 1 : 2)});
	EXPECT_EQ(ClipboardItems(), expected);
	EXPECT_TRUE(TypedAttrs(path).empty());
	EXPECT_TRUE(HasXattr(path, "user.haiku.broken")) << "what was not copied is not lost";
	EXPECT_EQ(window.Rows(), std::vector<std::string>{"broken"});
	// "broken" is now the sole row, hence index 0 wherever it stood before, and it is still
	// selected, which is why Cut stays enabled below.
	EXPECT_EQ(window.Selection(), std::vector<int32>{0});
	EXPECT_EQ(window.RowCount(), 1);
	window->Lock();
	EXPECT_TRUE(window->cutItem->IsEnabled());
	window->Unlock();
}


TEST_F(FileWindowEditTest, CopyInOneWindowPasteInAnotherAppendsRowsInClipboardOrder)
{
	std::string from = fDir.MakeFile("from");
	ASSERT_TRUE(SetTyped(from, "red", B_INT32_TYPE, Int32Bytes(1)));
	ASSERT_TRUE(SetTyped(from, "green", B_STRING_TYPE, std::string("g\0", 2)));
	// One zero byte, the value false. It has a size of 1 and must not be confused with "void",
	// whose data is empty.
	ASSERT_TRUE(SetTyped(from, "blue", B_BOOL_TYPE, std::string(1, '\0')));
	ASSERT_TRUE(SetTyped(from, "void", B_RAW_TYPE, ""));
	std::string to = fDir.MakeFile("to");
	ASSERT_TRUE(SetTyped(to, "own", B_INT32_TYPE, Int32Bytes(7)));
	std::string empty = fDir.MakeFile("empty");

	OpenWindow source(from);
	OpenWindow target(to, BRect(50, 50, 450, 250));
	OpenWindow blank(empty, BRect(70, 70, 470, 270));
	// Taken before the copy, as the order in which the pasted rows must appear in both other
	// windows.
	std::vector<std::string> copied = source.Rows();
	source.Choose(kEditMenu, 5);
	// Item 1 is Copy. Both targets below paste from this single copy.
	source.Choose(kEditMenu, 1);
	source.Settle();
	EnablePaste(target);
	EnablePaste(blank);

	target.Shortcut('v');
	target.Settle();
	// The target's own row keeps its place and the four pasted rows follow it, which makes the
	// five that RowCount must report.
	std::vector<std::string> rows = {"own"};
	rows.insert(rows.end(), copied.begin(), copied.end());
	EXPECT_EQ(target.Rows(), rows);
	EXPECT_EQ(target.RowCount(), 5);
	// Built from what is on the source node, so types and bytes are compared as stored, not just
	// the names shown in the rows.
	std::map<std::string, Typed> expected = TypedAttrs(from);
	expected["own"] = Int32(7);
	EXPECT_EQ(TypedAttrs(to), expected);

	// Pasted rows start unselected and default, and Select all reaches them.
	EXPECT_TRUE(target.Selection().empty());
	target.Choose(kEditMenu, 5);
	target.Settle();
	EXPECT_EQ(target.Selection().size(), 5u);

	// Into an empty node: the placeholder gives way, nothing is asked.
	blank.Choose(kEditMenu, 2);
	blank.Settle();
	// Exactly the copied rows, with no placeholder left among them. This is the second paste of
	// the same clipboard, so pasting must not use its contents up.
	EXPECT_EQ(blank.Rows(), copied);
	EXPECT_EQ(blank.RowCount(), 4);
	EXPECT_EQ(TypedAttrs(empty), TypedAttrs(from));

	// A refresh shows the node as it now is.
	blank.Shortcut('r');
	// Refresh asks first, and button 0 lets it go ahead.
	ASSERT_TRUE(Answer("Refresh list", 0));
	blank.Settle();
	// Only the number is compared: a refresh lists the rows in the node's order, which may differ
	// from the order they were pasted in.
	EXPECT_EQ(blank.Rows().size(), 4u);
	EXPECT_EQ(blank.RowCount(), 4);
}


// First Skip, then Continue, on the same window and clipboard, so the second half starts from the
// node and rows the first half left.
TEST_F(FileWindowEditTest, PasteOverAnAttributeAsksAndSkipOrContinueDecides)
{
	std::string path = fDir.MakeFile("node");
	ASSERT_TRUE(SetTyped(path, "same", B_INT32_TYPE, Int32Bytes(1)));
	ASSERT_TRUE(SetTyped(path, "other", B_INT32_TYPE, Int32Bytes(5)));
	OpenWindow window(path);
	EnablePaste(window);
	std::vector<std::string> rows = window.Rows();
	// "same" differs from the existing attribute in type as well as value, so replacing it has to
	// change both. "fresh" has no counterpart yet and is pasted without a question.
	SetClipboardItems({ClipboardItem("same", B_STRING_TYPE, std::string("new\0", 4)),
		ClipboardItem("fresh", B_INT32_TYPE, Int32Bytes(3))});

	window.Shortcut('v');
	AlertSeen seen;
	// Button 1 is Skip. It drops only this item, and the paste goes on to "fresh".
	ASSERT_TRUE(Answer("PasteExists", 1, &seen));
	EXPECT_EQ(seen.text, "You're going to paste an attribute named \n\nsame\n\nSince there's "
		"already one attribute with the same name, if you continue the existing attribute "
		"will be replaced with this one. Otherwise, you can skip this attribute and proceed "
		"with the next.");
	EXPECT_EQ(seen.buttons, (std::vector<std::string>{"Continue", "Skip"}));
	EXPECT_EQ(seen.type, B_INFO_ALERT);
	window.Settle();
	rows.push_back("fresh");
	EXPECT_EQ(window.Rows(), rows) << "skipped: the row stays where it was";
	EXPECT_EQ(TypedAttrs(path), (std::map<std::string, Typed>{
		{"same", Int32(1)}, {"other", Int32(5)}, {"fresh", Int32(3)}}));

	// The same clipboard again, Continue both times: each replaced row
	// moves to the end, one row per name.
	window.Shortcut('v');
	// Two questions now, in clipboard order, since "fresh" exists after the first paste.
	ASSERT_TRUE(Answer("PasteExists", 0, &seen));
	EXPECT_NE(seen.text.find("\n\nsame\n\n"), std::string::npos);
	ASSERT_TRUE(Answer("PasteExists", 0, &seen));
	EXPECT_NE(seen.text.find("\n\nfresh\n\n"), std::string::npos);
	window.Settle();
	// From same, other, fresh: replacing "same" gives other, fresh, same, and replacing "fresh"
	// then gives other, same, fresh. Starting with "other" first ends the same way.
	EXPECT_EQ(window.Rows(), (std::vector<std::string>{"other", "same", "fresh"}));
	EXPECT_EQ(window.RowCount(), 3);
	EXPECT_EQ(TypedAttrs(path), (std::map<std::string, Typed>{
		{"same", Typed{B_STRING_TYPE, std::string("new\0", 4)}}, {"other", Int32(5)},
		{"fresh", Int32(3)}}));
	EXPECT_TRUE(VisibleAlerts().empty()) << "asked once per attribute";
}


// Whether another thread can take the clipboard within a bound.
bool
ClipboardIsFree()
{
	// A thread of its own tries the lock, so a clipboard held by the window's thread shows as a
	// timeout of the wait and does not stop the test inside Lock().
	auto locked = std::async(std::launch::async, [] {
		bool locked = be_clipboard->Lock();
		if (locked)
			be_clipboard->Unlock();
		return locked;
	});
	// get() would block on an unfinished result, so it is reached only once the wait has reported
	// it ready.
	return locked.wait_for(std::chrono::seconds(5)) == std::future_status::ready
		&& locked.get();
}


// Bad items are told about once per paste, with the first reason and how
// many failed, and only once the clipboard is free again: a hostile
// clipboard cannot hold the program in one alert after another.
TEST_F(FileWindowEditTest, BadClipboardItemsAreToldOnceAfterTheClipboardIsFree)
{
	std::string path = fDir.MakeFile("node");
	OpenWindow window(path);
	EnablePaste(window);

	// Each bad item is a valid one with a single field taken out, so the reason in the alert can
	// come only from that field.
	BMessage noType = ClipboardItem("typeless", B_INT32_TYPE, Int32Bytes(1));
	noType.RemoveName("type");
	BMessage noData = ClipboardItem("dataless", B_INT32_TYPE, Int32Bytes(2));
	noData.RemoveName("data");
	BMessage noName = ClipboardItem("x", B_INT32_TYPE, Int32Bytes(4));
	noName.RemoveName("name");
	struct Case {
		const char* label;
		std::vector<BMessage> items;
		// A single failure is reported by its reason alone; from two on, the number of failed
		// items is added.
		std::string alert;
		// All cases share one window and node, so each list also holds the rows of the cases
		// before it, and the cases cannot be reordered without changing it.
		std::vector<std::string> rows;
		// The second item becomes bytes that are no message, as another
		// program may put there.
		bool junkSecond = false;
	} cases[] = {
		{"one bad item among good ones",
			{ClipboardItem("ok", B_INT32_TYPE, Int32Bytes(3)), noType},
			"Error copying attribute from clipboard: type not found", {"ok"}},
		{"two bad items: the first reason",
			{noData, ClipboardItem("fine", B_INT32_TYPE, Int32Bytes(3)), noType},
			"Error copying attribute from clipboard: data not found (2 items failed)",
			{"ok", "fine"}},
		{"an empty name would write the bare prefix",
			{ClipboardItem("", B_INT32_TYPE, Int32Bytes(5)),
				ClipboardItem("named", B_INT32_TYPE, Int32Bytes(6))},
			"Error copying attribute from clipboard: empty name", {"ok", "fine", "named"}},
		{"bytes that are no message, between two good items",
			{ClipboardItem("before", B_INT32_TYPE, Int32Bytes(7)), BMessage(),
				ClipboardItem("after", B_INT32_TYPE, Int32Bytes(8))},
			"Error copying attribute from clipboard: not an attribute message",
			{"ok", "fine", "named", "before", "after"}, true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.label);
		SetClipboardItems(c.items);
		// The empty BMessage in this case only keeps place 1 occupied, so that it can be
		// overwritten while its neighbours stay at 0 and 2.
		if (c.junkSecond) {
			ASSERT_TRUE(be_clipboard->Lock());
			BMessage* data = be_clipboard->Data();
			// Declared as a message but holding 13 bytes of plain text. Paste must tell this from
			// the end of the list, or "after" at index 2 would never be reached.
			ASSERT_EQ(data->ReplaceData(AttributeClipboardType, B_MESSAGE_TYPE, 1,
				"not a message", 13), B_OK);
			// Changes to Data() reach the clipboard only with Commit, and both need the lock.
			EXPECT_EQ(be_clipboard->Commit(), B_OK);
			be_clipboard->Unlock();
		}
		window.Shortcut('v');
		AlertSeen seen;
		ASSERT_TRUE(Answer("Error", 0, &seen));
		EXPECT_EQ(seen.text, c.alert);
		window.Settle();
		EXPECT_TRUE(VisibleAlerts().empty());
		EXPECT_EQ(window.Rows(), c.rows);
	}
	// The good items of all four cases together; none of the bad ones may have left an attribute
	// behind.
	std::map<std::string, Typed> expected = {{"ok", Int32(3)}, {"fine", Int32(3)},
		{"named", Int32(6)}, {"before", Int32(7)}, {"after", Int32(8)}};
	EXPECT_EQ(TypedAttrs(path), expected);
	EXPECT_FALSE(HasXattr(path, "user.haiku.")) << "no xattr of the bare prefix";

	// A thousand bad items: one alert, shown with the clipboard free, then
	// nothing to paste.
	SetClipboardItems(std::vector<BMessage>(1000, noName));
	window.Shortcut('v');
	// Waits for the alert without answering it, so the clipboard is tried while the alert is still
	// open.
	ASSERT_TRUE(WaitUntil([] { return VisibleAlerts().size() == 1; }));
	EXPECT_TRUE(ClipboardIsFree()) << "the alert waits with the clipboard free";
	AlertSeen seen;
	ASSERT_TRUE(Answer("Error", 0, &seen));
	EXPECT_EQ(seen.text,
		"Error copying attribute from clipboard: name not found (1000 items failed)");
	// The second alert comes because not one of the thousand items gave an attribute. In the cases
	// above at least one did, and no such alert followed.
	ASSERT_TRUE(Answer("Error", 0, &seen));
	EXPECT_EQ(seen.text, "Nothing to paste.");
	window.Settle();
	EXPECT_TRUE(VisibleAlerts().empty());
	EXPECT_TRUE(ClipboardIsFree());
	EXPECT_EQ(TypedAttrs(path), expected);
}


TEST_F(FileWindowEditTest, AClipboardWithoutAttributesHasNothingToPaste)
{
	std::string path = fDir.MakeFile("node");
	ASSERT_TRUE(SetTyped(path, "mine", B_INT32_TYPE, Int32Bytes(1)));
	OpenWindow window(path);
	EnablePaste(window);
	// The clipboard is not empty, it just lacks the attribute field. Paste was enabled by hand so
	// that it can be chosen in this state.
	kserver::ClipboardService::Default().Headless()->SetForeign("text/plain", "just text");

	window.Choose(kEditMenu, 2);
	AlertSeen seen;
	ASSERT_TRUE(Answer("Error", 0, &seen));
	EXPECT_EQ(seen.text, "Nothing to paste.");
	window.Settle();
	EXPECT_EQ(window.Rows(), std::vector<std::string>{"mine"});
	EXPECT_EQ(TypedAttrs(path), (std::map<std::string, Typed>{{"mine", Int32(1)}}));
}


TEST_F(FileWindowEditTest, AWriteTheNodeRefusesIsReportedAndKeepsTheOldRow)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "a security. attribute (the one the program may not write) needs root";
	std::string path = fDir.MakeFile("node");
	ASSERT_TRUE(SetXattr(path, "security.lock", "locked"));
	OpenWindow window(path);
	EnablePaste(window);

	// The refused item stands between two good ones, to show that a paste goes on after a refusal,
	// whereas Delete stops at it.
	SetClipboardItems({ClipboardItem("before", B_INT32_TYPE, Int32Bytes(1)),
		ClipboardItem("security.pasted", B_RAW_TYPE, "no"),
		ClipboardItem("after", B_INT32_TYPE, Int32Bytes(2))});
	window.Shortcut('v');
	AlertSeen seen;
	ASSERT_TRUE(Answer("Error", 0, &seen));
	EXPECT_EQ(seen.text, Why("Error writing attribute", "security.pasted", "permission denied"));
	window.Settle();
	// A row is added only for an attribute that was written, so "security.pasted" has none.
	EXPECT_EQ(window.Rows(), (std::vector<std::string>{"security.lock", "before", "after"}));
	EXPECT_EQ(window.RowCount(), 3);
	EXPECT_FALSE(HasXattr(path, "security.pasted"));

	// Replacing an attribute the node will not have written: the old row
	// stays, since the attribute stays on the node.
	SetClipboardItems({ClipboardItem("security.lock", B_RAW_TYPE, "open")});
	window.Shortcut('v');
	ASSERT_TRUE(Answer("PasteExists", 0));
	// The question comes first and the refusal after Continue. The old row may therefore go only
	// when the write has succeeded, or the list would lose an attribute the node still has.
	ASSERT_TRUE(Answer("Error", 0, &seen));
	EXPECT_EQ(seen.text, Why("Error writing attribute", "security.lock", "permission denied"));
	window.Settle();
	EXPECT_EQ(window.Rows(), (std::vector<std::string>{"security.lock", "before", "after"}));
	EXPECT_TRUE(HasXattr(path, "security.lock"));
}


TEST_F(FileWindowEditTest, WriteNodeAttribWritesWholeOrThrows)
{
	std::string path = fDir.MakeFile("node");
	OpenWindow window(path);
	// No data and a null pointer: the attribute must still be created, with its type and a size of
	// 0, as the map at the end shows.
	Attribute empty(BString("nothing"), B_STRING_TYPE, 0, nullptr, ReadNoError);
	Attribute refused(BString("system.nope"), B_RAW_TYPE, 2,
		reinterpret_cast<const uint8*>("no"), ReadNoError);

	// The method is called from the test's own thread, so the window is locked around it, as it
	// would be while handling a message.
	window->Lock();
	EXPECT_NO_THROW(window->WriteNodeAttrib(&empty));
	std::string thrown;
	// Exceptions are thrown as pointers, so the catcher owns and deletes the object, after copying
	// the text out of it. If nothing is thrown the string stays empty and the check below fails.
	try {
		window->WriteNodeAttrib(&refused);
	} catch (Exception* exception) {
		thrown = exception->message.String();
		delete exception;
	}
	window->Unlock();
	EXPECT_EQ(thrown, "Error writing attribute");
	EXPECT_EQ(TypedAttrs(path), (std::map<std::string, Typed>{
		{"nothing", Typed{B_STRING_TYPE, ""}}}));
}


// The check for an existing name has to include rows added by the running paste, not only those
// the list had when it began.
TEST_F(FileWindowEditTest, ARowPastedEarlierInTheSamePasteIsAskedAbout)
{
	std::string path = fDir.MakeFile("node");
	OpenWindow window(path);
	EnablePaste(window);
	SetClipboardItems({ClipboardItem("twice", B_INT32_TYPE, Int32Bytes(1)),
		ClipboardItem("once", B_INT32_TYPE, Int32Bytes(2)),
		ClipboardItem("twice", B_INT32_TYPE, Int32Bytes(3))});

	window.Shortcut('v');
	AlertSeen seen;
	ASSERT_TRUE(Answer("PasteExists", 0, &seen));
	EXPECT_NE(seen.text.find("\n\ntwice\n\n"), std::string::npos);
	window.Settle();
	// "twice" is written as 1, then "once" as 2. The third item asks, and Continue removes the
	// first row and appends a new one, leaving once, twice with the value 3.
	EXPECT_EQ(window.Rows(), (std::vector<std::string>{"once", "twice"}));
	EXPECT_EQ(window.RowCount(), 2);
	EXPECT_EQ(TypedAttrs(path), (std::map<std::string, Typed>{
		{"twice", Int32(3)}, {"once", Int32(2)}}));
	EXPECT_TRUE(VisibleAlerts().empty());
}
