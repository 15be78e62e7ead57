/*
 * Takes BApplication through launch, its message loop and quitting, and checks the hooks it calls
 * against exact event lists. TestApp writes its hooks to an EventLog that the test declares first,
 * so the log outlives the application. The fixture makes a temporary directory with two files and
 * sets the arguments, which must happen before the application is constructed. Messages are posted
 * before Run, or from a second thread that first waits for a known number of events, so their
 * order is fixed. FakeWindow supplies the windows that are asked when the application quits.
 */
#include <AppDefs.h>
#include <Application.h>
#include <EntryRef.h>
#include <Message.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include <unistd.h>

#include <gtest/gtest.h>

#include "AppTestSupport.h"

namespace fs = std::filesystem;

namespace {

const char* kSignature = "application/x-vnd.kestrine-test";
const uint32 kNumbered = 'NUMB';

// Records every hook it gets, with whether the application was launching.
class TestApp : public BApplication {
public:
	explicit TestApp(EventLog* log) : BApplication(kSignature), fLog(log) {}

	// Logs argc as given, program name included, but lists only the arguments after it.
	// Directories are cut off because the temporary one differs on each run: the program plus two
	// files gives "argv 3 first second".
	void ArgvReceived(int32 argc, char** argv) override
	{
		std::string event = "argv " + std::to_string(argc);
		for (int32 i = 1; i < argc; i++)
			event += std::string(" ") + fs::path(argv[i]).filename().string();
		_Add(event);
	}

	void RefsReceived(BMessage* message) override
	{
		entry_ref ref;
		// FindRef fails at the first index past the last ref, which ends the loop; a message with
		// several refs gives one event for each.
		for (int32 i = 0; message->FindRef("refs", i, &ref) == B_OK; i++) {
			fRefs.push_back(ref);
			_Add(std::string("ref ") + ref.name);
		}
	}

	void ReadyToRun() override { _Add("ready"); }
	void AboutRequested() override { _Add("about"); }

	void MessageReceived(BMessage* message) override
	{
		if (message->what == kNumbered)
			_Add("message " + std::to_string(message->GetInt32("n", -1)));
		else
			BApplication::MessageReceived(message);
	}

	// A pending refusal is used up before the base class is called, so no window is asked in that
	// case. The window count is read after the base call and therefore shows what is left once the
	// agreeing windows have gone.
	bool QuitRequested() override
	{
		if (fRefusals > 0) {
			fRefusals--;
			_Add("quit refused");
			return false;
		}
		bool agreed = BApplication::QuitRequested();
		_Add(std::string("quit ") + (agreed ? "agreed" : "refused by a window")
			+ ", windows " + std::to_string(CountWindows()));
		return agreed;
	}

	int fRefusals = 0;
	std::vector<entry_ref> fRefs;

private:
	// The launching state is read at the moment of the event, so the suffix shows on which side of
	// the end of launching a hook ran.
	void _Add(const std::string& event)
	{
		fLog->Add(event + (IsLaunching() ? " (launching)" : ""));
	}

	EventLog* fLog;
};

BMessage
Numbered(int32 n)
{
	BMessage message(kNumbered);
	message.AddInt32("n", n);
	return message;
}

class ApplicationTest : public testing::Test {
protected:
	void SetUp() override
	{
		// mkdtemp writes the chosen name over the X's, so this has to be a writable array.
		char pattern[] = "/tmp/kestrine-app-test-XXXXXX";
		ASSERT_NE(mkdtemp(pattern), nullptr);
		fDirectory = pattern;
		for (const char* name : {"first", "second"})
			std::ofstream(fDirectory / name) << "x";
	}

	void TearDown() override
	{
		// The arguments are static and would otherwise carry over into the next test's
		// application.
		BApplication::SetArguments(0, nullptr);
		std::error_code ignored;
		// The error_code overload keeps a failed removal from throwing out of the teardown.
		fs::remove_all(fDirectory, ignored);
	}

	void SetArguments(const std::vector<std::string>& arguments)
	{
		std::vector<const char*> argv;
		for (const std::string& argument : arguments)
			argv.push_back(argument.c_str());
		BApplication::SetArguments(static_cast<int>(argv.size()), argv.data());
	}

	std::string Path(const char* name) const { return (fDirectory / name).string(); }

	fs::path fDirectory;
};

}	// namespace


