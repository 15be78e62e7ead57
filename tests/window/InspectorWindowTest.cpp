// Inspectors opened from a file window's rows: what they show, switching
// views, selecting and copying text, and their lifetime tied to their row.

#include <cstring>
#include <string>
#include <vector>

#include <Application.h>
#include <Clipboard.h>
#include <InterfaceDefs.h>
#include <ListView.h>
#include <TypeConstants.h>

#include <FileWindow.h>
#include <InspectorHeader.h>
#include <InspectorView.h>
#include <InspectorWindow.h>

#include "WindowTestFixture.h"

using namespace window_test;
using namespace kestrine_test;

namespace {

constexpr int32 kEditMenu = 1;
constexpr int32 kDeleteItem = 3;


// The inspectors on the screen, by title.
std::vector<InspectorWindow*>
Inspectors(const std::string& title = std::string())
{
	std::vector<InspectorWindow*> found;
	for (int32 i = 0; i < be_app->CountWindows(); i++) {
		auto* inspector = dynamic_cast<InspectorWindow*>(be_app->WindowAt(i));
		if (inspector != nullptr && (title.empty() || title == inspector->Title()))
			found.push_back(inspector);
	}
	return found;
}


InspectorWindow*
WaitForInspector(const std::string& title)
{
	InspectorWindow* inspector = nullptr;
	WaitUntil([&] {
		std::vector<InspectorWindow*> found = Inspectors(title);
		inspector = found.size() == 1 ? found[0] : nullptr;
		return inspector != nullptr;
	});
	if (inspector != nullptr)
		Sync(inspector);
	return inspector;
}


bool
NoInspectors()
{
	return WaitUntil([] { return Inspectors().empty(); });
}


std::string
ClipboardText()
{
	std::string text;
	if (!be_clipboard->Lock())
		return text;
	const void* data = nullptr;
	ssize_t size = 0;
	if (be_clipboard->Data()->FindData("text/plain", B_MIME_TYPE, &data, &size) == B_OK)
		text.assign(static_cast<const char*>(data), static_cast<size_t>(size));
	be_clipboard->Unlock();
	return text;
}


// A shortcut is a key, then the message the window posts itself for it:
// handled once the window has passed a few barriers.
void
Settle(BWindow* window)
{
	for (int hop = 0; hop < 3; hop++)
		Sync(window);
}


struct Shown {
	InspectorMode mode;
	std::vector<std::string> lines;
	std::string copy;
};


Shown
ShownBy(InspectorWindow* inspector)
{
	inspector->Lock();
	Shown shown{inspector->Mode(), inspector->ValueView()->Content().Lines(),
		inspector->ValueView()->CopyText()};
	inspector->Unlock();
	return shown;
}


void
Enter(OpenWindow& window)
{
	KeyDown(window.Get(), "\n");
	window.Settle();
}


class InspectorWindowTest : public WindowTest {
protected:
	void TearDown() override
	{
		// Inspectors close with their windows, which the tests' OpenWindow
		// quits; none may outlive it.
		EXPECT_TRUE(NoInspectors());
		WindowTest::TearDown();
	}
};

}	// namespace


