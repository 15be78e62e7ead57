// The open panel on the headless display, driven as a user drives it:
// clicks, double clicks and keys in its window, with a target looper that
// keeps what the panel sends.

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <AppDefs.h>
#include <Control.h>
#include <Entry.h>
#include <FilePanel.h>
#include <InterfaceDefs.h>
#include <Message.h>
#include <Messenger.h>
#include <Path.h>
#include <Window.h>

#include "HeadlessDisplay.h"
#include "OpenDescriptors.h"
#include "PanelTestSupport.h"
#include "Watchdog.h"

using namespace tracker_test;

namespace {

using Strings = std::vector<std::string>;

class FilePanelTest : public testing::Test {
protected:
	static void SetUpTestSuite() { kestrine_test::UseHeadlessDisplay(); }

	void SetUp() override
	{
		ASSERT_FALSE(fTree.Path().empty());
		for (const char* directory : {"beta", "Alpha", "gamma", ".config"})
			ASSERT_TRUE(fTree.Directory(directory));
		for (const char* file : {"zeta.txt", "Beta.txt", "alpha.txt", ".hidden",
				"beta/inner.txt"})
			ASSERT_TRUE(fTree.File(file));
		ASSERT_TRUE(fTree.Link("delta", "gamma"));
		ASSERT_TRUE(fTree.Link("file-link", "alpha.txt"));
		fTarget = new TargetLooper;
		fTarget->Run();
	}

	void TearDown() override
	{
		fPanel.reset();
		if (fTarget->Lock())
			fTarget->Quit();
	}

	// An open panel on the tree, shown, as the application makes it.
	BFilePanel& Open(uint32 flavors = B_FILE_NODE | B_SYMLINK_NODE | B_DIRECTORY_NODE)
	{
		entry_ref start;
		EXPECT_EQ(get_ref_for_path(fTree.Path().c_str(), &start), B_OK);
		BMessenger target(fTarget);
		fPanel = std::make_unique<BFilePanel>(B_OPEN_PANEL, &target, &start, flavors, true,
			nullptr, nullptr, false, true);
		fPanel->Window()->SetTitle("Open node");
		fPanel->Show();
		kestrine_test::Sync(fPanel->Window());
		return *fPanel;
	}

	std::string Path(const std::string& leaf) const { return fTree / leaf; }

	kestrine_test::Watchdog fWatchdog{std::chrono::seconds(60)};
	TempTree fTree;
	TargetLooper* fTarget = nullptr;
	std::unique_ptr<BFilePanel> fPanel;
};

const Strings kTopRows = {"Alpha/", "beta/", "delta@", "gamma/", "alpha.txt", "Beta.txt",
	"file-link@", "zeta.txt"};

}	// namespace


TEST_F(FilePanelTest, ListsDirectoriesFirstByNameAndHiddenEntriesOnRequest)
{
	BFilePanel& panel = Open();
	EXPECT_EQ(Location(panel), fTree.Path());
	EXPECT_EQ(Rows(panel), kTopRows);

	ClickView(panel, "hidden");
	EXPECT_EQ(Rows(panel), (Strings{".config/", "Alpha/", "beta/", "delta@", "gamma/",
		".hidden", "alpha.txt", "Beta.txt", "file-link@", "zeta.txt"}));
	// The selection survives the toggle.
	ClickRow(panel, "gamma/");
	Key(panel, "h", B_COMMAND_KEY);
	EXPECT_EQ(Rows(panel), kTopRows);
	EXPECT_EQ(SelectedRows(panel), (std::vector<int32>{3}));

	// A new entry shows after a refresh.
	ASSERT_TRUE(fTree.File("new.txt"));
	Key(panel, "r", B_COMMAND_KEY);
	EXPECT_EQ(RowIndex(panel, "new.txt"), 7);
}


