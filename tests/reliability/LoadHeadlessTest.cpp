// The real application object under load, headless: fifty node windows
// opened (half by second starts of the real binary forwarding their paths,
// half by B_REFS_RECEIVED) and most of them closed again, while another
// program changes the clipboard a thousand times. Nothing deadlocks (the
// watchdog), every window's Paste ends as the clipboard says, and Paste
// then works in each. Also run under ThreadSanitizer.

#include <stdlib.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <thread>

#include <AppDefs.h>
#include <Application.h>
#include <ClipboardService.h>
#include <DisplayServer.h>
#include <MenuItem.h>
#include <Roster.h>
#include <TypeConstants.h>
#include <headless/HeadlessClipboard.h>

#include <gtest/gtest.h>

#include "AppShellTestSupport.h"
#include "BuildPaths.h"
#include "FileWindow.h"
#include "FileWindowMessages.h"
#include "HeadlessDisplay.h"
#include "KestrineApp.h"
#include "Subprocess.h"
#include "Watchdog.h"

using namespace appshell_test;

namespace {

constexpr int kWindows = 50;
constexpr int kKeptOpen = 10;
constexpr int kChanges = 1000;


// The clipboard data another program offers: one attribute.
std::string
AttributeBytes()
{
	BMessage attribute;
	attribute.AddString("name", "pasted");
	attribute.AddInt32("type", B_INT32_TYPE);
	attribute.AddInt32("size", 4);
	int32 value = 42;
	attribute.AddData("data", B_INT32_TYPE, &value, sizeof(value));
	BMessage data;
	data.AddMessage(AttributeClipboardType, &attribute);
	std::vector<uint8> bytes;
	EXPECT_EQ(data.Flatten(&bytes), B_OK);
	return std::string(bytes.begin(), bytes.end());
}


bool
HasPasted(const std::string& path)
{
	int32 value[2] = {};
	return getxattr(path.c_str(), "user.haiku.pasted", value, sizeof(value)) == 8
		&& value[0] == static_cast<int32>(B_INT32_TYPE) && value[1] == 42;
}


class LoadHeadlessTest : public testing::Test {
protected:
	static void SetUpTestSuite() { kestrine_test::UseHeadlessDisplay(); }

	void SetUp() override
	{
		char pattern[] = "/tmp/kestrine-load-runtime-XXXXXX";
		ASSERT_NE(mkdtemp(pattern), nullptr);
		fRuntime = pattern;
		// The launch socket of this process and of the second starts.
		setenv("XDG_RUNTIME_DIR", fRuntime.c_str(), 1);
		BApplication::SetAppFlags(B_SINGLE_LAUNCH);
	}

	void TearDown() override
	{
		BApplication::SetAppFlags(0);
		std::error_code ignored;
		std::filesystem::remove_all(fRuntime, ignored);
	}

	kestrine_test::Watchdog fWatchdog{std::chrono::seconds(200)};
	TempNodes fNodes;
	std::string fRuntime;
};

}	// namespace