// Enter on selected rows opens one inspector each, titled with the name and
// the node's path, in the view that fits the value; the text row opens
// nothing.
TEST_F(InspectorWindowTest, EnterOpensAnInspectorPerSelectedRow)
{
	std::string path = fDir.MakeFile("node");
	// The largest value an xattr takes beside its type code.
	std::string big(65532, '\0');
	for (size_t i = 0; i < big.size(); i++)
		big[i] = static_cast<char>(i);
	int32 numbers[] = {5, -6, 7};
	ASSERT_TRUE(SetTyped(path, "numbers", B_INT32_TYPE,
		std::string(reinterpret_cast<const char*>(numbers), sizeof(numbers))));
	ASSERT_TRUE(SetTyped(path, "greeting", 'zzzz', "こんにちは\nGrüße"));
	ASSERT_TRUE(SetTyped(path, "blob", 'zzzz', "\xFF\x01"));
	ASSERT_TRUE(SetTyped(path, "big", B_RAW_TYPE, big));
	{
		OpenWindow window(path, BRect(30, 30, 530, 330));
		std::vector<std::string> rows = window.Rows();
		ASSERT_EQ(rows.size(), 4u);
		window->Lock();
		window->listView->Select(0, 3);
		window->Unlock();
		Enter(window);

		struct Expected {
			const char* name;
			InspectorMode mode;
			std::vector<std::string> firstLines;
		};
		const Expected expected[] = {
			{"numbers", InspectorMode::Typed, {"0: 5", "1: -6", "2: 7"}},
			{"greeting", InspectorMode::Text, {"こんにちは", "Grüße"}},
			{"blob", InspectorMode::Hex, {"00000000  FF 01" + std::string(45, ' ') + ".."}},
			{"big", InspectorMode::Typed, {"00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F"}},
		};
		for (const Expected& e : expected) {
			InspectorWindow* inspector = WaitForInspector(std::string(e.name) + " of " + path);
			ASSERT_NE(inspector, nullptr) << e.name;
			Shown shown = ShownBy(inspector);
			EXPECT_EQ(shown.mode, e.mode) << e.name;
			ASSERT_GE(shown.lines.size(), e.firstLines.size()) << e.name;
			EXPECT_EQ(std::vector<std::string>(shown.lines.begin(),
				shown.lines.begin() + static_cast<ptrdiff_t>(e.firstLines.size())),
				e.firstLines) << e.name;
		}
		EXPECT_EQ(ShownBy(WaitForInspector("big of " + path)).lines.size(), 4096u);

		// Invoking an inspected row again brings its inspector forward.
		Enter(window);
		EXPECT_EQ(Inspectors().size(), 4u);
	}
	EXPECT_TRUE(NoInspectors());

	std::string empty = fDir.MakeFile("empty");
	OpenWindow window(empty);
	window->Lock();
	window->listView->Select(0);
	window->Unlock();
	Enter(window);
	EXPECT_TRUE(Inspectors().empty());
	window->Lock();
	EXPECT_TRUE(window->inspectors.empty());
	window->Unlock();
}


// The header names the attribute in full with its type three ways and its
// size; the views switch by button and by Ctrl+1/2/3.
// A row whose information could not be read keeps the row's texts; its
// inspector says why under the header, a readable row's adds nothing.
TEST_F(InspectorWindowTest, AnUnreadableRowsInspectorGivesTheReason)
{
	std::string path = fDir.MakeFile("node");
	// Shorter than the type code: the node kit cannot decode it.
	ASSERT_TRUE(SetXattr(path, "user.haiku.broken", "ab"));
	ASSERT_TRUE(SetTyped(path, "count", B_INT32_TYPE, Int32Bytes(7)));
	OpenWindow window(path);
	ASSERT_EQ(window.RowCount(), 2);
	window->Lock();
	window->listView->Select(0, 1);
	window->Unlock();
	Enter(window);

	// Name, type and size lines first, then the reason if any.
	struct Expected {
		const char* name;
		std::vector<std::string> reason;
	};
	const Expected expected[] = {
		{"broken", {"Information could not be read: the stored value is malformed"}},
		{"count", {}},
	};
	for (const Expected& e : expected) {
		InspectorWindow* inspector = WaitForInspector(std::string(e.name) + " of " + path);
		ASSERT_NE(inspector, nullptr) << e.name;
		inspector->Lock();
		std::vector<std::string> header;
		for (const BString& line : inspector->Header()->Lines())
			header.emplace_back(line.String());
		inspector->Unlock();
		ASSERT_GE(header.size(), 3u) << e.name;
		EXPECT_EQ(header[0], std::string("Name: ") + e.name);
		EXPECT_EQ(std::vector<std::string>(header.begin() + 3, header.end()), e.reason)
			<< e.name;
	}
}