TEST_F(FilePanelTest, EntersDirectoriesAndLinksToThemAndLeavesByParent)
{
	BFilePanel& panel = Open();

	DoubleClickRow(panel, "beta/");
	EXPECT_EQ(Location(panel), Path("beta"));
	EXPECT_EQ(Rows(panel), Strings{"inner.txt"});

	// Back up: the directory just left is the one selected.
	Key(panel, "\x1e", B_COMMAND_KEY);
	EXPECT_EQ(Location(panel), fTree.Path());
	EXPECT_EQ(SelectedRows(panel), (std::vector<int32>{RowIndex(panel, "beta/")}));

	// Enter on a selected directory enters it; so does a link to one, which
	// stays in the path.
	ClickRow(panel, "delta@");
	Key(panel, "\n");
	EXPECT_EQ(Location(panel), Path("delta"));
	EXPECT_TRUE(Rows(panel).empty());
	ClickView(panel, "parent");
	EXPECT_EQ(Location(panel), fTree.Path());
	EXPECT_EQ(Rows(panel), kTopRows);

	// Down from a clicked row, then Enter.
	ClickRow(panel, "Alpha/");
	Key(panel, "\x1f");
	Key(panel, "\n");
	EXPECT_EQ(Location(panel), Path("beta"));

	// The root has no parent: Parent stays there.
	TypePath(panel, "/");
	Key(panel, "\x1e", B_COMMAND_KEY);
	EXPECT_EQ(Location(panel), "/");
	EXPECT_TRUE(fTarget->log.Of(B_REFS_RECEIVED).empty());
}


TEST_F(FilePanelTest, TypedAndPastedPathsNavigateOrOpen)
{
	BFilePanel& panel = Open();
	struct Typed {
		std::string text;
		std::string location;
	};
	const Typed navigations[] = {
		{Path("gamma"), Path("gamma")},
		{"nested/../", Path("gamma")},
		{"../beta//.", Path("beta")},	// relative to the shown directory
		{"/", "/"},
		{"..", "/"},
		{Path("delta") + "/", Path("delta")},
	};
	for (const Typed& typed : navigations) {
		TypePath(panel, typed.text);
		EXPECT_EQ(Location(panel), typed.location) << typed.text;
	}

	// Pasted, then Enter: a file is opened at once.
	Key(panel, "l", B_COMMAND_KEY);
	BMessage paste(B_PASTE);
	std::string file = Path("zeta.txt");
	paste.AddData("text/plain", B_MIME_TYPE, file.data(), static_cast<ssize_t>(file.size()));
	panel.Window()->PostMessage(&paste, panel.Window()->FindView("location"));
	Key(panel, "\n");
	ASSERT_TRUE(fTarget->log.WaitFor(B_REFS_RECEIVED, 1));
	EXPECT_EQ(RefPaths(fTarget->log.Of(B_REFS_RECEIVED)[0]), Strings{file});
	EXPECT_FALSE(panel.IsShowing());

	// A path that names nothing is shown as a directory that cannot be
	// read; Parent leads back.
	panel.Show();
	TypePath(panel, Path("missing/deeper"));
	EXPECT_EQ(Location(panel), Path("missing/deeper"));
	EXPECT_EQ(Rows(panel), Strings{"Cannot read \"" + Path("missing/deeper")
		+ "\": No such file or directory"});
	Key(panel, "\x1e", B_COMMAND_KEY);
	Key(panel, "\x1e", B_COMMAND_KEY);
	EXPECT_EQ(Rows(panel), kTopRows);
	EXPECT_EQ(fTarget->log.Of(B_REFS_RECEIVED).size(), 1u);
}


TEST_F(FilePanelTest, OpenSendsEverySelectedEntryAndHides)
{
	BFilePanel& panel = Open();
	ClickRow(panel, "alpha.txt");
	ClickRow(panel, "zeta.txt", B_COMMAND_KEY);
	ClickRow(panel, "beta/", B_COMMAND_KEY);
	ClickRow(panel, "file-link@", B_COMMAND_KEY);
	ClickView(panel, "open");

	ASSERT_TRUE(fTarget->log.WaitFor(B_REFS_RECEIVED, 1));
	std::vector<BMessage> sent = fTarget->log.Of(B_REFS_RECEIVED);
	ASSERT_EQ(sent.size(), 1u);
	// In list order; the link as the link, not what it points to.
	EXPECT_EQ(RefPaths(sent[0]), (Strings{Path("beta"), Path("alpha.txt"),
		Path("file-link"), Path("zeta.txt")}));
	entry_ref link;
	ASSERT_EQ(sent[0].FindRef("refs", 2, &link), B_OK);
	EXPECT_TRUE(BEntry(&link).IsSymLink());
	EXPECT_FALSE(panel.IsShowing());
	EXPECT_TRUE(fTarget->log.Of(B_CANCEL).empty());
}