TEST_F(ApplicationTest, LaunchMessagesThenReadyToRunThenWhatWasPostedBefore)
{
	Watchdog watchdog;
	SetArguments({"/usr/bin/kestrine", Path("first"), Path("second")});
	EventLog log;
	TestApp app(&log);
	EXPECT_EQ(app.InitCheck(), B_OK);
	EXPECT_TRUE(app.IsLaunching());
	for (int32 n = 0; n < 3; n++) {
		BMessage message = Numbered(n);
		// Message 1 goes through the messenger and 0 and 2 through PostMessage; the expected order
		// 0, 1, 2 shows that both routes feed one queue.
		ASSERT_EQ(n == 1 ? be_app_messenger.SendMessage(&message) : app.PostMessage(&message),
			B_OK);
	}
	app.PostMessage(B_QUIT_REQUESTED);

	// Run loops in the calling thread, unlike a plain looper's, and returns only after the quit
	// queued last.
	EXPECT_EQ(app.Run(), gettid());
	EXPECT_EQ(log.Events(), (std::vector<std::string>{
		"argv 3 first second (launching)",
		"ref first (launching)",
		"ref second (launching)",
		"ready (launching)",
		"message 0",
		"message 1",
		"message 2",
		"quit agreed, windows 0",
	}));
	EXPECT_FALSE(app.IsLaunching());

	// The log holds only leaf names, so the whole ref is compared here, directory included.
	ASSERT_EQ(app.fRefs.size(), 2u);
	entry_ref expected;
	ASSERT_EQ(get_ref_for_path(Path("second").c_str(), &expected), B_OK);
	EXPECT_EQ(app.fRefs[1], expected);
}


TEST_F(ApplicationTest, PathsWhoseDirectoryIsMissingAreReportedAndSkipped)
{
	Watchdog watchdog;
	std::string missingDirectory = Path("no-such-directory") + "/file";
	SetArguments({"/usr/bin/kestrine", missingDirectory, Path("first"), Path("not-yet")});
	EventLog log;
	// The report on a bad path is written during construction, so the capture surrounds only the
	// constructor.
	testing::internal::CaptureStderr();
	TestApp app(&log);
	std::string errors = testing::internal::GetCapturedStderr();

	EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
	// rfind with position 0 can match only at the start, so this is a prefix test. The single
	// newline counted above shows that "not-yet", whose directory exists, is not reported.
	EXPECT_EQ(errors.rfind("kestrine: " + missingDirectory + ": ", 0), 0u) << errors;

	app.PostMessage(B_QUIT_REQUESTED);
	app.Run();
	// An entry need not exist; only its directory must.
	EXPECT_EQ(log.Events(), (std::vector<std::string>{
		"argv 4 file first not-yet (launching)",
		"ref first (launching)",
		"ref not-yet (launching)",
		"ready (launching)",
		"quit agreed, windows 0",
	}));
}


TEST_F(ApplicationTest, WithoutPathsReadyToRunComesFirst)
{
	Watchdog watchdog;
	// An empty argument list and a bare program name must look alike: no argv event in either
	// case.
	for (int argc : {0, 1}) {
		SCOPED_TRACE(argc);
		SetArguments(argc == 0 ? std::vector<std::string>{}
			: std::vector<std::string>{"kestrine"});
		EventLog log;
		TestApp app(&log);
		app.PostMessage(B_QUIT_REQUESTED);
		app.Run();
		EXPECT_EQ(log.Events(), (std::vector<std::string>{"ready (launching)",
			"quit agreed, windows 0"}));
	}
}


TEST_F(ApplicationTest, QuitRequestedAnsweringNoKeepsItRunning)
{
	Watchdog watchdog;
	EventLog log;
	TestApp app(&log);
	// Only the first quit request is refused, so message 7, queued behind it, proves that the loop
	// went on before the second request ended it.
	app.fRefusals = 1;
	app.PostMessage(B_QUIT_REQUESTED);
	BMessage message = Numbered(7);
	app.PostMessage(&message);
	app.PostMessage(B_QUIT_REQUESTED);
	app.Run();
	EXPECT_EQ(log.Events(), (std::vector<std::string>{"ready (launching)", "quit refused",
		"message 7", "quit agreed, windows 0"}));
}


TEST_F(ApplicationTest, OtherThreadsReachItsHooksAndQuitIt)
{
	Watchdog watchdog;
	EventLog log;
	TestApp app(&log);
	std::thread other([&] {
		// The first event is "ready", so the messages below arrive after launching and carry no
		// suffix.
		ASSERT_TRUE(log.WaitFor(1));
		BMessage refs(B_REFS_RECEIVED);
		entry_ref ref;
		ASSERT_EQ(get_ref_for_path(Path("first").c_str(), &ref), B_OK);
		refs.AddRef("refs", &ref);
		EXPECT_EQ(be_app_messenger.SendMessage(&refs), B_OK);
		EXPECT_EQ(be_app_messenger.SendMessage(B_ABOUT_REQUESTED), B_OK);
		// Three events are ready, ref and about; waiting for them keeps Quit from overtaking the
		// messages.
		ASSERT_TRUE(log.WaitFor(3));
		// Holding the lock means the loop is between messages; Quit from
		// here ends Run without asking QuitRequested.
		ASSERT_TRUE(be_app->Lock());
		be_app->Quit();
		be_app->Unlock();
	});
	app.Run();
	// Joined while app is still in scope, because the thread calls Unlock on it after Quit.
	other.join();
	EXPECT_EQ(log.Events(), (std::vector<std::string>{"ready (launching)", "ref first",
		"about"}));
}


