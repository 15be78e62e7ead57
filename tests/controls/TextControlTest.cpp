// The open panel's controls: a text field edited by keys, mouse and the
// clipboard hooks, and buttons invoked by click, keys and Enter as the
// window's default.

#include <string>
#include <vector>

#include <AppDefs.h>
#include <Button.h>
#include <Clipboard.h>
#include <TextControl.h>
#include <TypeConstants.h>
#include <Window.h>

#include <gtest/gtest.h>

#include "ControlsTestSupport.h"
#include "HeadlessDisplay.h"
#include "TextClipboard.h"
#include "Watchdog.h"

using namespace controls_test;
using kestrine_test::Sync;

namespace {

const uint32 kEntered = 'ENTR';
const uint32 kModified = 'MODF';
const uint32 kOpen = 'OPEN';
const uint32 kCancel = 'CANC';

// The clipboard the hooks reach, for these tests.
BString sClipboard;
bool sHasClipboard = false;

bool
ReadTestClipboard(BString* text)
{
	if (!sHasClipboard)
		return false;
	*text = sClipboard;
	return true;
}


bool
WriteTestClipboard(const char* text, int32 length)
{
	sClipboard.SetTo(text, length);
	sHasClipboard = true;
	return true;
}


class TextControlTest : public testing::Test {
protected:
	static void SetUpTestSuite() { kestrine_test::UseHeadlessDisplay(); }

	void SetUp() override
	{
		BPrivate::SetTextClipboard(ReadTestClipboard, WriteTestClipboard);
		sHasClipboard = false;
		fWindow = new LoggingWindow(BRect(200, 200, 499, 299), "Open node");
		fText = new BTextControl(BRect(10, 10, 289, 33), "name", "Name:", "abc",
			new BMessage(kEntered));
		fText->SetModificationMessage(new BMessage(kModified));
		fOpen = new BButton(BRect(200, 50, 289, 79), "open", "Open", new BMessage(kOpen));
		fCancel = new BButton(BRect(100, 50, 189, 79), "cancel", "Cancel",
			new BMessage(kCancel));
		fWindow->AddChild(fText);
		fWindow->AddChild(fCancel);
		fWindow->AddChild(fOpen);
		fOpen->MakeDefault(true);
		fText->MakeFocus();
		fText->Select(3, 3);
		fWindow->Show();
		Sync(fWindow);
		fWindow->log.Clear();
	}

	void TearDown() override
	{
		fWindow->Lock();
		fWindow->Quit();
		BPrivate::SetTextClipboard(nullptr, nullptr);
	}

	void Key(const char* bytes, uint32 modifiers = 0)
	{
		PressKey(fWindow->ServerWindow(), bytes, modifiers);
	}

	struct State {
		std::string text;
		int32 from;
		int32 to;
	};

	State Current()
	{
		Sync(fWindow);
		fWindow->Lock();
		State state{fText->Text(), 0, 0};
		fText->GetSelection(&state.from, &state.to);
		fWindow->Unlock();
		return state;
	}

	// A button posts its message while it handles the event, behind the
	// barrier of a Sync made meanwhile; a second barrier comes after it.
	void SyncWithPosted()
	{
		Sync(fWindow);
		Sync(fWindow);
	}

	BPoint Center(BView* view)
	{
		fWindow->Lock();
		BRect frame = view->Frame();
		fWindow->Unlock();
		return BPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
	}

	kestrine_test::Watchdog fWatchdog{std::chrono::seconds(60)};
	LoggingWindow* fWindow = nullptr;
	BTextControl* fText = nullptr;
	BButton* fOpen = nullptr;
	BButton* fCancel = nullptr;
};

}	// namespace


