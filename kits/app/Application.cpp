#include <Application.h>

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include <unistd.h>

#include <AppDefs.h>
#include <EntryRef.h>
#include <LaunchSocket.h>
#include <LaunchSocketListener.h>
#include <LaunchSocketRequest.h>
#include <Message.h>
#include <Path.h>
#include <Roster.h>

BApplication* be_app = nullptr;
BMessenger be_app_messenger;

namespace {

struct WindowEntry {
	BWindow* window;
	BLooper* looper;
	BMessenger messenger;
};

// Process-wide and never destroyed: window threads may still unregister
// while static destructors run.
struct ProcessState {
	std::mutex mutex;
	std::vector<WindowEntry> windows;
	std::vector<std::string> arguments;
	uint32 appFlags = B_MULTIPLE_LAUNCH;
};

// Names the launch request a message carries out, for its answer.
const char kLaunchRequestField[] = "_launch_request";


ProcessState&
State()
{
	static ProcessState* state = new ProcessState;
	return *state;
}

}	// namespace


BApplication::BApplication(const char* signature)
	:
	BLooper("application")
{
	_InitData(signature);
}


BApplication::BApplication(const char* signature, status_t* error)
	:
	BLooper("application")
{
	_InitData(signature);
	if (error != nullptr)
		*error = fInitStatus;
}


BApplication::~BApplication()
{
	fLaunchListener.reset();
	fLaunchSocket.reset();
	if (be_app == this) {
		be_app = nullptr;
		be_app_messenger = BMessenger();
	}
}


void
BApplication::_InitData(const char* signature)
{
	fLoopThread = LoopThread::Caller;
	fSignature.SetTo(signature != nullptr ? signature : "");
	static const char kPrefix[] = "application/";
	if (signature == nullptr || strncasecmp(signature, kPrefix, sizeof(kPrefix) - 1) != 0
		|| signature[sizeof(kPrefix) - 1] == '\0')
		fInitStatus = B_BAD_VALUE;
	if (be_app != nullptr) {
		fInitStatus = B_NOT_ALLOWED;
		return;
	}
	be_app = this;
	be_app_messenger = BMessenger(this);

	_BuildLaunchMessages();
	// Before anything else is set up: a start handed to another instance
	// needs nothing more (no display connection either).
	_StartSingleLaunch();
	if (fInitStatus == B_ALREADY_RUNNING)
		return;
	// What only a running instance needs (the display connection, before
	// any window can be created) goes here.
}


void
BApplication::SetAppFlags(uint32 flags)
{
	ProcessState& state = State();
	std::lock_guard<std::mutex> guard(state.mutex);
	state.appFlags = flags;
}


void
BApplication::_StartSingleLaunch()
{
	uint32 flags;
	{
		ProcessState& state = State();
		std::lock_guard<std::mutex> guard(state.mutex);
		flags = state.appFlags;
	}
	if (fInitStatus != B_OK || (flags & B_LAUNCH_MASK) != B_SINGLE_LAUNCH)
		return;

	const char* display = getenv("DISPLAY");
	std::vector<uint8> request;
	// Until the request is taken or the deadline passes: an instance that
	// is quitting refuses it or hangs up, and then either it is gone and
	// this start runs in its place, or another start has taken its place
	// and is asked in turn.
	bigtime_t deadline = system_time() + BPrivate::LaunchSocket::Timeout();
	for (;;) {
		auto socket = std::make_unique<BPrivate::LaunchSocket>();
		status_t status = socket->Claim(fSignature.String(), display);
		if (status == B_ALREADY_RUNNING) {
			if (request.empty() && BPrivate::LaunchSocketRequest::Flatten(_LaunchPaths(),
					&request, true, BPrivate::LaunchSocketRequest::StartupIdOfEnvironment())
					!= B_OK)
				return;
			status = socket->Forward(request.data(), request.size(), deadline);
			if (status == B_OK) {
				fInitStatus = B_ALREADY_RUNNING;
				fLaunchMessages.clear();
				return;
			}
			// Not taken in time (withdrawn by hanging up), or no instance
			// that will take it: open the paths here, alone.
			if (status != B_CANCELED || system_time() >= deadline)
				return;
			// Give a quitting instance a moment to let go of the socket.
			usleep(2000);
			continue;
		}
		if (status != B_OK)
			return;

		BMessenger application(this);
		auto listener = std::make_unique<BPrivate::LaunchSocketListener>(
			socket->ListeningFd(), [application](std::vector<uint8>&& bytes, uint64 id) {
				using Outcome = BPrivate::LaunchSocketListener::Outcome;
				bool awaitsAnswer = false;
				std::unique_ptr<BMessage> message = BPrivate::LaunchSocketRequest::MessageFor(
					bytes.data(), bytes.size(), &awaitsAnswer);
				if (!message)
					return Outcome::kRefused;
				if (awaitsAnswer)
					message->AddInt64(kLaunchRequestField, static_cast<int64>(id));
				if (application.SendMessage(message.get()) != B_OK)
					return Outcome::kRefused;
				return awaitsAnswer ? Outcome::kPending : Outcome::kHandled;
			}, BPrivate::LaunchSocketLimits{.timeout = BPrivate::LaunchSocket::Timeout()});
		if (listener->Start() != B_OK)
			return;
		fLaunchSocket = std::move(socket);
		fLaunchListener = std::move(listener);
		return;
	}
}


