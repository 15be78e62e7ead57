// Alerts answered as a user would: find the alert's window on the screen,
// click a button or press a key, and see Go return that button's index;
// Go from a window's thread; the look (centred, icons, text lines).

#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include <Alert.h>
#include <Application.h>
#include <Button.h>
#include <Invoker.h>
#include <Window.h>

#include <gtest/gtest.h>

#include "ControlsTestSupport.h"
#include "HeadlessDisplay.h"
#include "Watchdog.h"

using namespace controls_test;

namespace {

// An alert shown from a thread of its own, as a window or the application
// would show it: constructed and run there.
class ShownAlert {
public:
	ShownAlert(std::string title, std::string text, int buttons, alert_type type,
		std::function<void(BAlert*)> setUp = nullptr)
	{
		std::promise<BAlert*> created;
		std::future<BAlert*> alert = created.get_future();
		fResult = std::async(std::launch::async, [=, &created] {
			const char* labels[3] = {"Left", "Middle", "Right"};
			if (buttons == 2)
				labels[1] = "Right";
			auto* shown = new BAlert(title.c_str(), text.c_str(), labels[0],
				buttons > 1 ? labels[1] : nullptr, buttons > 2 ? labels[2] : nullptr,
				B_WIDTH_AS_USUAL, type);
			if (setUp)
				setUp(shown);
			created.set_value(shown);
			return shown->Go();
		});
		fAlert = alert.get();
		// Its own window: an answered alert of the same title may still be
		// on its way out.
		fWindow = fAlert->ServerWindow();
		// Drawn and on the screen.
		WaitUntil([this] {
			kserver::WindowState state = StateOf(fWindow);
			return state.visible && state.framesPresented > 0;
		});
	}

	kserver::WindowId Window() const { return fWindow; }
	BAlert* Alert() const { return fAlert; }

	// The middle of a button, in the alert's window.
	BPoint ButtonPoint(int32 index)
	{
		fAlert->Lock();
		BButton* button = fAlert->ButtonAt(index);
		BRect frame = fAlert->ConvertFromScreen(button->ConvertToScreen(button->Bounds()));
		fAlert->Unlock();
		return BPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
	}

	bool Answered(std::chrono::milliseconds wait = std::chrono::seconds(5))
	{
		return fResult.wait_for(wait) == std::future_status::ready;
	}

	int32 Result() { return fResult.get(); }

private:
	std::future<int32> fResult;
	BAlert* fAlert = nullptr;
	kserver::WindowId fWindow = 0;
};


class AlertTest : public testing::Test {
protected:
	static void SetUpTestSuite() { kestrine_test::UseHeadlessDisplay(); }

	kestrine_test::Watchdog fWatchdog{std::chrono::seconds(90)};
};


// A window whose command shows an alert and waits for it, as the file
// window's commands do.
class AskingWindow : public LoggingWindow {
public:
	AskingWindow() : LoggingWindow(BRect(50, 50, 249, 149), "Asking") {}

	void MessageReceived(BMessage* message) override
	{
		if (message->what == 'ASK ') {
			// A change made just before asking, as a paste adds a row.
			SetViewColorOfTop(make_color(255, 0, 0));
			auto* alert = new BAlert("Refresh list", "Sure?", "Yes", "No", nullptr,
				B_WIDTH_AS_USUAL, B_WARNING_ALERT);
			answer = alert->Go();
		}
		LoggingWindow::MessageReceived(message);
	}

	void SetViewColorOfTop(rgb_color color)
	{
		if (ChildAt(0) == nullptr)
			AddChild(new BView(Bounds(), "top", B_FOLLOW_ALL_SIDES, B_WILL_DRAW));
		ChildAt(0)->SetViewColor(color);
	}

	std::atomic<int32> answer{-2};
};

}	// namespace


