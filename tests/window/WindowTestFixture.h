#pragma once

// The fixture of the window tests: the headless display, the application
// object running for the whole suite, an empty clipboard and a fresh
// directory on /dev/shm for every test, and a watchdog.

#include <gtest/gtest.h>

#include <ClipboardService.h>
#include <headless/HeadlessClipboard.h>

#include <KestrineApp.h>

#include "HeadlessDisplay.h"
#include "Watchdog.h"
#include "WindowTestSupport.h"

namespace window_test {

class WindowTest : public testing::Test {
protected:
	static void SetUpTestSuite()
	{
		kestrine_test::UseHeadlessDisplay();
		StartApp();
	}

	static void TearDownTestSuite() { StopApp(); }

	void SetUp() override
	{
		ASSERT_TRUE(fDir.IsValid());
		ASSERT_NE(App(), nullptr);
		App()->clipboardHasAttributes = false;
		kserver::ClipboardService::Default().Headless()->ClearForeign();
		AppLog().Clear();
	}

	void TearDown() override
	{
		EXPECT_TRUE(VisibleAlerts().empty()) << "an alert was left unanswered";
	}

	kestrine_test::Watchdog fWatchdog{std::chrono::seconds(100)};
	ShmDir fDir;
};

}	// namespace window_test