TEST_F(TextControlTest, KeysEditTheTextAroundTheCaretAndSelection)
{
	struct Step {
		const char* bytes;
		uint32 modifiers;
		const char* text;
		int32 from;
		int32 to;
	} steps[] = {
		{"d", 0, "abcd", 4, 4},
		{"\x08", 0, "abc", 3, 3},				// Backspace
		{"\x1c", 0, "abc", 2, 2},				// Left
		{"\x7f", 0, "ab", 2, 2},				// Delete
		{"\xc3\xa9", 0, "ab\xc3\xa9", 4, 4},	// é: two bytes, one character
		{"\x1c", 0, "ab\xc3\xa9", 2, 2},		// Left steps over both
		{"\x1d", B_SHIFT_KEY, "ab\xc3\xa9", 2, 4},
		{"X", 0, "abX", 3, 3},					// typing replaces the selection
		{"\x01", 0, "abX", 0, 0},				// Home
		{"\x04", B_SHIFT_KEY, "abX", 0, 3},		// Shift+End
		{"\x1c", 0, "abX", 0, 0},				// Left collapses to the start
		{"a", B_COMMAND_KEY, "abX", 0, 3},		// Ctrl+A
		{"\x08", 0, "", 0, 0},
		{"\x08", 0, "", 0, 0},					// nothing left to delete
		{"\x1b", 0, "", 0, 0},					// Esc types nothing
		{"\xe4\xb8\xad", 0, "\xe4\xb8\xad", 3, 3},
		{"\x08", 0, "", 0, 0},					// a three-byte character goes whole
	};
	for (const Step& step : steps) {
		SCOPED_TRACE(testing::Message() << "after \"" << step.bytes << "\" -> \"" << step.text
			<< "\"");
		Key(step.bytes, step.modifiers);
		State state = Current();
		EXPECT_EQ(state.text, step.text);
		EXPECT_EQ(state.from, step.from);
		EXPECT_EQ(state.to, step.to);
	}
	// Every change the user made, and only those, was reported. The
	// reports are posted while a key is handled, so the last may still be
	// on its way.
	ASSERT_TRUE(fWindow->log.WaitFor(kModified, 8));
	SyncWithPosted();
	EXPECT_EQ(fWindow->log.Count(kModified), 8u);
	EXPECT_EQ(fWindow->log.Count(kEntered), 0u);
}


TEST_F(TextControlTest, TheClipboardHooksCopyCutAndPaste)
{
	Key("\x1c", B_SHIFT_KEY);
	Key("\x1c", B_SHIFT_KEY);
	Key("c", B_COMMAND_KEY);
	EXPECT_EQ(Current().text, "abc");
	EXPECT_EQ(std::string(sClipboard.String()), "bc");
	Key("x", B_COMMAND_KEY);
	EXPECT_EQ(Current().text, "a");
	Key("v", B_COMMAND_KEY);
	Key("v", B_COMMAND_KEY);
	EXPECT_EQ(Current().text, "abcbc");

	// Pasted text stays on one line.
	sClipboard = "two\nlines";
	Key("v", B_COMMAND_KEY);
	EXPECT_EQ(Current().text, "abcbctwo lines");
	// A paste message may bring its own text.
	BMessage paste(B_PASTE);
	const char* own = "!";
	paste.AddData("text/plain", B_MIME_TYPE, own, 1);
	fWindow->PostMessage(&paste, fText);
	EXPECT_EQ(Current().text, "abcbctwo lines!");

	// With nothing to paste, paste changes nothing.
	sHasClipboard = false;
	Key("v", B_COMMAND_KEY);
	EXPECT_EQ(Current().text, "abcbctwo lines!");
}


TEST_F(TextControlTest, TheDesktopClipboardCarriesPlainText)
{
	BPrivate::SetTextClipboard(nullptr, nullptr);
	Key("a", B_COMMAND_KEY);
	Key("c", B_COMMAND_KEY);
	Sync(fWindow);
	ASSERT_TRUE(be_clipboard->Lock());
	const void* data = nullptr;
	ssize_t size = 0;
	ASSERT_EQ(be_clipboard->Data()->FindData("text/plain", B_MIME_TYPE, &data, &size), B_OK);
	EXPECT_EQ(std::string(static_cast<const char*>(data), size), "abc");
	// Another program's text.
	be_clipboard->Clear();
	be_clipboard->Data()->AddData("text/plain", B_MIME_TYPE, "xyz", 3);
	be_clipboard->Commit();
	be_clipboard->Unlock();
	Key("\x04");
	Key("v", B_COMMAND_KEY);
	EXPECT_EQ(Current().text, "abcxyz");
}


TEST_F(TextControlTest, TheMouseSetsTheCaretAndSelects)
{
	fWindow->Lock();
	fText->SetText("one two three");
	BRect frame = fText->Frame();
	float field = frame.left + fText->Divider() + 3;
	float oneEnd = field + fText->StringWidth("one");
	float twoStart = field + fText->StringWidth("one ");
	float twoEnd = field + fText->StringWidth("one two");
	fWindow->Unlock();
	float y = (frame.top + frame.bottom) / 2;
	kserver::WindowId window = fWindow->ServerWindow();

	ClickAt(window, BPoint(twoStart + 1, y), 0, 1000000000);
	State state = Current();
	EXPECT_EQ(state.from, 4);
	EXPECT_EQ(state.to, 4);
	ClickAt(window, BPoint(twoEnd, y), B_SHIFT_KEY, 1002000000);
	state = Current();
	EXPECT_EQ(state.from, 4);
	EXPECT_EQ(state.to, 7);

	// A drag selects; a double click takes the word.
	kestrine_test::MouseDown(fWindow, BPoint(field, y), 1, 1004000000);
	kestrine_test::MouseMove(fWindow, BPoint(oneEnd, y), 1);
	kestrine_test::MouseUp(fWindow, BPoint(oneEnd, y), 1004000000);
	state = Current();
	EXPECT_EQ(state.from, 0);
	EXPECT_EQ(state.to, 3);
	ClickAt(window, BPoint(twoStart + 5, y), 0, 1006000000);
	ClickAt(window, BPoint(twoStart + 5, y), 0, 1006100000);
	state = Current();
	EXPECT_EQ(state.from, 4);
	EXPECT_EQ(state.to, 7);
}