TEST_F(AlertTest, GoReturnsTheClickedOrEnterChosenButton)
{
	struct Case {
		int buttons;
		const char* answer;	// "click N" or a key
		int32 expected;
	} cases[] = {
		{3, "click 0", 0}, {3, "click 1", 1}, {3, "click 2", 2}, {3, "\n", 2},
		{2, "click 0", 0}, {2, "\n", 1},
		{1, "click 0", 0}, {1, "\n", 0},
	};
	for (alert_type type : {B_STOP_ALERT, B_WARNING_ALERT, B_INFO_ALERT}) {
		for (const Case& c : cases) {
			SCOPED_TRACE(testing::Message() << "type " << type << ", " << c.buttons
				<< " buttons, " << c.answer);
			ShownAlert alert("Question", "Which one?", c.buttons, type);
			ASSERT_NE(alert.Window(), 0);
			if (std::string(c.answer).rfind("click ", 0) == 0)
				ClickAt(alert.Window(), alert.ButtonPoint(c.answer[6] - '0'));
			else
				PressKey(alert.Window(), c.answer);
			ASSERT_TRUE(alert.Answered());
			EXPECT_EQ(alert.Result(), c.expected);
			// The alert deleted itself: its window is gone.
			EXPECT_TRUE(WaitUntil([&] { return StateOf(alert.Window()).title.empty(); }));
		}
	}
}


TEST_F(AlertTest, EscapeChoosesOnlyWhatItWasGiven)
{
	{
		ShownAlert alert("Two", "No escape", 2, B_INFO_ALERT);
		PressKey(alert.Window(), "\x1b");
		EXPECT_FALSE(alert.Answered(std::chrono::milliseconds(200)))
			<< "Esc picks no action by itself";
		PressKey(alert.Window(), "r");
		EXPECT_FALSE(alert.Answered(std::chrono::milliseconds(50)));
		ClickAt(alert.Window(), alert.ButtonPoint(1));
		ASSERT_TRUE(alert.Answered());
		EXPECT_EQ(alert.Result(), 1);
	}
	{
		ShownAlert alert("One", "Just OK", 1, B_STOP_ALERT);
		PressKey(alert.Window(), "\x1b");
		ASSERT_TRUE(alert.Answered());
		EXPECT_EQ(alert.Result(), 0);
	}
	{
		ShownAlert alert("Keys", "With shortcuts", 3, B_INFO_ALERT, [](BAlert* shown) {
			shown->SetShortcut(0, B_ESCAPE);
			shown->SetShortcut(1, 'M');
		});
		PressKey(alert.Window(), "m");
		ASSERT_TRUE(alert.Answered());
		EXPECT_EQ(alert.Result(), 1);
	}
	{
		ShownAlert alert("Keys", "With shortcuts", 3, B_INFO_ALERT,
			[](BAlert* shown) { shown->SetShortcut(0, B_ESCAPE); });
		PressKey(alert.Window(), "\x1b");
		ASSERT_TRUE(alert.Answered());
		EXPECT_EQ(alert.Result(), 0);
	}
}


TEST_F(AlertTest, GoFromAWindowsThreadHoldsThatWindowUntilAnswered)
{
	auto* window = new AskingWindow;
	window->Show();
	window->PostMessage('ASK ');
	window->PostMessage('NEXT');
	kserver::WindowId alert = WaitForDialog("Refresh list");
	ASSERT_NE(alert, 0);
	// The window waits in Go, as on the platform; it has not gone on, but
	// what it changed before asking shows.
	EXPECT_FALSE(window->log.WaitFor('NEXT', 1, std::chrono::milliseconds(100)));
	EXPECT_EQ(window->answer.load(), -2);
	EXPECT_TRUE(WaitUntil([window] {
		kserver::FrameBuffer pixels;
		kserver::DisplayServer::Default().ReadPixels(window->ServerWindow(), &pixels);
		return kestrine_test::PixelAt(pixels, 10, 10) == make_color(255, 0, 0);
	}));

	PressKey(alert, "\n");
	ASSERT_TRUE(window->log.WaitFor('NEXT', 1));
	EXPECT_EQ(window->answer.load(), 1);
	kestrine_test::Sync(window);
	window->Lock();
	window->Quit();
}