TEST_F(FilePanelTest, WorksFromTheKeyboardAlone)
{
	BFilePanel& panel = Open();
	TypePath(panel, Path("beta"));
	ASSERT_EQ(Rows(panel), Strings{"inner.txt"});
	Key(panel, "\x1e", B_COMMAND_KEY);
	// From the field Tab goes to the list; End picks the last row, Enter
	// opens it.
	Key(panel, "l", B_COMMAND_KEY);
	Key(panel, "\t");
	Key(panel, "\x04");
	EXPECT_EQ(SelectedRows(panel), std::vector<int32>{7});
	Key(panel, "\n");
	ASSERT_TRUE(fTarget->log.WaitFor(B_REFS_RECEIVED, 1));
	EXPECT_EQ(RefPaths(fTarget->log.Of(B_REFS_RECEIVED)[0]), Strings{Path("zeta.txt")});

	// Shift+Down extends the selection; Tab on to Cancel, and Space on it.
	panel.Show();
	Key(panel, "\x01");
	Key(panel, "\x1f", B_SHIFT_KEY);
	EXPECT_EQ(SelectedRows(panel), (std::vector<int32>{0, 1}));
	Key(panel, "\t");
	Key(panel, "\t");
	Key(panel, " ");
	ASSERT_TRUE(fTarget->log.WaitFor(B_CANCEL, 1));
	EXPECT_FALSE(panel.IsShowing());
	EXPECT_EQ(fTarget->log.Of(B_REFS_RECEIVED).size(), 1u);
}


TEST_F(FilePanelTest, TypingInTheListSelectsByNameAndBackspaceOrAltUpGoUp)
{
	BFilePanel& panel = Open();
	ASSERT_EQ(Rows(panel), kTopRows);
	// The first row whose name starts with what was typed, whatever the
	// case; typing on narrows it, a name that matches nothing keeps it.
	Key(panel, "z");
	EXPECT_EQ(SelectedRows(panel), std::vector<int32>{7});
	Key(panel, "B");
	EXPECT_EQ(SelectedRows(panel), std::vector<int32>{7}) << "zb matches nothing";

	TypePath(panel, Path("beta"));
	ASSERT_EQ(Rows(panel), Strings{"inner.txt"});
	Key(panel, "\t");
	Key(panel, "inn");
	EXPECT_EQ(SelectedRows(panel), std::vector<int32>{0});
	// Backspace in the list: up, to the folder just left, selected.
	Key(panel, "\x08");
	ASSERT_EQ(Rows(panel), kTopRows);
	EXPECT_EQ(SelectedRows(panel), std::vector<int32>{1});
	Key(panel, "beta.");
	EXPECT_EQ(SelectedRows(panel), std::vector<int32>{5});

	// Alt+Up anywhere; Backspace in the location field edits it.
	std::string top = fTree.Path();
	Key(panel, "\x1e", B_OPTION_KEY);
	EXPECT_EQ(Location(panel), top.substr(0, top.rfind('/')));
	Key(panel, "l", B_COMMAND_KEY);
	std::string before = Location(panel);
	Key(panel, "\x08");
	EXPECT_EQ(Location(panel), "");
	EXPECT_NE(Rows(panel), kTopRows);
	EXPECT_NE(before, "");
}