TEST_F(TextControlTest, EnterAndLeavingAfterAChangeSendTheMessage)
{
	// Without a default button to take it, Enter is the field's.
	fWindow->Lock();
	fOpen->MakeDefault(false);
	EXPECT_EQ(fWindow->DefaultButton(), nullptr);
	fWindow->Unlock();
	Key("\n");
	ASSERT_TRUE(fWindow->log.WaitFor(kEntered, 1));
	void* source = nullptr;
	EXPECT_EQ(fWindow->log.Of(kEntered)[0].FindPointer("source", &source), B_OK);
	EXPECT_EQ(source, fText);

	// Tab away without a change: nothing; with one: the message.
	Key("\t");
	Key("\t", B_SHIFT_KEY);
	Key("\t", B_SHIFT_KEY);
	SyncWithPosted();
	EXPECT_EQ(fWindow->log.Count(kEntered), 1u);
	fWindow->Lock();
	fText->MakeFocus();
	fWindow->Unlock();
	Key("z");
	Key("\t");
	ASSERT_TRUE(fWindow->log.WaitFor(kEntered, 2));
}


TEST_F(TextControlTest, ButtonsAnswerClicksKeysAndEnterAsTheDefault)
{
	kserver::WindowId window = fWindow->ServerWindow();
	// Enter in the text field goes to the default button.
	fWindow->Lock();
	fText->SetModificationMessage(nullptr);
	fText->SetMessage(nullptr);
	fWindow->Unlock();
	Key("\n");
	ASSERT_TRUE(fWindow->log.WaitFor(kOpen, 1));

	// A click released over the button invokes it; released elsewhere not.
	ClickAt(window, Center(fCancel), 0, 1000000000);
	ASSERT_TRUE(fWindow->log.WaitFor(kCancel, 1));
	kestrine_test::MouseDown(fWindow, Center(fCancel), 1, 1002000000);
	kestrine_test::MouseUp(fWindow, BPoint(10, 90), 1002000000);
	SyncWithPosted();
	EXPECT_EQ(fWindow->log.Count(kCancel), 1u);

	// The focused button takes Space and Enter itself.
	Key(" ");
	Key("\n");
	ASSERT_TRUE(fWindow->log.WaitFor(kCancel, 3));
	SyncWithPosted();
	EXPECT_EQ(fWindow->log.Count(kCancel), 3u);
	EXPECT_EQ(fWindow->log.Count(kOpen), 1u);

	// Disabled, it ignores clicks; another default takes Enter over.
	fWindow->Lock();
	fCancel->SetEnabled(false);
	fCancel->MakeDefault(true);
	EXPECT_FALSE(fOpen->IsDefault());
	EXPECT_EQ(fWindow->DefaultButton(), fCancel);
	fText->MakeFocus();
	fWindow->Unlock();
	ClickAt(window, Center(fCancel), 0, 1004000000);
	Key("\n");
	SyncWithPosted();
	EXPECT_EQ(fWindow->log.Count(kCancel), 3u);
	EXPECT_EQ(fWindow->log.Count(kOpen), 1u);
}


TEST_F(TextControlTest, InsertAndDeleteWithModifiersCopyPasteAndCut)
{
	Key("a", B_COMMAND_KEY);
	Key("\x05", B_COMMAND_KEY);
	EXPECT_EQ(Current().text, "abc");
	EXPECT_TRUE(sHasClipboard);
	EXPECT_EQ(sClipboard, "abc");
	Key("\x7f", B_SHIFT_KEY);
	EXPECT_EQ(Current().text, "");
	WriteTestClipboard("xyz", 3);
	Key("\x05", B_SHIFT_KEY);
	State state = Current();
	EXPECT_EQ(state.text, "xyz");
	EXPECT_EQ(state.from, 3);
}