TEST_F(AlertTest, GoWithAnInvokerReturnsAtOnceAndSendsTheChoice)
{
	auto* target = new LoggingLooper;
	target->Run();
	std::async(std::launch::async, [target] {
		auto* alert = new BAlert("Later", "Answer when you like", "One", "Two");
		EXPECT_EQ(alert->Go(new BInvoker(new BMessage('ANSW'), target)), B_OK);
	}).get();
	kserver::WindowId window = WaitForDialog("Later");
	ASSERT_NE(window, 0);
	PressKey(window, "\n");
	ASSERT_TRUE(target->log.WaitFor('ANSW', 1));
	EXPECT_EQ(target->log.Of('ANSW')[0].GetInt32("which", -1), 1);
	target->Lock();
	target->Quit();
}


// The close box answers as Esc does: the escape button, or the only one.
TEST_F(AlertTest, TheCloseBoxAnswersAsEscDoes)
{
	kserver::DisplayEvent close;
	close.type = kserver::EventType::CloseRequested;
	struct Case {
		int buttons;
		int32 escape;	// -1: none given
		int32 expected;
	} cases[] = {{2, 1, 1}, {3, 0, 0}, {3, 1, 1}, {1, -1, 0}};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << c.buttons << " buttons, escape " << c.escape);
		ShownAlert alert("Question", "Close me", c.buttons, B_INFO_ALERT,
			[&c](BAlert* shown) {
				if (c.escape >= 0)
					shown->SetShortcut(c.escape, B_ESCAPE);
			});
		Inject(alert.Window(), close);
		ASSERT_TRUE(alert.Answered());
		EXPECT_EQ(alert.Result(), c.expected);
	}
}


// A window that asks one question after another in one command, as a
// paste over 3,500 attributes does.
class QuestioningWindow : public LoggingWindow {
public:
	static constexpr int kQuestions = 3500;

	// What the window asked and was answered; the test's, as the window
	// is gone once the application has quit it.
	struct Tally {
		std::atomic<int> asked{0};
		std::vector<int32> answers;	// read once the window has quit
	};

	explicit QuestioningWindow(Tally* tally)
		: LoggingWindow(BRect(50, 50, 249, 149), "Questions"), fTally(tally) {}

	void MessageReceived(BMessage* message) override
	{
		if (message->what == 'ASK ') {
			for (int i = 0; i < kQuestions; i++) {
				auto* alert = new BAlert("Again", "Replace it?", "Continue", "Skip");
				alert->SetShortcut(1, B_ESCAPE);
				fTally->answers.push_back(alert->Go());
				fTally->asked++;
			}
		}
		LoggingWindow::MessageReceived(message);
	}

private:
	Tally* fTally;
};


// An application that, as a real one does, locks each window to quit it.
class QuittingApp : public BApplication {
public:
	explicit QuittingApp(BWindow* window)
		: BApplication("application/x-vnd.Morvane-KestrineAlertTest"), fWindow(window) {}

	bool QuitRequested() override
	{
		if (fWindow->Lock())
			fWindow->Quit();
		return true;
	}

private:
	BWindow* fWindow;
};


// Quitting (Ctrl+Q in the question itself) ends the questions: the window
// that waits in one holds the lock the application needs to quit it, so
// the question gives up and returns -1, and every later one at once,
// without being shown.
TEST_F(AlertTest, QuittingTheApplicationEndsTheQuestionsItsWindowsWaitIn)
{
	QuestioningWindow::Tally tally;
	auto* window = new QuestioningWindow(&tally);
	window->Show();
	std::promise<void> started;
	std::thread running([window, &started] {
		// The application runs in the thread that makes it.
		QuittingApp app(window);
		started.set_value();
		app.Run();
	});
	started.get_future().wait();
	window->PostMessage('ASK ');

	kserver::WindowId first = WaitForDialog("Again");
	ASSERT_NE(first, 0);
	PressKey(first, "\x1b");
	ASSERT_TRUE(WaitUntil([&] { return tally.asked.load() == 1; }));
	kserver::WindowId second = 0;
	ASSERT_TRUE(WaitUntil([&] {
		second = WaitForDialog("Again");
		return second != 0 && second != first;
	}));
	EXPECT_EQ(tally.asked.load(), 1) << "Esc answered one question, the next waits";

	PressKey(second, "q", B_COMMAND_KEY);
	running.join();
	// The window is gone: the application quit it once it could lock it.
	EXPECT_EQ(tally.asked.load(), QuestioningWindow::kQuestions);
	ASSERT_EQ(tally.answers.size(), size_t(QuestioningWindow::kQuestions));
	EXPECT_EQ(tally.answers[0], 1) << "Esc: Skip";
	EXPECT_EQ(std::count(tally.answers.begin(), tally.answers.end(), -1),
		QuestioningWindow::kQuestions - 1);
	EXPECT_TRUE(WaitUntil([] {
		kserver::DisplayServer& server = kserver::DisplayServer::Default();
		for (kserver::WindowId id : server.Windows()) {
			kserver::WindowState state;
			server.GetWindowState(id, &state);
			if (state.visible && state.title == "Again")
				return false;
		}
		return true;
	})) << "no question is left on the screen";
}


