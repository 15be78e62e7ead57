/*
 * Drives an open panel through simulated clicks and keys, and reads back what it shows. The input
 * helpers send their events and then settle the panel; the readers settle it first, then copy
 * rows, selection or location text out while holding the window's lock. Rows are addressed by
 * their text, which is turned into an index and then into a point in the window. TempTree supplies
 * the directory on disk that the panel lists, and removes it when destroyed.
 */
#include "PanelTestSupport.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <InterfaceDefs.h>
#include <ListView.h>
#include <Path.h>
#include <SupportDefs.h>
#include <TextControl.h>
#include <Window.h>

#include "HeadlessDisplay.h"
#include "PanelItem.h"

namespace tracker_test {

namespace {

int
Remove(const char* path, const struct stat*, int type, struct FTW*)
{
	if (type == FTW_DP || type == FTW_D)
		chmod(path, 0700);
	// The result is ignored and 0 returned, because any other value would end the walk and leave
	// the rest of the tree behind.
	remove(path);
	return 0;
}


int
Unlock(const char* path, const struct stat*, int type, struct FTW*)
{
	// FTW_DNR is a directory that could not be read, such as one of mode 0. One of mode 0444 comes
	// as FTW_D, before its contents, and so can be searched by the time they are visited.
	if (type == FTW_D || type == FTW_DNR)
		chmod(path, 0700);
	return 0;
}


// Until the window has handled what came so far and what that posted (the
// controls' messages go out by posting): as a person, who waits to see.
void
Settle(BFilePanel& panel)
{
	kestrine_test::Sync(panel.Window());
	kestrine_test::Sync(panel.Window());
}


BListView*
List(BFilePanel& panel)
{
	return dynamic_cast<BListView*>(panel.Window()->FindView("entries"));
}


// The middle of row index, in window coordinates; the window is locked.
BPoint
RowPoint(BFilePanel& panel, int32 index)
{
	BListView* list = List(panel);
	BRect frame = list->ItemFrame(index);
	BPoint middle((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
	// Goes from list to screen to window coordinates, so the list's place in the view hierarchy
	// and its scroll offset are accounted for.
	return panel.Window()->ConvertFromScreen(list->ConvertToScreen(middle));
}


BPoint
LockedRowPoint(BFilePanel& panel, const std::string& text)
{
	// Looked up before locking, since RowIndex() settles the panel and takes the lock itself.
	int32 index = RowIndex(panel, text);
	panel.Window()->Lock();
	// A row that is not there gives a point outside the window's contents, so the click hits no
	// row and the caller's expectations fail.
	BPoint where = index >= 0 ? RowPoint(panel, index) : BPoint(-100, -100);
	panel.Window()->Unlock();
	return where;
}

}	// namespace


TempTree::TempTree()
{
	std::string pattern = "/tmp/kestrine-panel-XXXXXX";
	// mkdtemp() replaces the X's in the string itself. On failure fPath stays empty, which the
	// destructor takes as nothing to remove.
	if (mkdtemp(pattern.data()) != nullptr) {
		fPath = pattern;
		// Others may pass: a test may run under another user.
		chmod(fPath.c_str(), 0755);
	}
}


TempTree::~TempTree()
{
	if (fPath.empty())
		return;
	// Unreadable directories first become readable, then all goes.
	nftw(fPath.c_str(), Unlock, 16, FTW_PHYS);
	// Depth first, since a directory must be empty to be removed. FTW_PHYS keeps both walks from
	// following links, so a link is removed and not what it points to.
	nftw(fPath.c_str(), Remove, 16, FTW_DEPTH | FTW_PHYS);
}


bool
TempTree::Directory(const std::string& leaf, mode_t mode) const
{
	std::string path = *this / leaf;
	// The umask may take bits from the mode given to mkdir(), so chmod() sets it exactly, for
	// instance 0 for an unreadable directory.
	return mkdir(path.c_str(), 0755) == 0 && chmod(path.c_str(), mode) == 0;
}


bool
TempTree::File(const std::string& leaf) const
{
	// O_EXCL makes a name that already exists a failure instead of reusing the file.
	int fd = open((*this / leaf).c_str(), O_CREAT | O_WRONLY | O_EXCL, 0644);
	if (fd < 0)
		return false;
	close(fd);
	return true;
}


bool
TempTree::Link(const std::string& leaf, const std::string& target) const
{
	// The target is stored as given, so a relative one such as gamma is resolved from the
	// directory that holds the link.
	return symlink(target.c_str(), (*this / leaf).c_str()) == 0;
}


std::vector<std::string>
RefPaths(const BMessage& message)
{
	std::vector<std::string> paths;
	entry_ref ref;
	for (int32 i = 0; message.FindRef("refs", i, &ref) == B_OK; i++) {
		BPath path(&ref);
		// A ref without a usable path still takes its place in the result, so counts and positions
		// match the message.
		paths.push_back(path.InitCheck() == B_OK ? path.Path() : "?");
	}
	return paths;
}


std::vector<std::string>
Rows(BFilePanel& panel)
{
	Settle(panel);
	std::vector<std::string> rows;
	panel.Window()->Lock();
	BListView* list = List(panel);
	// The cast is unchecked: it relies on the list holding nothing but PanelItem objects, error
	// row included.
	for (int32 i = 0; i < list->CountItems(); i++)
		rows.push_back(static_cast<BPrivate::PanelItem*>(list->ItemAt(i))->Text());
	panel.Window()->Unlock();
	return rows;
}


std::vector<int32>
SelectedRows(BFilePanel& panel)
{
	Settle(panel);
	std::vector<int32> rows;
	panel.Window()->Lock();
	BListView* list = List(panel);
	// The index turns negative once i is past the last selected row, which ends the loop.
	for (int32 i = 0, index; (index = list->CurrentSelection(i)) >= 0; i++)
		rows.push_back(index);
	panel.Window()->Unlock();
	return rows;
}


std::string
Location(BFilePanel& panel)
{
	Settle(panel);
	panel.Window()->Lock();
	auto* field = dynamic_cast<BTextControl*>(panel.Window()->FindView("location"));
	std::string text = field != nullptr ? field->Text() : "";
	panel.Window()->Unlock();
	return text;
}


int32
RowIndex(BFilePanel& panel, const std::string& text)
{
	std::vector<std::string> rows = Rows(panel);
	for (size_t i = 0; i < rows.size(); i++) {
		if (rows[i] == text)
			return static_cast<int32>(i);
	}
	return -1;
}


void
ClickView(BFilePanel& panel, const char* name)
{
	Settle(panel);
	panel.Window()->Lock();
	BPoint where(-100, -100);
	if (BView* view = panel.Window()->FindView(name)) {
		BRect bounds = view->Bounds();
		where = panel.Window()->ConvertFromScreen(view->ConvertToScreen(
			BPoint((bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2)));
	}
	panel.Window()->Unlock();
	// The point was worked out under the lock, but the click is sent after releasing it.
	kestrine_test::Click(panel.Window(), where);
	Settle(panel);
}


void
ClickRow(BFilePanel& panel, const std::string& text, uint32 modifiers)
{
	BPoint where = LockedRowPoint(panel, text);
	kestrine_test::MouseDown(panel.Window(), where, B_PRIMARY_MOUSE_BUTTON, 0, modifiers);
	kestrine_test::MouseUp(panel.Window(), where, 0, modifiers);
	Settle(panel);
}


void
DoubleClickRow(BFilePanel& panel, const std::string& text)
{
	BPoint where = LockedRowPoint(panel, text);
	// The events carry made-up times in microseconds, the second press 0.1 s after the first, so
	// that a slow machine does not stretch the gap between the clicks.
	int64 when = system_time();
	kestrine_test::MouseDown(panel.Window(), where, B_PRIMARY_MOUSE_BUTTON, when);
	kestrine_test::MouseUp(panel.Window(), where, when + 1000);
	kestrine_test::MouseDown(panel.Window(), where, B_PRIMARY_MOUSE_BUTTON, when + 100000);
	kestrine_test::MouseUp(panel.Window(), where, when + 101000);
	Settle(panel);
}


void
Key(BFilePanel& panel, const char* bytes, uint32 modifiers)
{
	kestrine_test::KeyDown(panel.Window(), bytes, modifiers);
	Settle(panel);
}


void
TypePath(BFilePanel& panel, const std::string& path)
{
	// The shortcut moves the focus to the location field, and the path then replaces what stood
	// there. Enter follows, so a path that names a file opens it instead of navigating.
	Key(panel, "l", B_COMMAND_KEY);
	Key(panel, path.c_str());
	Key(panel, "\n");
}

}	// namespace tracker_test
