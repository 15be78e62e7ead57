/*
 * Implements the launch tests' fixture, their recording application and their hand-made requests.
 * SetUp points XDG_RUNTIME_DIR and DISPLAY at places of the test's own, so the application in this
 * process and the child processes meet on one private socket; it must therefore run before a
 * RecordingApp is made. The application's hooks run on the thread that calls Run and store events
 * under fMutex, while the test's other thread waits on fChanged for events or for the hold.
 */
#include "LaunchTestSupport.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <AppDefs.h>
#include <LaunchSocket.h>
#include <LaunchSocketRequest.h>
#include <Message.h>
#include <Path.h>
#include <Roster.h>

#include "Subprocess.h"
#include "UnixSocket.h"

namespace fs = std::filesystem;

namespace launch_test {

// Found by googletest through the argument's namespace, so that a failed comparison of events
// shows paths. A ref that yields no path is shown by its leaf name.
void
PrintTo(const Event& event, std::ostream* out)
{
	if (event.what == B_SILENT_RELAUNCH)
		*out << "B_SILENT_RELAUNCH";
	else if (event.what == B_REFS_RECEIVED)
		*out << "B_REFS_RECEIVED";
	else
		*out << "what " << event.what;
	for (const entry_ref& ref : event.refs) {
		BPath path(&ref);
		*out << " " << (path.Path() != nullptr ? path.Path() : ref.name);
	}
}


void
RecordingApp::RefsReceived(BMessage* message)
{
	Event event{B_REFS_RECEIVED, {}};
	entry_ref ref;
	for (int32 i = 0; message->FindRef("refs", i, &ref) == B_OK; i++)
		event.refs.push_back(ref);
	_Record(std::move(event));
}


void
RecordingApp::MessageReceived(BMessage* message)
{
	if (message->what == B_SILENT_RELAUNCH)
		_Record(Event{message->what, {}});
	else if (message->what == kHold) {
		std::unique_lock<std::mutex> guard(fMutex);
		fHeld = true;
		fChanged.notify_all();
		// Blocks the application's thread, so that later messages pile up in its queue. The wait
		// gives up the mutex, which lets WaitUntilHeld and Release in; the predicate ignores
		// wakeups meant for others.
		fChanged.wait(guard, [&] { return !fHeld; });
	} else
		BApplication::MessageReceived(message);
}


bool
RecordingApp::WaitUntilHeld(std::chrono::milliseconds limit)
{
	std::unique_lock<std::mutex> guard(fMutex);
	return fChanged.wait_for(guard, limit, [&] { return fHeld; });
}


// Call it only after WaitUntilHeld: a release that comes before the hold is overwritten when the
// hold begins, and the application then stays blocked.
void
RecordingApp::Release()
{
	std::lock_guard<std::mutex> guard(fMutex);
	fHeld = false;
	fChanged.notify_all();
}


void
RecordingApp::_Record(Event event)
{
	std::lock_guard<std::mutex> guard(fMutex);
	fEvents.push_back(std::move(event));
	fChanged.notify_all();
}


// The count is the total since the application was made, not the number of new events: after one
// event has been seen, wait for 2.
bool
RecordingApp::WaitFor(size_t count, std::chrono::milliseconds limit)
{
	std::unique_lock<std::mutex> guard(fMutex);
	return fChanged.wait_for(guard, limit, [&] { return fEvents.size() >= count; });
}


std::vector<Event>
RecordingApp::Events()
{
	std::lock_guard<std::mutex> guard(fMutex);
	return fEvents;
}


// The scenario waits for events that only a running loop delivers, hence the second thread. An
// ASSERT that fails in the scenario returns from the scenario alone, so the quit request is still
// sent and Run ends.
void
RecordingApp::RunWhile(const std::function<void()>& scenario)
{
	std::thread other([&] {
		scenario();
		be_app_messenger.SendMessage(B_QUIT_REQUESTED);
	});
	Run();
	other.join();
}


void
LaunchTest::SetUp()
{
	char pattern[] = "/tmp/klt-XXXXXX";
	ASSERT_NE(mkdtemp(pattern), nullptr);
	fRoot = pattern;
	fRuntime = fRoot / "rt";
	fFiles = fRoot / "files";
	ASSERT_EQ(mkdir(fRuntime.c_str(), 0700), 0);
	ASSERT_EQ(mkdir(fFiles.c_str(), 0755), 0);
	for (const char* name : {"first", "second"})
		std::ofstream(fFiles / name) << "x";
	// The process id keeps test programs that run at the same time on separate displays.
	fDisplay = ":lt-" + std::to_string(getpid());

	// Saved before anything is changed, with unset kept apart from empty. The timeout is not set
	// here, but single tests set it and rely on TearDown to undo that.
	for (const char* name : {"XDG_RUNTIME_DIR", "DISPLAY", "KESTRINE_LAUNCH_TIMEOUT_MS"}) {
		const char* value = getenv(name);
		fSavedEnvironment.push_back(Saved{name, value != nullptr, value != nullptr ? value : ""});
	}
	setenv("XDG_RUNTIME_DIR", fRuntime.c_str(), 1);
	setenv("DISPLAY", fDisplay.c_str(), 1);
	BApplication::SetAppFlags(B_SINGLE_LAUNCH);
}


void
LaunchTest::TearDown()
{
	BApplication::SetAppFlags(B_MULTIPLE_LAUNCH);
	BApplication::SetArguments(0, nullptr);
	for (const Saved& saved : fSavedEnvironment) {
		if (saved.set)
			setenv(saved.name, saved.value.c_str(), 1);
		else
			unsetenv(saved.name);
	}
	// Taking the error code keeps a failed cleanup from throwing.
	std::error_code ignored;
	fs::remove_all(fRoot, ignored);
}


entry_ref
LaunchTest::Ref(const char* name) const
{
	entry_ref ref;
	// ASSERT needs a void function, so a failure is recorded here and an unset ref returned.
	EXPECT_EQ(get_ref_for_path(File(name).c_str(), &ref), B_OK) << name;
	return ref;
}


std::string
LaunchTest::SocketDirectory() const
{
	return (fRuntime / "kestrine").string();
}


std::string
LaunchTest::SocketPath(const std::string& display) const
{
	return SocketDirectory() + "/"
		+ BPrivate::LaunchSocket::SocketName(kSignature, display.c_str());
}


void
LaunchTest::PlaceStaleSocket() const
{
	BPrivate::FileDescriptor directory;
	ASSERT_EQ(BPrivate::LaunchSocket::OpenPrivateDirectory(SocketDirectory(), &directory),
		B_OK);
	std::string path = SocketPath();
	sockaddr_un address{};
	address.sun_family = AF_UNIX;
	ASSERT_LT(path.size(), sizeof(address.sun_path));
	strcpy(address.sun_path, path.c_str());
	int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
	ASSERT_GE(fd, 0);
	ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0)
		<< strerror(errno);
	// Closing leaves behind the file that bind made. As nobody listens on it, a connection is
	// refused, which marks the socket as stale.
	close(fd);
	struct stat status;
	ASSERT_EQ(lstat(path.c_str(), &status), 0);
	ASSERT_TRUE(S_ISSOCK(status.st_mode));
}


