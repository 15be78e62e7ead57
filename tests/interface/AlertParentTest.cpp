// The window an alert belongs to: the window manager learns it (the alert
// is transient for it), the alert stands centred over it and on the
// screen, and the close box is offered only where Esc has an answer.

#include <chrono>
#include <thread>

#include <Alert.h>
#include <AppDefs.h>
#include <DisplayServer.h>
#include <Invoker.h>
#include <Message.h>
#include <Window.h>

#include <gtest/gtest.h>

#include "HeadlessDisplay.h"
#include "Watchdog.h"

namespace {

const uint32 kMsgAsk = 'ask ';

kserver::WindowState
StateOf(kserver::WindowId window)
{
	kserver::WindowState state;
	kserver::DisplayServer::Default().GetWindowState(window, &state);
	return state;
}


// Whether predicate came true within a bounded wait.
template <typename Predicate>
bool
WaitFor(Predicate predicate)
{
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	while (std::chrono::steady_clock::now() < deadline) {
		kserver::DisplayServer::Default().Sync();
		if (predicate())
			return true;
		std::this_thread::yield();
	}
	return false;
}


// The alert's window once it is shown, or 0 after a bounded wait.
kserver::WindowId
ShownAlert(const char* title)
{
	kserver::WindowId shown = 0;
	WaitFor([&] {
		for (kserver::WindowId id : kserver::DisplayServer::Default().Windows()) {
			kserver::WindowState state = StateOf(id);
			if (state.visible && state.title == title)
				shown = id;
		}
		return shown != 0;
	});
	return shown;
}


float
CentreX(const kserver::UnitRect& frame)
{
	return (frame.left + frame.right) / 2;
}


float
CentreY(const kserver::UnitRect& frame)
{
	return (frame.top + frame.bottom) / 2;
}


// Asks from its own thread when told to, as a file window does.
class AskingWindow : public BWindow {
public:
	AskingWindow(BRect frame, const char* title)
		: BWindow(frame, title, B_DOCUMENT_WINDOW, B_ASYNCHRONOUS_CONTROLS) {}

	void MessageReceived(BMessage* message) override
	{
		if (message->what == kMsgAsk) {
			fAlert = new BAlert("From back", "Sure?", "Yes", "No");
			fAlert->Go(new BInvoker());
			return;
		}
		BWindow::MessageReceived(message);
	}

	BAlert* fAlert = nullptr;
};


class AlertParentTest : public testing::Test {
protected:
	static void SetUpTestSuite() { kestrine_test::UseHeadlessDisplay(); }

	void SetUp() override
	{
		fBack = new AskingWindow(BRect(20, 20, 219, 119), "Back");
		fBack->Show();
		fFront = new AskingWindow(BRect(600, 400, 999, 699), "Front");
		fFront->Show();
		kestrine_test::Sync(fBack);
		kestrine_test::Sync(fFront);
		// The last test's windows may still be on their way out.
		fFront->Activate();
		ASSERT_TRUE(WaitFor([this] { return StateOf(fFront->ServerWindow()).active; }));
	}

	void TearDown() override
	{
		for (BWindow* window : {static_cast<BWindow*>(fBack), static_cast<BWindow*>(fFront)}) {
			window->Lock();
			window->Quit();
		}
	}

	static void Dismiss(BAlert* alert)
	{
		alert->Lock();
		alert->Quit();
	}

	kestrine_test::Watchdog fWatchdog{std::chrono::seconds(60)};
	AskingWindow* fBack = nullptr;
	AskingWindow* fFront = nullptr;
};

}	// namespace


TEST_F(AlertParentTest, AnAlertFromOutsideAWindowBelongsToTheActiveOne)
{
	auto* alert = new BAlert("From outside", "Sure?", "Yes", "No");
	ASSERT_EQ(alert->Go(new BInvoker()), B_OK);
	kserver::WindowId id = ShownAlert("From outside");
	ASSERT_NE(id, 0);
	kserver::WindowState state = StateOf(id);
	kserver::WindowState front = StateOf(fFront->ServerWindow());
	EXPECT_EQ(state.transientFor, fFront->ServerWindow());
	EXPECT_NEAR(CentreX(state.frame), CentreX(front.frame), 1);
	EXPECT_NEAR(CentreY(state.frame), CentreY(front.frame), 1);
	Dismiss(alert);
}


TEST_F(AlertParentTest, AnAlertFromAWindowsThreadBelongsToThatWindowAndStaysOnTheScreen)
{
	fBack->PostMessage(kMsgAsk);
	kserver::WindowId id = ShownAlert("From back");
	ASSERT_NE(id, 0);
	kserver::WindowState state = StateOf(id);
	kserver::WindowState back = StateOf(fBack->ServerWindow());
	EXPECT_EQ(state.transientFor, fBack->ServerWindow());
	EXPECT_NEAR(CentreY(state.frame), CentreY(back.frame), 1);
	// Wider than the window near the screen's left edge: moved onto it.
	EXPECT_GT(state.frame.right - state.frame.left, back.frame.right - back.frame.left);
	EXPECT_EQ(state.frame.left, 0);
	fBack->Lock();
	BAlert* alert = fBack->fAlert;
	fBack->Unlock();
	Dismiss(alert);
}


TEST_F(AlertParentTest, TheCloseBoxIsOfferedOnlyWhereEscapeHasAnAnswer)
{
	struct Case {
		const char* title;
		const char* second;
		bool escape;
		bool closable;
	} cases[] = {
		{"One button", nullptr, false, true},
		{"Two buttons", "No", false, false},
		{"Two with escape", "No", true, true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.title);
		auto* alert = new BAlert(c.title, "Sure?", "Yes", c.second);
		if (c.escape)
			alert->SetShortcut(0, B_ESCAPE);
		ASSERT_EQ(alert->Go(new BInvoker()), B_OK);
		kserver::WindowId id = ShownAlert(c.title);
		ASSERT_NE(id, 0);
		EXPECT_EQ((StateOf(id).traits & kserver::kNotClosable) == 0, c.closable);
		Dismiss(alert);
	}
}