TEST_F(FilePanelTest, OpenWithADirectoryOpensItAsANodeWhenDirectoriesMayBeChosen)
{
	struct Case {
		const char* what;
		uint32 flavors;
		const char* select;			// nullptr: nothing selected
		Strings sent;				// empty: nothing sent
		std::string location;		// after Open
	};
	const Case cases[] = {
		{"a selected directory", B_ANY_NODE, "beta/", {Path("beta")}, fTree.Path()},
		{"nothing selected: the shown directory", B_ANY_NODE, nullptr, {fTree.Path()},
			fTree.Path()},
		{"files only: a directory is entered", B_FILE_NODE, "beta/", {}, Path("beta")},
		{"files only and nothing selected", B_FILE_NODE, nullptr, {}, fTree.Path()},
		{"files only: a link to a file counts", B_FILE_NODE, "file-link@",
			{Path("file-link")}, fTree.Path()},
	};
	size_t expected = 0;
	for (const Case& c : cases) {
		BFilePanel& panel = Open(c.flavors);
		if (c.select != nullptr)
			ClickRow(panel, c.select);
		ClickView(panel, "open");
		EXPECT_EQ(Location(panel), c.location) << c.what;
		if (c.sent.empty()) {
			EXPECT_TRUE(panel.IsShowing()) << c.what;
			continue;
		}
		ASSERT_TRUE(fTarget->log.WaitFor(B_REFS_RECEIVED, ++expected)) << c.what;
		EXPECT_EQ(RefPaths(fTarget->log.Of(B_REFS_RECEIVED).back()), c.sent) << c.what;
		EXPECT_FALSE(panel.IsShowing()) << c.what;
	}
	EXPECT_EQ(fTarget->log.Of(B_REFS_RECEIVED).size(), expected);
}


// A directory the panel no longer shows keeps nothing open, so that its
// file system can be unmounted: left for another, or hidden with the panel.
TEST_F(FilePanelTest, ADirectoryLeftOrHiddenIsNoLongerHeldOpen)
{
	using kestrine_test::CountDescriptorsUnder;
	char* real = realpath(fTree.Path().c_str(), nullptr);
	ASSERT_NE(real, nullptr);
	const std::string root = real;
	free(real);

	BFilePanel& panel = Open();
	DoubleClickRow(panel, "beta/");
	ASSERT_EQ(Rows(panel), Strings{"inner.txt"});
	EXPECT_GT(CountDescriptorsUnder(root + "/beta"), 0);
	Key(panel, "\x1e", B_COMMAND_KEY);	// Ctrl+Up: the parent
	ASSERT_EQ(Rows(panel), kTopRows);
	EXPECT_EQ(CountDescriptorsUnder(root + "/beta"), 0);

	ClickRow(panel, "zeta.txt");
	ClickView(panel, "cancel");
	ASSERT_TRUE(fTarget->log.WaitFor(B_CANCEL, 1));
	kestrine_test::Sync(panel.Window());
	EXPECT_EQ(CountDescriptorsUnder(root), 0);

	// Shown again, it reads the directory and keeps what was selected.
	panel.Show();
	EXPECT_EQ(Rows(panel), kTopRows);
	EXPECT_EQ(SelectedRows(panel), std::vector<int32>{RowIndex(panel, "zeta.txt")});
}


TEST_F(FilePanelTest, CancelEscapeAndTheCloseBoxHideAndSendCancel)
{
	BFilePanel& panel = Open();
	const std::pair<const char*, std::function<void()>> ways[] = {
		{"Cancel", [&] { ClickView(panel, "cancel"); }},
		{"Escape", [&] { Key(panel, "\x1b"); }},
		{"close box", [&] { kestrine_test::PressCloseBox(panel.Window()); }},
	};
	size_t count = 0;
	for (const auto& [what, act] : ways) {
		panel.Show();
		ASSERT_TRUE(panel.IsShowing()) << what;
		ClickRow(panel, "alpha.txt");
		act();
		ASSERT_TRUE(fTarget->log.WaitFor(B_CANCEL, ++count)) << what;
		EXPECT_FALSE(panel.IsShowing()) << what;
	}
	EXPECT_TRUE(fTarget->log.Of(B_REFS_RECEIVED).empty());
	// The window outlived its close box and shows again with its listing.
	panel.Show();
	EXPECT_TRUE(panel.IsShowing());
	EXPECT_EQ(Rows(panel), kTopRows);
}