std::vector<std::string>
LaunchTest::InstanceCommand(const std::vector<std::string>& arguments)
{
	std::vector<std::string> command{LAUNCH_INSTANCE_PATH};
	command.insert(command.end(), arguments.begin(), arguments.end());
	return command;
}


InstanceResult
LaunchTest::Instance(const std::vector<std::string>& arguments,
	const std::vector<std::string>& environment) const
{
	std::vector<std::string> fullEnvironment{"KESTRINE_TEST_CWD=" + fFiles.string()};
	fullEnvironment.insert(fullEnvironment.end(), environment.begin(), environment.end());
	kestrine_test::Subprocess instance;
	InstanceResult result;
	if (instance.Start(InstanceCommand(arguments), fullEnvironment) != B_OK)
		return result;
	std::string line;
	// The output is read before the wait, since a child blocked on a full pipe would never exit.
	while (instance.ReadLine(&line, 15000))
		result.lines.push_back(line);
	result.exitStatus = instance.Wait(15000);
	return result;
}


status_t
SendRaw(const std::string& path, const std::vector<uint8>& bytes)
{
	int fd = kestrine_test::ConnectUnix(path);
	if (fd < 0)
		return status_from_errno(errno);
	status_t status = B_OK;
	size_t done = 0;
	// One send may take only part of a large request. With no bytes the loop is passed over, and
	// the peer sees a connection that ends at once.
	while (status == B_OK && done < bytes.size()) {
		ssize_t sent = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
		if (sent < 0)
			status = status_from_errno(errno);
		else
			done += static_cast<size_t>(sent);
	}
	close(fd);
	return status;
}


std::vector<uint8>
Request(const std::vector<std::string>& paths)
{
	std::vector<uint8> bytes;
	// Leaves out the flag that asks for an answer, as SendRaw closes without reading one.
	EXPECT_EQ(BPrivate::LaunchSocketRequest::Flatten(paths, &bytes), B_OK);
	return bytes;
}

}	// namespace launch_test
