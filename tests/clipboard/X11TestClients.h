#pragma once

#include <sys/types.h>

// X clients for the clipboard tests on a virtual X server, each on a
// connection of its own:
// - X11ClipboardLoop runs the program's X11Clipboard on a thread of its
//   own, as the display server's thread does, and runs tasks there (the
//   executor of a ClipboardService);
// - TestRequestor asks the CLIPBOARD owner for targets (INCR included,
//   MULTIPLE), as another program pasting does;
// - HungOwner takes CLIPBOARD and then never answers;
// - EchoOwner answers every target with the same bytes, or vanishes in the
//   middle of a transfer;
// - TinyClipboardManager owns CLIPBOARD_MANAGER and, asked to save,
//   fetches TARGETS and then every target through MULTIPLE, answers, takes
//   CLIPBOARD over and serves what it saved.

#include <X11/Xlib.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <ClipboardService.h>
#include <x11/X11Clipboard.h>

#include "X11TestOwner.h"

namespace clipboard_test {

// Ignores X errors (a requestor window that went away is routine), as the
// display server does.
using kestrine_test::IgnoreXErrors;

class X11ClipboardLoop {
public:
	X11ClipboardLoop() = default;
	~X11ClipboardLoop() { Stop(); }

	// selection: the one it serves ("CLIPBOARD" or "PRIMARY").
	status_t Start(const std::string& display, const char* selection = "CLIPBOARD");
	void Stop();

	// Runs task on the loop's thread; false once stopped.
	bool Post(std::function<void()> task);
	// Runs task there and waits for it.
	void Call(std::function<void()> task);
	// A barrier: an X round trip on the loop's connection, then every event
	// the X server sent before it and every task that handling them posted
	// has been handled.
	void Sync();
	kserver::ClipboardService::Executor Executor()
	{
		return [this](std::function<void()> task) { return Post(std::move(task)); };
	}
	kserver::X11Clipboard* Clipboard() { return fClipboard.get(); }

private:
	void _Run();

	Display* fDisplay = nullptr;
	std::unique_ptr<kserver::X11Clipboard> fClipboard;
	std::mutex fLock;
	std::vector<std::function<void()>> fTasks;
	bool fQuit = false;
	int fWake = -1;
	std::thread fThread;
};

class TestRequestor {
public:
	TestRequestor() = default;
	~TestRequestor();

	status_t Open(const std::string& display);
	Display* XDisplay() const { return fDisplay; }
	Window XWindow() const { return fWindow; }
	Atom Intern(const char* name);
	std::string Name(Atom atom);

	struct Result {
		bool answered = false;	// a SelectionNotify came in time
		bool refused = false;	// it named no property
		std::string type;
		int format = 0;
		std::vector<uint8_t> bytes;	// format 8
		std::vector<long> items;		// format 32
	};
	Result Convert(const char* target, int timeoutMs = 5000, const char* selection = "CLIPBOARD");
	// Converts MULTIPLE with one (target, property) pair per target; each
	// pair's result, refused when the owner set its property to None.
	std::vector<Result> ConvertMultiple(const std::vector<std::string>& targets,
		int timeoutMs = 5000);
	// Starts an INCR transfer of target and returns once the owner has
	// announced it, without taking any chunk.
	bool StartIncrAndStall(const char* target, int timeoutMs = 5000);
	// Destroys the window, as a requestor that quits mid-transfer.
	void Vanish();

private:
	bool _WaitNotify(Atom selection, Atom target, int timeoutMs, XSelectionEvent* notify);
	bool _ReadProperty(Atom property, Result* result, int timeoutMs);

	Display* fDisplay = nullptr;
	Window fWindow = None;
};

class HungOwner : public kestrine_test::X11TestOwner {
public:
	~HungOwner() override { Stop(); }
	// Takes CLIPBOARD and never reads an event again.
	status_t Start(const std::string& display) { return Open(display); }

private:
	void HandleEvent(const XEvent&) override {}
};

// Takes CLIPBOARD and answers every target, TARGETS too, with the same
// bytes under one type, as some owners do; or, with vanishMidTransfer,
// announces an INCR transfer and then quits without sending a chunk.
class EchoOwner : public kestrine_test::X11TestOwner {
public:
	~EchoOwner() override { Stop(); }

	status_t Start(const std::string& display, const std::string& type,
		const std::string& bytes, bool vanishMidTransfer = false);

private:
	void HandleEvent(const XEvent& event) override;

	std::string fType;
	std::string fBytes;
	bool fVanish = false;
};

class TinyClipboardManager {
public:
	~TinyClipboardManager() { Stop(); }

	status_t Start(const std::string& display);
	void Stop();

	// Waits until it has saved and taken CLIPBOARD over.
	bool WaitSaved(int timeoutMs = 10000);
	// The targets it fetched through MULTIPLE, and whether MULTIPLE worked.
	std::vector<std::string> SavedTargets();
	bool UsedMultiple();

private:
	void _Run();
	void _Save(const XSelectionRequestEvent& request);
	void _Serve(const XSelectionRequestEvent& request);

	Display* fDisplay = nullptr;
	Window fWindow = None;
	TestRequestor fFetcher;
	std::thread fThread;
	std::atomic<bool> fQuit{false};
	std::mutex fLock;
	std::condition_variable fChanged;
	bool fSaved = false;
	bool fUsedMultiple = false;
	std::map<std::string, std::pair<std::string, std::vector<uint8_t>>> fStore;
};

// The pid that the current CLIPBOARD owner's window names (_NET_WM_PID),
// or -1 when nobody owns it or its window does not say.
pid_t ClipboardOwnerPid(const std::string& display);

}	// namespace clipboard_test
