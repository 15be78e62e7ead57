// The application object's clipboard probe with another program that owns
// the clipboard and never answers while its changes keep coming: the
// application thread never waits for it, one probe is in flight at a
// time, the changes that came meanwhile cost one more, and the Paste items
// follow the newest answer.

#include <string>

#include <AppDefs.h>
#include <Clipboard.h>
#include <ClipboardService.h>
#include <MenuItem.h>
#include <headless/HeadlessClipboard.h>

#include <gtest/gtest.h>

#include "AppShellTestSupport.h"
#include "ClipboardTestSupport.h"
#include "FileWindow.h"
#include "HeadlessDisplay.h"
#include "KestrineApp.h"
#include "Watchdog.h"

using namespace appshell_test;

namespace {

class ClipboardProbeAppTest : public testing::Test {
protected:
	void SetUp() override
	{
		kestrine_test::UseHeadlessDisplay();
		fOther = kserver::ClipboardService::Default().Headless();
		ASSERT_NE(fOther, nullptr);
	}

	void TearDown() override
	{
		// The clipboard is the process's: leave it answering.
		if (fOther != nullptr)
			fOther->AnswerHung();
	}

	kestrine_test::Watchdog fWatchdog{std::chrono::seconds(60)};
	kserver::HeadlessClipboard* fOther = nullptr;
	TempNodes fNodes;
};


std::string
OneAttribute(const std::string& name)
{
	return clipboard_test::Flattened(clipboard_test::AttributeData({name}));
}

}	// namespace


TEST_F(ClipboardProbeAppTest, AHungOwnerThatKeepsChangingNeverHoldsUpTheApplication)
{
	AppRunner app({fNodes.Make("node")});
	ASSERT_TRUE(app.Drain());
	auto pasteEnabled = [&] {
		bool enabled = false;
		app.OnApp([&](KestrineApp& shell) {
			enabled = shell.openWindows.size() == 1
				&& shell.openWindows[0]->pasteItem->IsEnabled();
		});
		return enabled;
	};

	// The start's own probe has reached the clipboard (it is answered at
	// once: nobody owns it), so that it is not counted below.
	ASSERT_TRUE(WaitUntil([&] { return fOther->Fetches() >= 1; }));
	ASSERT_TRUE(app.Drain());
	fOther->HangForeign();
	int32 before = fOther->Fetches();
	for (int i = 0; i < 40; i++) {
		fOther->SetForeign(clipboard_test::kAttributeField, OneAttribute("n" + std::to_string(i)));
		// Each change handled, and the next message too, while the first
		// probe still waits for the owner.
		ASSERT_TRUE(app.OnApp([](KestrineApp&) {}, 1s)) << "change " << i;
	}
	EXPECT_EQ(fOther->Waiting(), 1);
	EXPECT_EQ(fOther->Fetches() - before, 1);
	EXPECT_FALSE(pasteEnabled());

	// The probe ends (as at its deadline); the forty changes that came
	// meanwhile cost one more probe, and the owner, answering now, offers
	// attribute data.
	fOther->AnswerHung();
	EXPECT_TRUE(WaitUntil(pasteEnabled));
	EXPECT_EQ(fOther->Fetches() - before, 2);
	EXPECT_EQ(fOther->Waiting(), 0);

	// Nobody owns it any more: the newest answer turns Paste off.
	fOther->ClearForeign();
	EXPECT_TRUE(WaitUntil([&] { return !pasteEnabled(); }));

	// Hung again: the program still ends at once.
	fOther->HangForeign();
	fOther->SetForeign(clipboard_test::kAttributeField, OneAttribute("last"));
	ASSERT_TRUE(app.Drain());
	EXPECT_EQ(fOther->Waiting(), 1);
	ASSERT_EQ(app.Send(B_QUIT_REQUESTED), B_OK);
	EXPECT_TRUE(app.WaitForEnd(5s));
}