TEST_F(InspectorWindowTest, HeaderAndViewSwitching)
{
	std::string path = fDir.MakeFile("node");
	std::string name = "a rather long name that a list column would cut: Überschrift";
	ASSERT_TRUE(SetTyped(path, name, B_STRING_TYPE, std::string("AB\0", 3)));
	OpenWindow window(path);
	window.ClickRow(0);
	Enter(window);
	InspectorWindow* inspector = WaitForInspector(InspectorWindow::TitleFor(name.c_str(), path.c_str()).String());
	ASSERT_NE(inspector, nullptr);

	inspector->Lock();
	std::vector<BString> header = inspector->Header()->Lines();
	inspector->Unlock();
	ASSERT_EQ(header.size(), 3u);
	EXPECT_EQ(std::string(header[0].String()), "Name: " + name);
	EXPECT_EQ(std::string(header[1].String()), "Type: string, 43535452, CSTR");
	EXPECT_EQ(std::string(header[2].String()), "Size: 3 bytes");

	EXPECT_EQ(ShownBy(inspector).lines, std::vector<std::string>{"AB"});
	KeyDown(inspector, "3", B_COMMAND_KEY);
	Settle(inspector);
	Shown hex = ShownBy(inspector);
	EXPECT_EQ(hex.mode, InspectorMode::Hex);
	EXPECT_EQ(hex.lines, std::vector<std::string>{"00000000  41 42 00" + std::string(42, ' ')
		+ "AB."});
	KeyDown(inspector, "2", B_COMMAND_KEY);
	Settle(inspector);
	EXPECT_EQ(ShownBy(inspector).mode, InspectorMode::Text);

	inspector->Lock();
	BView* typed = inspector->FindView("Typed");
	BPoint middle = typed->ConvertToParent(BPoint(typed->Bounds().Width() / 2,
		typed->Bounds().Height() / 2));
	// The buttons are the window's own children.
	inspector->Unlock();
	Click(inspector, middle);
	Settle(inspector);
	EXPECT_EQ(ShownBy(inspector).mode, InspectorMode::Typed);
	inspector->Lock();
	EXPECT_EQ(inspector->CurrentFocus(), inspector->ValueView());
	inspector->Unlock();

	// Ctrl+W closes it, and its file window forgets it.
	KeyDown(inspector, "w", B_COMMAND_KEY);
	EXPECT_TRUE(NoInspectors());
	window.Settle();
	window->Lock();
	EXPECT_TRUE(window->inspectors.empty());
	window->Unlock();
}


