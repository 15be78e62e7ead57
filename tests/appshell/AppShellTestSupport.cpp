/*
 * Runs the application in its own thread and gives tests a way to execute code there. OnApp stores
 * a job under a number and sends that number to fProbe, a handler attached to the application's
 * looper, which takes the job out and runs it between two messages. The snapshot methods and Open
 * rest on this, and since messages are handled in order, a finished job also shows that whatever
 * the test sent before it has been handled. fJobsLock guards the job table, the one thing both
 * threads change while the loop runs.
 */
#include "AppShellTestSupport.h"

#include <cstdlib>
#include <fstream>

#include <AppDefs.h>
#include <Application.h>
#include <FilePanel.h>
#include <ListView.h>
#include <StringItem.h>
#include <Window.h>

#include "FileWindow.h"
#include "KestrineApp.h"
#include "WindowsList.h"

namespace appshell_test {

namespace {

constexpr uint32 kRunJob = 'tJOB';

}	// namespace


TempNodes::TempNodes()
{
	std::string pattern = (std::filesystem::temp_directory_path() / "appshell-XXXXXX").string();
	if (mkdtemp(pattern.data()) != nullptr)
		fDirectory = pattern;
}


TempNodes::~TempNodes()
{
	std::error_code ignored;
	// If mkdtemp failed, fDirectory is empty and there is nothing to remove. The error_code
	// overload keeps a failed removal from throwing out of the destructor.
	if (!fDirectory.empty())
		std::filesystem::remove_all(fDirectory, ignored);
}


std::string
TempNodes::Make(const std::string& name)
{
	std::filesystem::path path = fDirectory / name;
	std::ofstream(path).put('\n');
	return path.string();
}


entry_ref
RefFor(const std::string& path)
{
	entry_ref ref;
	get_ref_for_path(path.c_str(), &ref);
	return ref;
}


BMessage
RefsMessage(const std::vector<std::string>& paths, uint32 what)
{
	BMessage message(what);
	for (const std::string& path : paths) {
		entry_ref ref = RefFor(path);
		message.AddRef("refs", &ref);
	}
	return message;
}


kserver::WindowState
StateOf(const BWindow* window)
{
	kserver::WindowState state;
	kserver::DisplayServer::Default().Sync();
	kserver::DisplayServer::Default().GetWindowState(window->ServerWindow(), &state);
	return state;
}


BRect
FrameOf(const BWindow* window)
{
	kserver::UnitRect frame = StateOf(window).frame;
	return BRect(frame.left, frame.top, frame.right, frame.bottom);
}


BRect
CascadeFrame(int32 k)
{
	// Each position moves the frame 20 right and down: k = 3 shifts it by 60, giving (90, 90, 490,
	// 290).
	return BRect(30, 30, 430, 230).OffsetByCopy(20.0f * k, 20.0f * k);
}


AppRunner::AppRunner(std::vector<std::string> launchPaths)
{
	fEnded = fEndedPromise.get_future().share();
	// Must be read before launchPaths is moved into the thread.
	bool panelExpected = launchPaths.empty();
	std::promise<void> started;
	std::future<void> running = started.get_future();
	fThread = std::thread(&AppRunner::_Run, this, std::move(launchPaths), std::move(started));
	running.wait();
	// The panel maps once its thread has drawn it, and a window that maps
	// takes the activation: a test that opens nodes before then races it.
	if (panelExpected) {
		WaitUntil([&] {
			BWindow* panel = PanelWindow();
			return panel != nullptr && StateOf(panel).visible;
		});
	}
}


AppRunner::~AppRunner()
{
	if (!HasEnded())
		fApp.SendMessage(B_QUIT_REQUESTED);
	fThread.join();
}


void
AppRunner::_Run(std::vector<std::string> launchPaths, std::promise<void> started)
{
	std::vector<const char*> argv{"kestrine"};
	// argv points into the strings of launchPaths, which therefore has to stay unchanged until the
	// arguments are reset below.
	for (const std::string& path : launchPaths)
		argv.push_back(path.c_str());
	BApplication::SetArguments(static_cast<int>(argv.size()), argv.data());

	auto* app = new KestrineApp();
	fAppObject = app;
	// The constructing thread holds the application's lock until Run.
	app->AddHandler(&fProbe);
	fApp = BMessenger(app);
	fProbeMessenger = BMessenger(&fProbe);
	// Releases the constructor, so fAppObject and both messengers have to be set by now; the test
	// thread reads them without a lock.
	started.set_value();

	app->Run();

	fWindowsLeft = app->CountWindows();
	// fProbe is a member of the runner, not the application's to keep, so it is detached before
	// the application is deleted.
	if (app->Lock()) {
		app->RemoveHandler(&fProbe);
		app->Unlock();
	}
	delete app;
	BApplication::SetArguments(0, nullptr);
	// Comes last so that whoever sees the end also finds fWindowsLeft filled in and the
	// application deleted.
	fEndedPromise.set_value();
}


void
AppRunner::Probe::MessageReceived(BMessage* message)
{
	int32 id;
	if (message->what != kRunJob || message->FindInt32("job", &id) != B_OK) {
		BHandler::MessageReceived(message);
		return;
	}
	std::function<void()> job;
	{
		std::lock_guard<std::mutex> lock(fRunner->fJobsLock);
		auto found = fRunner->fJobs.find(id);
		if (found == fRunner->fJobs.end())
			return;
		// Taking the job out under the lock marks it as started, which OnApp checks after a
		// timeout. It runs after the lock is released, so a long job does not block the table.
		job = std::move(found->second);
		fRunner->fJobs.erase(found);
	}
	job();
}


bool
AppRunner::OnApp(const std::function<void(KestrineApp&)>& work,
	std::chrono::milliseconds limit)
{
	// Shared with the job, because OnApp may wake and return while set_value is still finishing in
	// the other thread.
	auto done = std::make_shared<std::promise<void>>();
	std::future<void> finished = done->get_future();
	int32 id;
	{
		std::lock_guard<std::mutex> lock(fJobsLock);
		id = fNextJob++;
		// Stored before the message is sent; otherwise the probe could look up the number and find
		// nothing.
		fJobs[id] = [this, work, done] {
			work(*fAppObject);
			done->set_value();
		};
	}
	BMessage message(kRunJob);
	message.AddInt32("job", id);
	bool ran = fProbeMessenger.SendMessage(&message) == B_OK
		&& finished.wait_for(limit) == std::future_status::ready;
	if (!ran) {
		// The job must not run once this call has returned.
		std::lock_guard<std::mutex> lock(fJobsLock);
		// Jobs often write to locals of the caller by reference, so none may run later. If erase
		// returns 1 the job had not started and is now withdrawn, giving false; if it returns 0
		// the probe already has it, so the wait is finished without a limit and the result is
		// true.
		if (fJobs.erase(id) == 0) {
			// Taken by the application thread just now: let it finish.
			finished.wait();
			return true;
		}
	}
	return ran;
}


status_t
AppRunner::Send(const BMessage& message)
{
	BMessage copy(message);
	return fApp.SendMessage(&copy);
}


status_t
AppRunner::Send(uint32 what)
{
	return fApp.SendMessage(what);
}


bool
AppRunner::WaitForEnd(std::chrono::milliseconds limit)
{
	return fEnded.wait_for(limit) == std::future_status::ready;
}


std::vector<FileWindow*>
AppRunner::OpenWindows()
{
	std::vector<FileWindow*> windows;
	// If the job does not run, the list stays empty, which looks the same as having no windows.
	OnApp([&](KestrineApp& app) { windows = app.openWindows; });
	return windows;
}


bool
AppRunner::PanelShowing()
{
	bool showing = false;
	OnApp([&](KestrineApp& app) { showing = app.openPanel && app.openPanel->IsShowing(); });
	return showing;
}


BWindow*
AppRunner::PanelWindow()
{
	BWindow* window = nullptr;
	OnApp([&](KestrineApp& app) {
		if (app.openPanel)
			window = app.openPanel->Window();
	});
	return window;
}


std::string
AppRunner::ListTitle()
{
	std::string title;
	OnApp([&](KestrineApp& app) {
		// The list window is a looper with a lock of its own, so being in the application thread
		// is not enough to read it.
		if (app.listWindow->Lock()) {
			title = app.listWindow->Title();
			app.listWindow->Unlock();
		}
	});
	return title;
}


std::vector<std::string>
AppRunner::ListRows()
{
	std::vector<std::string> rows;
	OnApp([&](KestrineApp& app) {
		if (!app.listWindow->Lock())
			return;
		auto* list = dynamic_cast<BListView*>(app.listWindow->FindView("WindowsList"));
		for (int32 i = 0; list != nullptr && i < list->CountItems(); i++) {
			auto* row = dynamic_cast<BStringItem*>(list->ItemAt(i));
			// A placeholder keeps the row count and positions right when an item is not text.
			rows.push_back(row != nullptr ? row->Text() : "<not a text row>");
		}
		app.listWindow->Unlock();
	});
	return rows;
}


std::vector<FileWindow*>
AppRunner::Open(const std::vector<std::string>& paths)
{
	// The job sent by OpenWindows queues behind this message, so it sees the result. It returns
	// every registered window, including those opened earlier.
	Send(RefsMessage(paths));
	return OpenWindows();
}

}	// namespace appshell_test
