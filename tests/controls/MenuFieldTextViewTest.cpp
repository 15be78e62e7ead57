// The pop-up choice (BMenuField) by keyboard and by mouse, and the text
// field of several lines (BTextView) by keys and the clipboard hooks.

#include <string>

#include <InterfaceDefs.h>
#include <Menu.h>
#include <MenuBar.h>
#include <MenuField.h>
#include <MenuItem.h>
#include <TextView.h>
#include <Window.h>

#include <gtest/gtest.h>

#include "ControlsTestSupport.h"
#include "HeadlessDisplay.h"
#include "TextClipboard.h"
#include "Watchdog.h"

using namespace controls_test;
using kestrine_test::KeyDown;
using kestrine_test::Sync;

namespace {

// Drives a pop-up choice field and a text view of several lines, both in one real window on the
// headless display. The fixture builds them anew for each test, with choice 1 marked and choice 2
// disabled. The tests send key and mouse events, wait until the window has handled them, and then
// read the state under the window's lock. Copy and paste go through two hooks that share one
// string, so a test can inspect or replace the clipboard directly.
const uint32 kChosen = 'CHSN';

BString sClipboard;

bool
ReadTestClipboard(BString* text)
{
	*text = sClipboard;
	// Reports success even while the string is empty.
	return true;
}


bool
WriteTestClipboard(const char* text, int32 length)
{
	sClipboard.SetTo(text, length);
	return true;
}


class MenuFieldTextViewTest : public testing::Test {
protected:
	static void SetUpTestSuite() { kestrine_test::UseHeadlessDisplay(); }

	void SetUp() override
	{
		// The hooks go in before the window exists, so its views find no other clipboard when keys
		// arrive.
		BPrivate::SetTextClipboard(ReadTestClipboard, WriteTestClipboard);
		fWindow = new LoggingWindow(BRect(200, 200, 499, 399), "Fields");
		auto* menu = new BMenu("choices");
		for (int32 i = 0; i < 4; i++) {
			auto* message = new BMessage(kChosen);
			message->AddInt32("choice", i);
			BString label;
			label << "choice " << i;
			menu->AddItem(new BMenuItem(label.String(), message));
		}
		// Leaves a gap between choices 1 and 3, which the arrow keys have to skip.
		menu->ItemAt(2)->SetEnabled(false);
		menu->ItemAt(1)->SetMarked(true);
		fField = new BMenuField(BRect(10, 10, 289, 34), "field", "Pick:", menu);
		fText = new BTextView(BRect(10, 50, 289, 150), "text");
		fWindow->AddChild(fField);
		fWindow->AddChild(fText);
		fField->MakeFocus(true);
		fWindow->Show();
		Sync(fWindow);
	}

	void TearDown() override
	{
		// Quit needs the lock and deletes the window with its views, so no Unlock follows.
		fWindow->Lock();
		fWindow->Quit();
		WaitForPopups(0);
		BPrivate::SetTextClipboard(nullptr, nullptr);
	}

	std::string Title()
	{
		fWindow->Lock();
		// The bar's only item carries the title; its label is copied while the lock is held.
		std::string title = fField->MenuBar()->ItemAt(0)->Label();
		fWindow->Unlock();
		return title;
	}

	int32 Marked()
	{
		fWindow->Lock();
		int32 index = fField->Menu()->FindMarkedIndex();
		fWindow->Unlock();
		return index;
	}

	void Key(const char* bytes, uint32 modifiers = 0)
	{
		KeyDown(fWindow, bytes, modifiers);
		Sync(fWindow);
	}

	std::string Text()
	{
		fWindow->Lock();
		std::string text = fText->Text();
		fWindow->Unlock();
		return text;
	}

	kestrine_test::Watchdog fWatchdog{std::chrono::seconds(30)};
	LoggingWindow* fWindow = nullptr;
	BMenuField* fField = nullptr;
	BTextView* fText = nullptr;
};

}	// namespace


TEST_F(MenuFieldTextViewTest, ArrowsMarkTheNextEnabledChoiceAndTheTitleFollows)
{
	EXPECT_EQ(Title(), "choice 1");
	Key("\x1f");	// Down: choice 2 is disabled
	EXPECT_EQ(Marked(), 3);
	EXPECT_EQ(Title(), "choice 3");
	Key("\x1f");	// the last stays
	EXPECT_EQ(Marked(), 3);
	Key("\x01");	// Home
	EXPECT_EQ(Marked(), 0);
	Key("\x1e");	// Up at the first
	EXPECT_EQ(Marked(), 0);
	EXPECT_EQ(Title(), "choice 0");
	// Tab leaves for the next field.
	Key("\t");
	fWindow->Lock();
	EXPECT_EQ(fWindow->CurrentFocus(), fText);
	fWindow->Unlock();
}