// Ctrl+C copies the whole value in the view shown, or the selection made
// with Shift and the arrows or with the mouse, as plain text.
TEST_F(InspectorWindowTest, CopiesTheSelectionOrTheWholeValue)
{
	std::string path = fDir.MakeFile("node");
	ASSERT_TRUE(SetTyped(path, "text", 'zzzz', "über\nalles\n"));
	OpenWindow window(path);
	window.ClickRow(0);
	Enter(window);
	InspectorWindow* inspector = WaitForInspector("text of " + path);
	ASSERT_NE(inspector, nullptr);

	KeyDown(inspector, "c", B_COMMAND_KEY);
	Settle(inspector);
	EXPECT_EQ(ClipboardText(), "über\nalles\n");

	// Past the ü (two bytes), then to the next line's end and one
	// character back.
	const char right[] = {B_RIGHT_ARROW, 0};
	const char left[] = {B_LEFT_ARROW, 0};
	const char down[] = {B_DOWN_ARROW, 0};
	const char end[] = {B_END, 0};
	KeyDown(inspector, right);
	KeyDown(inspector, down, B_SHIFT_KEY);
	KeyDown(inspector, end, B_SHIFT_KEY);
	KeyDown(inspector, left, B_SHIFT_KEY);
	KeyDown(inspector, "c", B_COMMAND_KEY);
	Settle(inspector);
	EXPECT_EQ(ClipboardText(), "ber\nalle");
	// Without Shift the caret moves and the selection goes.
	KeyDown(inspector, left);
	KeyDown(inspector, "c", B_COMMAND_KEY);
	Settle(inspector);
	EXPECT_EQ(ClipboardText(), "über\nalles\n");

	KeyDown(inspector, "3", B_COMMAND_KEY);
	KeyDown(inspector, "c", B_COMMAND_KEY);
	Settle(inspector);
	EXPECT_EQ(ClipboardText(), "00000000  C3 BC 62 65 72 0A 61 6C  6C 65 73 0A"
		+ std::string(14, ' ') + "..ber.alles.");

	// A drag over the first line's offset selects from there.
	inspector->Lock();
	InspectorView* view = inspector->ValueView();
	float lineHeight = view->LineHeight();
	BPoint from = inspector->ConvertFromScreen(
		view->ConvertToScreen(BPoint(1, lineHeight / 2 + 4)));
	BPoint to = inspector->ConvertFromScreen(view->ConvertToScreen(
		BPoint(view->StringWidth("00000000") + 5, lineHeight / 2 + 4)));
	inspector->Unlock();
	MouseDown(inspector, from);
	MouseMove(inspector, to, 1);
	MouseUp(inspector, to);
	KeyDown(inspector, "c", B_COMMAND_KEY);
	Settle(inspector);
	EXPECT_EQ(ClipboardText(), "00000000");

	// Esc closes it.
	KeyDown(inspector, "\x1b");
	EXPECT_TRUE(NoInspectors());
}


// An inspector goes with its row: Delete, Refresh, and its window closing;
// the others stay.
TEST_F(InspectorWindowTest, ClosesWithItsRow)
{
	std::string path = fDir.MakeFile("node");
	ASSERT_TRUE(SetTyped(path, "first", B_INT32_TYPE, Int32Bytes(1)));
	ASSERT_TRUE(SetTyped(path, "second", B_INT32_TYPE, Int32Bytes(2)));
	OpenWindow window(path);
	window->Lock();
	window->listView->Select(0, 1);
	window->Unlock();
	Enter(window);
	ASSERT_NE(WaitForInspector("first of " + path), nullptr);
	ASSERT_NE(WaitForInspector("second of " + path), nullptr);

	window.ClickRow(0);
	window.Choose(kEditMenu, kDeleteItem);
	window.Settle();
	std::string gone = window.Rows()[0] == "first" ? "second" : "first";
	EXPECT_TRUE(WaitUntil([&] { return Inspectors(gone + " of " + path).empty(); }));
	// What stays shows the record it was opened on, whatever the node holds.
	EXPECT_EQ(Inspectors().size(), 1u);

	window.Post(MsgRefreshList);
	ASSERT_TRUE(Answer("Refresh list", 0));
	window.Settle();
	EXPECT_TRUE(NoInspectors());

	window->Lock();
	window->listView->Select(0);
	window->Unlock();
	Enter(window);
	ASSERT_EQ(Inspectors().size(), 1u);
	// The window's own closing takes the inspector along (the fixture
	// checks nothing outlives the window).
}


// One invocation opens ten inspectors at most.
TEST_F(InspectorWindowTest, AtMostTenPerInvocation)
{
	std::string path = fDir.MakeFile("node");
	for (int i = 0; i < 12; i++)
		ASSERT_TRUE(SetTyped(path, "n" + std::to_string(i), B_INT32_TYPE, Int32Bytes(i)));
	OpenWindow window(path);
	window->Lock();
	window->listView->Select(0, 11);
	window->Unlock();
	Enter(window);
	EXPECT_TRUE(WaitUntil([] { return Inspectors().size() == 10; }));
	window->Lock();
	EXPECT_EQ(window->inspectors.size(), 10u);
	window->Unlock();
}
