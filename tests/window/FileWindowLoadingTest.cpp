// Reading a node into records and rows: every attribute in the node's own
// order with its own read status, the text rows for an empty node, a node
// that cannot be opened and names that cannot be listed, and Refresh
// moving between those states.

#include <sys/xattr.h>

#include <cstring>

#include <ListView.h>
#include <Menu.h>
#include <MenuItem.h>
#include <TypeConstants.h>

#include <AttributeItem.h>
#include <FileWindow.h>

#include "WindowTestFixture.h"

using namespace window_test;

namespace {

class FileWindowLoadingTest : public WindowTest {
protected:
	// Refresh through its shortcut, answering the warning "Yes".
	void RefreshYes(OpenWindow& window)
	{
		window.Shortcut('r');
		ASSERT_TRUE(Answer("Refresh list", 0));
		window.Settle();
	}
};


// The attribute names of path in the order Linux lists them, as the node
// kit names them.
std::vector<std::string>
ListedNames(const std::string& path)
{
	std::vector<char> names(65536);
	ssize_t size = listxattr(path.c_str(), names.data(), names.size());
	std::vector<std::string> listed;
	for (ssize_t i = 0; i < size; i += static_cast<ssize_t>(strlen(&names[i])) + 1) {
		std::string name = &names[i];
		if (name.rfind("user.haiku.", 0) == 0)
			name = name.substr(strlen("user.haiku."));
		listed.push_back(name);
	}
	return listed;
}

}	// namespace


TEST_F(FileWindowLoadingTest, EveryAttributeBecomesARowWithItsOwnReadStatus)
{
	struct Expected {
		uint32 type;
		std::string data;
		AttribReadError status;
	};
	std::string path = fDir.MakeFile("node");
	const std::string longName = "user." + std::string(250, 'n');	// 255 bytes
	std::map<std::string, Expected> expected = {
		{"count", {B_INT32_TYPE, Int32Bytes(7), ReadNoError}},
		{"empty", {B_STRING_TYPE, "", ReadNoError}},
		// Shorter than the type code: the information cannot be had.
		{"broken", {0, "", ReadInfoError}},
		{"after", {B_STRING_TYPE, std::string("x\0", 2), ReadNoError}},
		{"user.plain", {B_RAW_TYPE, "raw bytes", ReadNoError}},
		{longName, {B_RAW_TYPE, "long", ReadNoError}},
	};
	ASSERT_TRUE(SetTyped(path, "count", B_INT32_TYPE, Int32Bytes(7)));
	ASSERT_TRUE(SetTyped(path, "empty", B_STRING_TYPE, ""));
	ASSERT_TRUE(SetXattr(path, "user.haiku.broken", "ab"));
	ASSERT_TRUE(SetTyped(path, "after", B_STRING_TYPE, std::string("x\0", 2)));
	ASSERT_TRUE(SetXattr(path, "user.plain", "raw bytes"));
	ASSERT_TRUE(SetXattr(path, longName, "long"));

	OpenWindow window(path);
	std::vector<std::string> order = ListedNames(path);
	ASSERT_EQ(order.size(), expected.size());
	EXPECT_EQ(window.Rows(), order) << "rows come in the node's order, unsorted";
	EXPECT_EQ(window.RowCount(), 6);

	window->Lock();
	ASSERT_EQ(window->attributes.size(), order.size());
	for (int32 i = 0; i < window->listView->CountItems(); i++) {
		auto* row = dynamic_cast<AttributeItem*>(window->listView->ItemAt(i));
		ASSERT_NE(row, nullptr);
		const Attribute* record = row->Record();
		SCOPED_TRACE(record->name.String());
		const Expected& want = expected.at(record->name.String());
		EXPECT_EQ(record->type, want.type);
		EXPECT_EQ(record->size, want.data.size());
		EXPECT_EQ(record->readStatus, want.status);
		EXPECT_EQ(record->HasData(), !want.data.empty());
		if (record->HasData()) {
			EXPECT_EQ(std::string(reinterpret_cast<char*>(record->data), record->size),
				want.data);
		}
		// The window's record and the row's copy agree, but are not shared.
		const Attribute* own = window->attributes[static_cast<size_t>(i)].get();
		EXPECT_EQ(own->name, record->name);
		EXPECT_EQ(own->size, record->size);
		EXPECT_NE(own, record);
		EXPECT_EQ(row->DataViewStyle(), DataViewDefault);
		EXPECT_EQ(row->TypeViewStyle(), TypeViewDefault);
		EXPECT_EQ(row->Endian(), LittleEndian);
	}
	EXPECT_FALSE(window->viewStyleMenu->IsEnabled());
	window->Unlock();
}


TEST_F(FileWindowLoadingTest, AnEmptyNodeShowsOnePlaceholderRowEveryTime)
{
	std::string path = fDir.MakeFile("empty");
	OpenWindow window(path);
	const std::vector<std::string> placeholder = {"[File has no attributes.]"};
	EXPECT_EQ(window.Rows(), placeholder);
	EXPECT_EQ(window.RowCount(), 0);
	RefreshYes(window);
	EXPECT_EQ(window.Rows(), placeholder);
	EXPECT_EQ(window.RowCount(), 0);

	// Clicking the text row selects it in the list, yet the menus know
	// there is no attribute to work on.
	window.ClickRow(0);
	window->Lock();
	EXPECT_FALSE(window->viewStyleMenu->IsEnabled());
	EXPECT_FALSE(window->copyItem->IsEnabled());
	window->Unlock();
}


TEST_F(FileWindowLoadingTest, ANodeThatCannotBeOpenedShowsWhyUntilARefreshFindsIt)
{
	std::string path = fDir.MakeFile("later");
	entry_ref ref = RefFor(path);
	ASSERT_EQ(unlink(path.c_str()), 0);

	OpenWindow window(path);
	EXPECT_EQ(window.Rows(), std::vector<std::string>{"[Error creating node.]"});
	EXPECT_EQ(window.RowCount(), 0);
	window->Lock();
	EXPECT_TRUE(window->attributes.empty());
	window->Unlock();
	EXPECT_EQ(window->nodeRef, ref);

	ASSERT_EQ(fDir.MakeFile("later"), path);
	ASSERT_TRUE(SetTyped(path, "now", B_INT32_TYPE, Int32Bytes(1)));
	RefreshYes(window);
	EXPECT_EQ(window.Rows(), std::vector<std::string>{"now"});
	EXPECT_EQ(window.RowCount(), 1);
}


TEST_F(FileWindowLoadingTest, NamesThatCannotBeListedAreAFailureNotAnEmptyNode)
{
	std::string path = fDir.MakeFile("crowded");
	// More names than one 64 KiB listing holds.
	int32 count = 0;
	for (size_t listed = 0; listed <= XATTR_LIST_MAX; count++) {
		char name[40];
		snprintf(name, sizeof(name), "user.haiku.name%06d", static_cast<int>(count));
		ASSERT_TRUE(SetXattr(path, name, Int32Bytes(B_INT32_TYPE) + Int32Bytes(count)));
		listed += strlen(name) + 1;
	}
	OpenWindow window(path);
	EXPECT_EQ(window.Rows(), std::vector<std::string>{"[Error listing attributes.]"});
	EXPECT_EQ(window.RowCount(), 0);
	window->Lock();
	EXPECT_TRUE(window->attributes.empty());
	window->Unlock();
}