std::vector<std::string>
BApplication::_LaunchPaths() const
{
	// The paths that made references here, absolute and resolved as the
	// references were, so that the receiver sees the same entries.
	std::vector<std::string> paths;
	for (const std::unique_ptr<BMessage>& message : fLaunchMessages) {
		if (message->what != B_REFS_RECEIVED)
			continue;
		entry_ref ref;
		for (int32 i = 0; message->FindRef("refs", i, &ref) == B_OK; i++) {
			BPath path(&ref);
			if (path.InitCheck() == B_OK)
				paths.emplace_back(path.Path());
		}
	}
	return paths;
}


void
BApplication::SetArguments(int argc, const char* const* argv)
{
	ProcessState& state = State();
	std::lock_guard<std::mutex> guard(state.mutex);
	state.arguments.clear();
	for (int i = 0; i < argc && argv != nullptr && argv[i] != nullptr; i++)
		state.arguments.emplace_back(argv[i]);
}


void
BApplication::_BuildLaunchMessages()
{
	std::vector<std::string> arguments;
	{
		ProcessState& state = State();
		std::lock_guard<std::mutex> guard(state.mutex);
		arguments = state.arguments;
	}
	if (arguments.size() <= 1)
		return;

	auto argvMessage = std::make_unique<BMessage>(B_ARGV_RECEIVED);
	argvMessage->AddInt32("argc", static_cast<int32>(arguments.size()));
	for (const std::string& argument : arguments)
		argvMessage->AddString("argv", argument.c_str());
	if (char* cwd = get_current_dir_name()) {
		argvMessage->AddString("cwd", cwd);
		free(cwd);
	}

	std::string program = arguments[0];
	size_t slash = program.rfind('/');
	if (slash != std::string::npos)
		program.erase(0, slash + 1);

	auto refsMessage = std::make_unique<BMessage>(B_REFS_RECEIVED);
	for (size_t i = 1; i < arguments.size(); i++) {
		entry_ref ref;
		status_t status = get_ref_for_path(arguments[i].c_str(), &ref);
		if (status == B_OK)
			status = refsMessage->AddRef("refs", &ref);
		if (status != B_OK) {
			// Command-line misuse: the one thing the kits tell stderr.
			fprintf(stderr, "%s: %s: %s\n", program.c_str(), arguments[i].c_str(),
				strerror_status(status));
		}
	}

	fLaunchMessages.push_back(std::move(argvMessage));
	if (!refsMessage->IsEmpty())
		fLaunchMessages.push_back(std::move(refsMessage));
}


thread_id
BApplication::Run()
{
	if (fInitStatus == B_ALREADY_RUNNING)
		return B_ALREADY_RUNNING;
	Lock();
	if (fRunCalled) {
		assert(!"BApplication::Run called twice");
		Unlock();
		return B_BAD_THREAD_STATE;
	}
	fRunCalled = true;
	fThread = gettid();
	fThreadId = std::this_thread::get_id();

	// Ahead of everything posted before Run: the launch messages, then
	// B_READY_TO_RUN.
	_PostFirst(std::make_unique<BMessage>(B_READY_TO_RUN));
	for (auto launch = fLaunchMessages.rbegin(); launch != fLaunchMessages.rend(); ++launch)
		_PostFirst(std::move(*launch));
	fLaunchMessages.clear();

	if (fConstructionLockHeld) {
		fConstructionLockHeld = false;
		if (CountLocks() >= 2)
			Unlock();
	}
	Unlock();

	_Loop();
	// Nothing more is carried out: starts that are waiting, or come now,
	// learn so and open their paths themselves.
	fLaunchListener.reset();
	fLaunchSocket.reset();
	// The loop ends holding the lock.
	Unlock();
	return fThread;
}


