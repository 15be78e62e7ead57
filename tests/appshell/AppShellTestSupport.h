#pragma once

// Running the real application object headless: a KestrineApp in a thread
// of its own (as main runs it), code run in that thread between messages
// to read its state safely, temporary nodes to open, and waiting for what
// other threads bring about.

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <DisplayServer.h>
#include <EntryRef.h>
#include <Handler.h>
#include <Message.h>
#include <Messenger.h>
#include <Rect.h>

#include "Wait.h"

class BWindow;
class FileWindow;
class KestrineApp;

namespace appshell_test {

using namespace std::chrono_literals;

using kestrine_test::WaitUntil;

// A directory of plain files, removed with everything in it at the end.
class TempNodes {
public:
	TempNodes();
	~TempNodes();
	TempNodes(const TempNodes&) = delete;
	TempNodes& operator=(const TempNodes&) = delete;

	// Creates the file name (empty) and returns its path.
	std::string Make(const std::string& name);
	const std::filesystem::path& Directory() const { return fDirectory; }

private:
	std::filesystem::path fDirectory;
};

entry_ref RefFor(const std::string& path);
// B_REFS_RECEIVED (or what) with one "refs" value per path.
BMessage RefsMessage(const std::vector<std::string>& paths, uint32 what = 'RREF');

// What the display server knows of a window.
kserver::WindowState StateOf(const BWindow* window);
BRect FrameOf(const BWindow* window);
// The cascade frame of position k, as the application places windows.
BRect CascadeFrame(int32 k);

// A KestrineApp run as main runs it, in a thread of its own.
class AppRunner {
public:
	// launchPaths are the paths given on the command line.
	explicit AppRunner(std::vector<std::string> launchPaths = {});
	// Ends the application if it still runs.
	~AppRunner();
	AppRunner(const AppRunner&) = delete;
	AppRunner& operator=(const AppRunner&) = delete;

	// Runs work in the application thread between two messages; false when
	// the application has ended or did not get to it in time.
	bool OnApp(const std::function<void(KestrineApp&)>& work,
		std::chrono::milliseconds limit = 10s);
	// Everything sent to the application so far is handled (false when it
	// has ended).
	bool Drain() { return OnApp([](KestrineApp&) {}); }
	status_t Send(const BMessage& message);
	status_t Send(uint32 what);

	bool WaitForEnd(std::chrono::milliseconds limit = 10s);
	bool HasEnded() { return WaitForEnd(0ms); }
	// Windows still registered when Run returned.
	int32 WindowsLeftAtEnd() const { return fWindowsLeft; }

	// Snapshots taken in the application thread.
	std::vector<FileWindow*> OpenWindows();
	bool PanelShowing();
	BWindow* PanelWindow();
	// Title and row texts of the windows list.
	std::string ListTitle();
	std::vector<std::string> ListRows();

	// Opens paths through one references message and waits until it is
	// handled; the windows then registered.
	std::vector<FileWindow*> Open(const std::vector<std::string>& paths);

private:
	class Probe : public BHandler {
	public:
		explicit Probe(AppRunner* runner) : BHandler("app shell probe"), fRunner(runner) {}
		void MessageReceived(BMessage* message) override;

	private:
		AppRunner* fRunner;
	};

	void _Run(std::vector<std::string> launchPaths, std::promise<void> started);

	Probe fProbe{this};
	BMessenger fApp;
	BMessenger fProbeMessenger;
	KestrineApp* fAppObject = nullptr;
	std::thread fThread;
	std::shared_future<void> fEnded;
	std::promise<void> fEndedPromise;
	int32 fWindowsLeft = -1;

	std::mutex fJobsLock;
	int32 fNextJob = 0;
	std::map<int32, std::function<void()>> fJobs;
};

}	// namespace appshell_test
