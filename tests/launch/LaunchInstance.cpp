// A single-launch application for the launch tests, started as a second
// (or racing) process. It prints one line on how its start went,
// "init running" or "init already-running" (or "init <status>"); when it
// runs, one line per launch message ("refs <path>..." or "relaunch"), and
// it quits after KESTRINE_TEST_QUIT_AFTER of them (0 or unset: at once).
// KESTRINE_TEST_CWD, when set, is the directory to start in, for relative
// paths. With KESTRINE_TEST_WINDOW set, a launch message that carries a
// startup identifier also prints "startup <id>" and shows a window, as
// the program does for a forwarded start.

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include <AppDefs.h>
#include <DisplayServer.h>
#include <Application.h>
#include <Message.h>
#include <Path.h>
#include <LaunchSocketRequest.h>
#include <Roster.h>
#include <Window.h>

#include "Watchdog.h"

namespace {

const char* kSignature = "application/x-vnd.kestrine-launch-test";

class InstanceApp : public BApplication {
public:
	explicit InstanceApp(int quitAfter) : BApplication(kSignature), fQuitAfter(quitAfter) {}

	void ReadyToRun() override
	{
		if (fQuitAfter <= 0)
			PostMessage(B_QUIT_REQUESTED);
	}

	void RefsReceived(BMessage* message) override
	{
		if (IsLaunching())
			return;
		std::string line = "refs";
		entry_ref ref;
		for (int32 i = 0; message->FindRef("refs", i, &ref) == B_OK; i++) {
			BPath path(&ref);
			line += std::string(" ") + (path.Path() != nullptr ? path.Path() : "?");
		}
		_Print(line);
		_ShowForStartup(message);
	}

	void MessageReceived(BMessage* message) override
	{
		if (message->what == B_SILENT_RELAUNCH) {
			_Print("relaunch");
			_ShowForStartup(message);
		} else
			BApplication::MessageReceived(message);
	}

private:
	void _ShowForStartup(BMessage* message)
	{
		const char* startupId = nullptr;
		if (getenv("KESTRINE_TEST_WINDOW") == nullptr || message->FindString(
				BPrivate::LaunchSocketRequest::kStartupIdField, &startupId) != B_OK)
			return;
		_Print(std::string("startup ") + startupId);
		kserver::DisplayServer::Default().HandOverStartup(startupId);
		auto* window = new BWindow(BRect(50, 50, 250, 150), "Forwarded", B_TITLED_WINDOW, 0);
		window->Show();
		window->Activate(true);
	}

	void _Print(const std::string& line)
	{
		printf("%s\n", line.c_str());
		fflush(stdout);
		if (++fReceived == fQuitAfter)
			PostMessage(B_QUIT_REQUESTED);
	}

	int fQuitAfter;
	int fReceived = 0;
};

}	// namespace


int
main(int argc, char** argv)
{
	// Never outlive a test that lost track of us.
	kestrine_test::Watchdog watchdog{std::chrono::seconds(60), "launch instance"};
	if (const char* cwd = getenv("KESTRINE_TEST_CWD")) {
		if (chdir(cwd) != 0) {
			perror(cwd);
			return 2;
		}
	}
	const char* quitAfter = getenv("KESTRINE_TEST_QUIT_AFTER");
	BApplication::SetAppFlags(B_SINGLE_LAUNCH);
	BApplication::SetArguments(argc, argv);
	InstanceApp app(quitAfter != nullptr ? atoi(quitAfter) : 0);
	status_t status = app.InitCheck();
	printf("init %s\n", status == B_OK ? "running"
		: status == B_ALREADY_RUNNING ? "already-running" : strerror_status(status));
	fflush(stdout);
	app.Run();
	return 0;
}