void
BApplication::DispatchMessage(BMessage* message, BHandler* handler)
{
	if (handler != this) {
		BLooper::DispatchMessage(message, handler);
		return;
	}
	// A second start waits to learn that its request is carried out, and
	// it may have given up meanwhile and opened its paths itself. Once
	// taken here it is carried out by this very dispatch (the loop cannot
	// end in between), so the start is told now and need not wait for the
	// windows to be built.
	int64 launchRequest = 0;
	if (fLaunchListener && message->FindInt64(kLaunchRequestField, &launchRequest) == B_OK) {
		if (!fLaunchListener->Take(static_cast<uint64>(launchRequest)))
			return;
		fLaunchListener->Answer(static_cast<uint64>(launchRequest), true);
	}
	_DispatchToHooks(message);
}


void
BApplication::_DispatchToHooks(BMessage* message)
{
	switch (message->what) {
		case B_ARGV_RECEIVED:
			_DispatchArgv(message);
			break;
		case B_REFS_RECEIVED:
			RefsReceived(message);
			break;
		case B_READY_TO_RUN:
			if (fLaunching) {
				ReadyToRun();
				fLaunching = false;
			}
			break;
		case B_ABOUT_REQUESTED:
			AboutRequested();
			break;
		case B_QUIT_REQUESTED:
			fQuitting = true;
			if (QuitRequested())
				Quit();
			else
				fQuitting = false;
			break;
		default:
			BLooper::DispatchMessage(message, this);
			break;
	}
}


void
BApplication::_DispatchArgv(BMessage* message)
{
	// Copies, so that the hook may change the strings it is handed.
	std::vector<std::string> strings;
	const char* string = nullptr;
	for (int32 i = 0; message->FindString("argv", i, &string) == B_OK; i++)
		strings.emplace_back(string);
	std::vector<char*> argv;
	for (std::string& argument : strings)
		argv.push_back(argument.data());
	argv.push_back(nullptr);
	ArgvReceived(static_cast<int32>(strings.size()), argv.data());
}


bool
BApplication::QuitRequested()
{
	std::vector<WindowEntry> windows;
	{
		ProcessState& state = State();
		std::lock_guard<std::mutex> guard(state.mutex);
		windows = state.windows;
	}
	for (const WindowEntry& entry : windows) {
		// Gone meanwhile: its looper no longer locks.
		if (!entry.messenger.LockTarget())
			continue;
		if (!_IsRegistered(entry.window)) {
			entry.looper->Unlock();
			continue;
		}
		if (entry.looper->QuitRequested())
			entry.looper->Quit();
		else
			entry.looper->Unlock();
	}
	return CountWindows() == 0;
}


void
BApplication::ReadyToRun()
{
}


void
BApplication::ArgvReceived(int32, char**)
{
}


void
BApplication::RefsReceived(BMessage*)
{
}


void
BApplication::AboutRequested()
{
}


int32
BApplication::CountWindows() const
{
	ProcessState& state = State();
	std::lock_guard<std::mutex> guard(state.mutex);
	return static_cast<int32>(state.windows.size());
}


BWindow*
BApplication::WindowAt(int32 index) const
{
	ProcessState& state = State();
	std::lock_guard<std::mutex> guard(state.mutex);
	if (index < 0 || index >= static_cast<int32>(state.windows.size()))
		return nullptr;
	return state.windows[index].window;
}


void
BApplication::AddWindow(BWindow* window, BLooper* looper)
{
	if (window == nullptr || looper == nullptr)
		return;
	BMessenger messenger(looper);
	ProcessState& state = State();
	std::lock_guard<std::mutex> guard(state.mutex);
	state.windows.push_back(WindowEntry{window, looper, messenger});
}


bool
BApplication::_IsRegistered(BWindow* window)
{
	ProcessState& state = State();
	std::lock_guard<std::mutex> guard(state.mutex);
	return std::any_of(state.windows.begin(), state.windows.end(),
		[window](const WindowEntry& entry) { return entry.window == window; });
}


void
BApplication::RemoveWindow(BWindow* window)
{
	ProcessState& state = State();
	std::lock_guard<std::mutex> guard(state.mutex);
	std::erase_if(state.windows,
		[window](const WindowEntry& entry) { return entry.window == window; });
}