TEST_F(LoadHeadlessTest, FiftyWindowsComeAndGoWhileTheClipboardChangesAThousandTimes)
{
	std::vector<std::string> paths;
	for (int i = 0; i < kWindows; i++) {
		paths.push_back(fNodes.Make("node" + std::to_string(i)));
		int32 own[2] = {static_cast<int32>(B_INT32_TYPE), i};
		ASSERT_EQ(setxattr(paths.back().c_str(), "user.haiku.own", own, sizeof(own), 0), 0);
	}
	kserver::HeadlessClipboard* other = kserver::ClipboardService::Default().Headless();
	ASSERT_NE(other, nullptr);
	const std::string attributes = AttributeBytes();

	// No launch paths: the open panel shows, so closing windows never ends
	// the application.
	AppRunner app;
	ASSERT_TRUE(app.Drain());

	// Joined however the test ends.
	std::jthread clipboard([&] {
		for (int i = 0; i < kChanges; i++) {
			switch ((kChanges - 1 - i) % 3) {
				case 0:
					other->SetForeign(AttributeClipboardType, attributes);
					break;
				case 1:
					other->SetForeign("UTF8_STRING", "text from elsewhere");
					break;
				default:
					other->ClearForeign();
					break;
			}
			// Spread over the time the windows come and go.
			std::this_thread::sleep_for(std::chrono::microseconds(500));
		}
	});
	std::atomic<int> failedStarts{0};
	std::jthread launches([&] {
		const char* path = std::getenv("PATH");
		for (int i = 0; i < kWindows / 2; i++) {
			kestrine_test::Subprocess second;
			std::vector<std::string> environment{"KESTRINE_DISPLAY_BACKEND=headless",
				"XDG_RUNTIME_DIR=" + fRuntime,
				"PATH=" + std::string(path != nullptr ? path : "/usr/bin:/bin")};
			if (second.Start({kestrine_test::KestrinePath(), paths[static_cast<size_t>(i)]},
					environment) != B_OK
				|| second.Wait(30000) != 0)
				failedStarts++;
		}
	});

	// References for the other half, while the oldest windows beyond the
	// ones kept are closed as a user closes them.
	std::set<std::string> seen;
	std::set<std::string> closed;
	int sent = kWindows / 2;
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(150);
	while (static_cast<int>(seen.size()) < kWindows
		|| static_cast<int>(seen.size() - closed.size()) > kKeptOpen) {
		ASSERT_LT(std::chrono::steady_clock::now(), deadline) << seen.size() << " windows seen";
		if (sent < kWindows) {
			ASSERT_EQ(app.Send(RefsMessage({paths[static_cast<size_t>(sent++)]}, B_REFS_RECEIVED)),
				B_OK);
		}
		// Read in the application thread: a window closed earlier may be
		// gone by the time this thread would look at it.
		std::vector<std::pair<FileWindow*, std::string>> open;
		app.OnApp([&](KestrineApp& shell) {
			for (FileWindow* window : shell.openWindows)
				open.emplace_back(window, window->nodePath.String());
		});
		for (const auto& [window, path] : open) {
			seen.insert(path);
			if (static_cast<int>(seen.size() - closed.size()) > kKeptOpen
				&& !closed.contains(path)) {
				kestrine_test::PressCloseBox(window);
				closed.insert(path);
			}
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
	clipboard.join();
	launches.join();
	EXPECT_EQ(failedStarts.load(), 0) << "second starts that did not hand over";

	// The last change offered attributes: Paste is on in every window.
	auto pasteStates = [&] {
		std::vector<bool> states;
		app.OnApp([&](KestrineApp& shell) {
			for (FileWindow* window : shell.openWindows)
				states.push_back(window->pasteItem->IsEnabled());
		});
		return states;
	};
	EXPECT_TRUE(WaitUntil([&] { return pasteStates() == std::vector<bool>(kKeptOpen, true); }))
		<< "Paste does not follow the clipboard";

	// And it works in each of them.
	std::vector<FileWindow*> open = app.OpenWindows();
	ASSERT_EQ(open.size(), static_cast<size_t>(kKeptOpen));
	std::vector<std::string> openPaths;
	for (FileWindow* window : open) {
		openPaths.push_back(window->nodePath.String());
		window->PostMessage(MsgEditPaste);
	}
	EXPECT_TRUE(WaitUntil([&] {
		for (const std::string& path : openPaths) {
			if (!HasPasted(path))
				return false;
		}
		return true;
	})) << "Paste did not write the clipboard's attribute";
	for (const std::string& path : paths) {
		bool isOpen = std::find(openPaths.begin(), openPaths.end(), path) != openPaths.end();
		EXPECT_EQ(HasPasted(path), isOpen) << path;
	}
	for (kserver::WindowId id : kserver::DisplayServer::Default().Windows()) {
		kserver::WindowState state;
		kserver::DisplayServer::Default().GetWindowState(id, &state);
		EXPECT_FALSE(state.kind == kserver::WindowKind::Dialog && state.visible)
			<< "an alert: " << state.title;
	}

	// One more change, to text: Paste is off everywhere.
	other->SetForeign("UTF8_STRING", "text");
	EXPECT_TRUE(WaitUntil([&] { return pasteStates() == std::vector<bool>(kKeptOpen, false); }));
}