TEST_F(FilePanelTest, AnUnreadableDirectoryShowsAnErrorRow)
{
	if (geteuid() == 0)
		GTEST_SKIP() << "root reads every directory (the test main could not drop root)";
	ASSERT_TRUE(fTree.Directory("locked", 0));
	ASSERT_TRUE(fTree.File("beta/x"));
	BFilePanel& panel = Open();
	DoubleClickRow(panel, "locked/");
	EXPECT_EQ(Location(panel), Path("locked"));
	EXPECT_EQ(Rows(panel), Strings{"Cannot read \"" + Path("locked") + "\": Permission denied"});

	// The error row is not an entry: Open sends the directory itself.
	ClickRow(panel, "Cannot read \"" + Path("locked") + "\": Permission denied");
	ClickView(panel, "open");
	ASSERT_TRUE(fTarget->log.WaitFor(B_REFS_RECEIVED, 1));
	EXPECT_EQ(RefPaths(fTarget->log.Of(B_REFS_RECEIVED)[0]), Strings{Path("locked")});

	panel.Show();
	Key(panel, "\x1e", B_COMMAND_KEY);
	EXPECT_EQ(RowIndex(panel, "locked/"), 4);
	EXPECT_EQ(SelectedRows(panel), std::vector<int32>{4});

	// Names that can be read but not looked up count as unreadable too.
	ASSERT_TRUE(fTree.Directory("names-only"));
	ASSERT_TRUE(fTree.File("names-only/a"));
	ASSERT_EQ(chmod(Path("names-only").c_str(), 0444), 0);
	TypePath(panel, Path("names-only"));
	EXPECT_EQ(Rows(panel), Strings{"Cannot read \"" + Path("names-only")
		+ "\": Permission denied"});
}


TEST_F(FilePanelTest, ADirectoryThatVanishesWhileShownBecomesAnErrorRow)
{
	BFilePanel& panel = Open();
	DoubleClickRow(panel, "beta/");
	ASSERT_EQ(Rows(panel), Strings{"inner.txt"});
	ClickRow(panel, "inner.txt");
	ASSERT_EQ(unlink(Path("beta/inner.txt").c_str()), 0);
	ASSERT_EQ(rmdir(Path("beta").c_str()), 0);

	// Until read again the old rows stay.
	EXPECT_EQ(Rows(panel), Strings{"inner.txt"});
	panel.Refresh();
	EXPECT_EQ(Rows(panel), Strings{"Cannot read \"" + Path("beta")
		+ "\": No such file or directory"});
	ClickView(panel, "parent");
	EXPECT_EQ(Location(panel), fTree.Path());
	EXPECT_EQ(RowIndex(panel, "beta/"), -1);
	EXPECT_EQ(RowIndex(panel, "Alpha/"), 0);
}


TEST_F(FilePanelTest, SettingsFromAnotherThreadReachTheWindow)
{
	BFilePanel& panel = Open();
	auto* other = new TargetLooper;
	other->Run();

	// From this (the application's) thread while the window runs.
	panel.SetTarget(BMessenger(other));
	BMessage mine('mine');
	mine.AddInt32("kept", 7);
	panel.SetMessage(&mine);
	panel.SetHideWhenDone(false);
	panel.SetButtonLabel(B_DEFAULT_BUTTON, "Choose");
	panel.SetPanelDirectory(Path("beta").c_str());
	entry_ref shown;
	ASSERT_EQ(panel.GetPanelDirectory(&shown), B_OK);
	EXPECT_EQ(BPath(&shown).Path(), Path("beta"));
	for (int i = 0; i < 20; i++) {
		panel.Hide();
		panel.Show();
	}
	EXPECT_TRUE(panel.IsShowing());

	ClickRow(panel, "inner.txt");
	ClickView(panel, "open");
	ASSERT_TRUE(other->log.WaitFor('mine', 1));
	BMessage sent = other->log.Of('mine')[0];
	EXPECT_EQ(sent.GetInt32("kept", 0), 7);
	EXPECT_EQ(RefPaths(sent), Strings{Path("beta/inner.txt")});
	EXPECT_TRUE(panel.IsShowing());
	EXPECT_TRUE(fTarget->log.Of(B_REFS_RECEIVED).empty());

	panel.Window()->Lock();
	auto* open = panel.Window()->FindView("open");
	EXPECT_STREQ(open != nullptr ? dynamic_cast<BControl*>(open)->Label() : "", "Choose");
	panel.Window()->Unlock();

	fPanel.reset();
	if (other->Lock())
		other->Quit();
}