TEST_F(MenuFieldTextViewTest, AClickOpensTheMenuAndTheChosenItemIsMarkedAndSent)
{
	fWindow->Lock();
	// The item's frame is in the bar's coordinates, while the click needs the window's, so it goes
	// through the screen's.
	BRect title = fField->MenuBar()->ConvertToScreen(fField->MenuBar()->ItemAt(0)->Frame());
	fWindow->Unlock();
	title = fWindow->ConvertFromScreen(title);
	ClickAt(fWindow->ServerWindow(), BPoint((title.left + title.right) / 2,
		(title.top + title.bottom) / 2), 0, 1000000);
	std::vector<kserver::WindowId> popups = WaitForPopups(1);
	ASSERT_EQ(popups.size(), 1u);
	BRect item = fField->Menu()->ItemAt(3)->Frame();
	ClickAt(popups[0], BPoint((item.left + item.right) / 2, (item.top + item.bottom) / 2));
	ASSERT_TRUE(fWindow->log.WaitFor(kChosen, 1));
	EXPECT_EQ(fWindow->log.Of(kChosen)[0].GetInt32("choice", -1), 3);
	EXPECT_TRUE(WaitForPopups(0).empty());
	Sync(fWindow);
	EXPECT_EQ(Marked(), 3);
	EXPECT_EQ(Title(), "choice 3");
}


TEST_F(MenuFieldTextViewTest, TextOfSeveralLinesByKeysAndTheClipboard)
{
	fWindow->Lock();
	fText->MakeFocus(true);
	fWindow->Unlock();
	for (const char* key : {"o", "n", "e", "\n", "t", "w", "o"})
		KeyDown(fWindow, key);
	Sync(fWindow);
	EXPECT_EQ(Text(), "one\ntwo");
	fWindow->Lock();
	EXPECT_EQ(fText->CountLines(), 2);
	fWindow->Unlock();

	// Up keeps the column; Home and End are the line's.
	Key("\x1e");
	// Typing left the caret at column 3 of "two", so Up lands behind "one" and End keeps it there.
	Key("\x04");
	Key("!");
	EXPECT_EQ(Text(), "one!\ntwo");
	Key("\x1f");
	// Goes to offset 5, the start of the second line, so Delete takes the "t" and not the first
	// "o".
	Key("\x01");
	Key("\x7f");	// Delete
	EXPECT_EQ(Text(), "one!\nwo");
	Key("\x08");	// Backspace joins the lines
	EXPECT_EQ(Text(), "one!wo");

	// Ctrl+A, Ctrl+C, and a paste that brings its line breaks along,
	// CR LF as LF.
	Key("a", B_COMMAND_KEY);
	Key("c", B_COMMAND_KEY);
	EXPECT_EQ(std::string(sClipboard.String()), "one!wo");
	// Replaces what was copied. Ctrl+A's selection still stands, so the paste replaces the whole
	// text instead of adding to it.
	sClipboard = "x\r\ny";
	Key("v", B_COMMAND_KEY);
	EXPECT_EQ(Text(), "x\ny");
	Key("x", B_COMMAND_KEY);	// nothing selected: nothing cut
	EXPECT_EQ(Text(), "x\ny");
}


TEST_F(MenuFieldTextViewTest, AClickOnTheArrowOpensTheMenuToo)
{
	fWindow->Lock();
	// The field is the window's direct child, so its frame is already in window coordinates: with
	// right at 289, the click falls at x = 284.
	BRect field = fField->Frame();
	fWindow->Unlock();
	ClickAt(fWindow->ServerWindow(), BPoint(field.right - 5, (field.top + field.bottom) / 2), 0,
		1000000);
	std::vector<kserver::WindowId> popups = WaitForPopups(1);
	ASSERT_EQ(popups.size(), 1u);
	Sync(fWindow);
	fWindow->Lock();
	EXPECT_EQ(fWindow->CurrentFocus(), fField);
	EXPECT_TRUE(fField->MenuBar()->IsTracking());
	fWindow->Unlock();
	// Esc closes the menu without choosing, so the mark stays on choice 1 from SetUp.
	PressKey(popups[0], "\x1b");
	EXPECT_TRUE(WaitForPopups(0).empty());
	EXPECT_EQ(Marked(), 1);
}