TEST_F(AlertTest, AlertClosedWithoutAnAnswerReturnsMinusOne)
{
	ShownAlert alert("Closing", "The program quits", 2, B_INFO_ALERT);
	// Where Esc answers nothing, the close box does nothing either.
	kserver::DisplayEvent close;
	close.type = kserver::EventType::CloseRequested;
	Inject(alert.Window(), close);
	EXPECT_FALSE(alert.Answered(std::chrono::milliseconds(100)));
	// The application quits every window as it ends.
	alert.Alert()->Lock();
	alert.Alert()->Quit();
	ASSERT_TRUE(alert.Answered());
	EXPECT_EQ(alert.Result(), -1);
}


TEST_F(AlertTest, TheAlertIsCentredWithItsIconTextAndDefaultButton)
{
	kserver::UnitRect screen = kserver::DisplayServer::Default().ScreenFrame();
	struct Look {
		alert_type type;
		rgb_color icon;
	};
	Look looks[] = {
		{B_STOP_ALERT, make_color(200, 24, 24)},
		{B_WARNING_ALERT, make_color(250, 200, 20)},
		{B_INFO_ALERT, make_color(40, 90, 200)},
		{B_EMPTY_ALERT, ui_color(B_PANEL_BACKGROUND_COLOR)},
	};
	float oneLineHeight = 0;
	for (const Look& look : looks) {
		SCOPED_TRACE(testing::Message() << "type " << look.type);
		ShownAlert alert("Look", "One line", 2, look.type);
		kserver::WindowState state = StateOf(alert.Window());
		float width = state.frame.right - state.frame.left + 1;
		float height = state.frame.bottom - state.frame.top + 1;
		EXPECT_NEAR(state.frame.left + width / 2, (screen.right + 1) / 2, 1);
		EXPECT_NEAR(state.frame.top + height / 2, (screen.bottom + 1) / 2, 1);
		oneLineHeight = height;

		kserver::FrameBuffer pixels;
		kserver::DisplayServer::Default().ReadPixels(alert.Window(), &pixels);
		// Inside each icon, clear of the marks drawn on it.
		EXPECT_EQ(kestrine_test::PixelAt(pixels, 26, 31), look.icon);

		alert.Alert()->Lock();
		EXPECT_TRUE(alert.Alert()->ButtonAt(1)->IsDefault());
		EXPECT_FALSE(alert.Alert()->ButtonAt(0)->IsDefault());
		BRect right = alert.Alert()->ButtonAt(1)->Frame();
		BRect left = alert.Alert()->ButtonAt(0)->Frame();
		alert.Alert()->Unlock();
		EXPECT_EQ(right.right, width - 13) << "the buttons stand at the right";
		EXPECT_LT(left.right, right.left);
		ClickAt(alert.Window(), alert.ButtonPoint(0));
		ASSERT_TRUE(alert.Answered());
	}

	// Line feeds make lines, and a long paragraph wraps to a bounded width.
	std::string paragraph;
	for (int i = 0; i < 40; i++)
		paragraph += "words that wrap ";
	ShownAlert alert("Long", "Warning!\n\n/a/path\n\n" + paragraph, 1, B_WARNING_ALERT);
	kserver::WindowState state = StateOf(alert.Window());
	EXPECT_GT(state.frame.bottom - state.frame.top + 1, oneLineHeight + 8 * 14);
	EXPECT_LT(state.frame.right - state.frame.left, 500);
	PressKey(alert.Window(), "\n");
	ASSERT_TRUE(alert.Answered());
	EXPECT_EQ(alert.Result(), 0);
}
