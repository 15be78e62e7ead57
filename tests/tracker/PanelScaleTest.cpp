// At scale 2 the headless screen is 512 by 384 units, less than the open
// panel's usual height: the panel fits itself on it, buttons and all.

#include <cstdlib>

#include <gtest/gtest.h>

#include <Button.h>
#include <FilePanel.h>
#include <Window.h>

#include "HeadlessDisplay.h"
#include "ScreenFrame.h"
#include "Watchdog.h"

TEST(PanelScaleTest, ThePanelAndItsButtonsFitOnASmallScreen)
{
	kestrine_test::Watchdog dog{std::chrono::seconds(60)};
	setenv("KESTRINE_SCALE", "2", 1);
	kestrine_test::UseHeadlessDisplay();
	BFilePanel panel(B_OPEN_PANEL);
	panel.Show();
	kestrine_test::Sync(panel.Window());
	BRect screen = BPrivate::ScreenFrame();
	ASSERT_LT(screen.Height(), 400);
	BWindow* window = panel.Window();
	window->Lock();
	BRect frame = window->Frame();
	BView* open = window->FindView("open");
	BRect button = open != nullptr ? open->ConvertToScreen(open->Bounds()) : BRect();
	window->Unlock();
	EXPECT_TRUE(screen.Contains(frame)) << "the panel runs off the screen";
	ASSERT_NE(open, nullptr);
	EXPECT_TRUE(frame.Contains(button)) << "the Open button is outside the window";
}