namespace {

// Stands in for the interface kit's window: a looper that registers with
// the application the way the real one does.
class FakeWindow : public BLooper {
public:
	FakeWindow(const char* name, EventLog* log, bool agree)
		:
		BLooper(name),
		fAgree(agree),
		fLog(log)
	{
		// The first argument serves only as the window's identity, the second is the looper behind
		// it; both point to this object.
		BApplication::AddWindow(AsWindow(), this);
	}

	~FakeWindow() override
	{
		// Leaves the registry while the object is still whole, and before the deletion is logged.
		BApplication::RemoveWindow(AsWindow());
		fLog->Add(std::string(Name()) + " deleted in "
			+ (gettid() == Thread() ? "its thread" : "another thread"));
	}

	bool QuitRequested() override
	{
		fLog->Add(std::string(Name()) + (fAgree ? " agrees" : " refuses")
			+ (IsLocked() ? ", locked" : ", not locked"));
		return fAgree;
	}

	// The registry stores the window pointer as given; tests only compare it.
	BWindow* AsWindow() { return reinterpret_cast<BWindow*>(this); }

	// Atomic because the test changes it from another thread without holding this looper's lock.
	std::atomic<bool> fAgree;

private:
	EventLog* fLog;
};

}	// namespace


TEST_F(ApplicationTest, QuitRequestedAsksEveryWindowAndQuitsThoseThatAgree)
{
	Watchdog watchdog;
	EventLog log;
	TestApp app(&log);
	auto agreeing = new FakeWindow("agreeing", &log, true);
	auto refusing = new FakeWindow("refusing", &log, false);
	agreeing->Run();
	refusing->Run();
	EXPECT_EQ(app.CountWindows(), 2);
	EXPECT_EQ(app.WindowAt(0), agreeing->AsWindow());
	EXPECT_EQ(app.WindowAt(1), refusing->AsWindow());
	EXPECT_EQ(app.WindowAt(2), nullptr);
	EXPECT_EQ(app.WindowAt(-1), nullptr);

	app.PostMessage(B_QUIT_REQUESTED);
	BMessage message = Numbered(1);
	app.PostMessage(&message);
	std::thread changeOfMind([&] {
		// The sixth event is "message 1", after the refused quit, so the window changes its mind
		// only once the application has shown that it keeps running.
		ASSERT_TRUE(log.WaitFor(6));
		refusing->fAgree = true;
		be_app_messenger.SendMessage(B_QUIT_REQUESTED);
	});
	app.Run();
	changeOfMind.join();

	EXPECT_EQ(log.Events(), (std::vector<std::string>{
		"ready (launching)",
		"agreeing agrees, locked",
		"agreeing deleted in its thread",
		"refusing refuses, locked",
		"quit refused by a window, windows 1",
		"message 1",
		"refusing agrees, locked",
		"refusing deleted in its thread",
		"quit agreed, windows 0",
	}));
	EXPECT_EQ(app.CountWindows(), 0);
}


TEST_F(ApplicationTest, InitCheckAndTheGlobals)
{
	const struct {
		const char* signature;
		status_t status;
	} cases[] = {
		{"application/x-vnd.kestrine-test", B_OK},
		{"Application/X-Vnd.Mixed-Case", B_OK},
		{"application/", B_BAD_VALUE},
		{"text/plain", B_BAD_VALUE},
		{"", B_BAD_VALUE},
		{nullptr, B_BAD_VALUE},
	};
	for (const auto& test : cases) {
		SCOPED_TRACE(test.signature != nullptr ? test.signature : "(null)");
		// Starts at a value no case expects, so a constructor that leaves it unset fails the test.
		status_t status = B_ERROR;
		{
			BApplication app(test.signature, &status);
			EXPECT_EQ(status, test.status);
			// Holds for the rejected signatures too: a bad signature sets the status but still
			// leaves this object as be_app.
			EXPECT_EQ(be_app, &app);
			EXPECT_TRUE(be_app_messenger.IsValid());
			BMessenger toApp(&app);
			EXPECT_EQ(be_app_messenger, toApp);

			// A second application is turned away and must not take over the globals. It is
			// destroyed before app, and only after both are gone is be_app expected to be null.
			BApplication second(kSignature);
			EXPECT_EQ(second.InitCheck(), B_NOT_ALLOWED);
			EXPECT_EQ(be_app, &app);
		}
		EXPECT_EQ(be_app, nullptr);
		EXPECT_FALSE(be_app_messenger.IsValid());
	}
}
