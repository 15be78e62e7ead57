#pragma once

// The application object: a looper whose loop runs in the thread that calls
// Run(), normally the main thread.
//
// Contract:
// - One at a time: the constructor sets be_app and be_app_messenger, the
//   destructor clears them. Construct, run and delete it in one thread.
// - Run() delivers, in this order: the launch messages (B_ARGV_RECEIVED,
//   then one B_REFS_RECEIVED with every path argument in "refs"), then
//   B_READY_TO_RUN (ReadyToRun), then whatever was posted before Run, first
//   in first out, then everything later. IsLaunching() is true until
//   ReadyToRun has returned. Run returns once the loop has quit.
// - Quit() never deletes the application: from its own thread the loop
//   ends after the current message; from another thread (holding the
//   lock) the loop is told to end and Quit returns at once; before Run,
//   it makes Run return without delivering anything.
// - Window registry (CountWindows, WindowAt, AddWindow, RemoveWindow) is
//   process-wide and safe from any thread. A pointer WindowAt hands out is
//   only good while that window has not quit.
//
// Command line: main calls BApplication::SetArguments(argc, argv) before
// constructing the application. Every argument after argv[0] is a path;
// the constructor turns each into an entry_ref. A path whose directory does
// not exist is reported on stderr in one line and skipped.
//
// Single launch: main calls SetAppFlags(B_SINGLE_LAUNCH) (Roster.h) before
// constructing the application. The constructor then looks for an
// instance of the same signature on the same display (DISPLAY, or
// "headless" without one):
// - there is one: it is sent this start's paths, as absolute paths, and
//   once its application thread has taken the request to carry it out
//   (RefsReceived or MessageReceived is called next), InitCheck() answers
//   B_ALREADY_RUNNING; Run() returns at
//   once without delivering anything, and the object is to be deleted
//   unused. An instance that refuses the request or ends before carrying
//   it out (its loop has ended) makes this start try again, until it runs
//   in that instance's place or hands over to the one that did; one that
//   does not answer within LaunchSocket::Timeout() is given up on (the
//   request is withdrawn), and this start runs alone;
// - there is none: this instance listens from now until it is destroyed.
//   A later start with paths arrives as one B_REFS_RECEIVED with "refs"
//   (paths whose directory is gone are left out), one without paths (or
//   with none left) as B_SILENT_RELAUNCH, handed to MessageReceived. Only
//   this user's processes are heard. Once Run's loop has ended, no more
//   requests are taken.
// When the meeting place is unsafe (see LaunchSocket.h) or unusable, the
// application runs as if launched multiple.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <Looper.h>
#include <Messenger.h>
#include <String.h>

class BWindow;

namespace BPrivate {
class LaunchSocket;
class LaunchSocketListener;
}

class BApplication : public BLooper {
public:
	explicit BApplication(const char* signature);
	BApplication(const char* signature, status_t* error);
	~BApplication() override;

	// B_OK, B_BAD_VALUE (a signature that is not "application/..."),
	// B_NOT_ALLOWED (another application object exists), or
	// B_ALREADY_RUNNING (single launch: another instance took this start).
	status_t InitCheck() const { return fInitStatus; }
	const char* Signature() const { return fSignature.String(); }

	// Runs the loop in the calling thread; returns that thread's id, or
	// B_ALREADY_RUNNING at once for a start handed to another instance.
	thread_id Run() override;
	// Asks every registered window (QuitRequested, with the window locked)
	// and quits those that agree; true only when no window is left.
	bool QuitRequested() override;
	// Routes B_ARGV_RECEIVED, B_REFS_RECEIVED, B_READY_TO_RUN,
	// B_ABOUT_REQUESTED and B_QUIT_REQUESTED aimed at the application to
	// their hooks; everything else as BLooper does.
	void DispatchMessage(BMessage* message, BHandler* handler) override;

	// Hooks, called in the application thread; the defaults do nothing.
	virtual void ReadyToRun();
	// argv holds argc strings, argv[0] the program; valid during the call.
	virtual void ArgvReceived(int32 argc, char** argv);
	virtual void RefsReceived(BMessage* message);
	virtual void AboutRequested();

	bool IsLaunching() const { return fLaunching; }
	// True from a B_QUIT_REQUESTED that reaches the application until its
	// QuitRequested refuses (for good once it agrees); any thread. Alerts
	// give up meanwhile: a window waiting in one holds the lock quitting
	// needs.
	bool IsQuitting() const { return fQuitting.load(); }

	int32 CountWindows() const;
	BWindow* WindowAt(int32 index) const;

	// The process's arguments, copied; applies to every application object
	// constructed afterwards. Without a call there are none.
	static void SetArguments(int argc, const char* const* argv);
	// B_SINGLE_LAUNCH or B_MULTIPLE_LAUNCH (the default), for every
	// application object constructed afterwards; what the platform reads
	// from the program's resources.
	static void SetAppFlags(uint32 flags);

	// For BWindow: its constructor calls AddWindow(this, this) and its
	// destructor RemoveWindow(this). The looper is the same object seen as
	// a BLooper, so no cast needs the full BWindow type. Windows keep their
	// registration order.
	static void AddWindow(BWindow* window, BLooper* looper);
	static void RemoveWindow(BWindow* window);

private:
	void _InitData(const char* signature);
	void _BuildLaunchMessages();
	void _StartSingleLaunch();
	std::vector<std::string> _LaunchPaths() const;
	void _DispatchToHooks(BMessage* message);
	void _DispatchArgv(BMessage* message);
	static bool _IsRegistered(BWindow* window);

	BString fSignature;
	status_t fInitStatus = B_OK;
	bool fLaunching = true;
	std::atomic<bool> fQuitting{false};
	// Built by the constructor, queued ahead of everything by Run.
	std::vector<std::unique_ptr<BMessage>> fLaunchMessages;
	// Single launch, while this instance is the one that runs. The
	// listener goes first: it polls the socket's descriptor.
	std::unique_ptr<BPrivate::LaunchSocket> fLaunchSocket;
	std::unique_ptr<BPrivate::LaunchSocketListener> fLaunchListener;
};

// The application object and a messenger to it; null / invalid when there
// is none.
extern BApplication* be_app;
extern BMessenger be_app_messenger;
