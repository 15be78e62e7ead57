/*
 * Exercises LaunchSocket and LaunchSocketRequest inside one process, with threads in place of
 * further instances. The first socket to Claim a signature and display gets B_OK and a listening
 * descriptor; a later one gets B_ALREADY_RUNNING and may Forward one request. Forward waits for an
 * answer, so its tests run ServeOnce on another thread over the first socket's descriptor and join
 * it before reading what it received. Tests on LaunchTest claim in a runtime directory of their
 * own, while the plain ones check names, display keys and the encoding of a request.
 */
#include <LaunchSocket.h>
#include <LaunchSocketRequest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <AppDefs.h>
#include <Message.h>

#include "LaunchTestSupport.h"
#include "Watchdog.h"

namespace fs = std::filesystem;
using BPrivate::LaunchSocket;
using BPrivate::FileDescriptor;
using namespace launch_test;

namespace {

// Giving a directory to this user takes root, so the case that does it is marked needsRoot.
const uid_t kNobody = 65534;

class LaunchSocketTest : public LaunchTest {};


// Plays the instance for one connection: reads the request to its end,
// then answers (nothing: hangs up) or, with keepOpen, stays silent until
// the sender hangs up. The bytes that came.
std::string
ServeOnce(int listening, const std::string& answer, bool keepOpen = false)
{
	FileDescriptor connection(accept4(listening, nullptr, nullptr, SOCK_CLOEXEC));
	std::string request;
	char buffer[256];
	ssize_t got;
	// The loop ends when the sender shuts down its writing side or hangs up, so a sender that
	// awaits an answer must first end its stream.
	while ((got = read(connection.Get(), buffer, sizeof(buffer))) > 0)
		request.append(buffer, static_cast<size_t>(got));
	if (keepOpen) {
		// After the sender's half-close the socket stays readable, so poll returns at once with
		// POLLIN. Only POLLHUP, which comes when the sender has closed entirely, ends the loop.
		pollfd hangUp = {connection.Get(), POLLIN, 0};
		while (poll(&hangUp, 1, -1) >= 0 && (hangUp.revents & POLLHUP) == 0) {
		}
	}
	// The sender may be gone by now, and with keepOpen it is; without MSG_NOSIGNAL the SIGPIPE
	// would end the test program. An empty answer puts no byte on the stream.
	send(connection.Get(), answer.data(), answer.size(), MSG_NOSIGNAL);
	return request;
}

}	// namespace


TEST(LaunchSocketNameTest, OneNamePerSignatureAndDisplay)
{
	const char* kApp = "application/x-vnd.Test-App";
	const std::string name = LaunchSocket::SocketName(kApp, ":0");
	// The name becomes one file in the socket directory, so the slash of the MIME type must not
	// survive in it.
	EXPECT_EQ(name.find('/'), std::string::npos) << name;

	const struct {
		const char* signature;
		const char* display;
		// Whether the pair must yield the same name as kApp on ":0".
		bool same;
	} cases[] = {
		{"APPLICATION/X-VND.TEST-APP", ":0", true},	// MIME types ignore case
		{kApp, ":0.0", true},	// a screen of the display
		{kApp, ":0.1", true},
		{kApp, ":1", false},
		{kApp, "host:0", false},
		{kApp, ":0.", false},
		{kApp, "", false},
		{"application/x-vnd.test-app2", ":0", false},
		// Escaping must not fold distinct signatures together.
		{"application_x-vnd.test-app", ":0", false},
		{"application%2fx-vnd.test-app", ":0", false},
	};
	for (const auto& test : cases) {
		SCOPED_TRACE(std::string(test.signature) + " on " + test.display);
		EXPECT_EQ(LaunchSocket::SocketName(test.signature, test.display) == name, test.same);
	}
	// No display at all is "headless", however it is said.
	EXPECT_EQ(LaunchSocket::SocketName(kApp, nullptr), LaunchSocket::SocketName(kApp, ""));
	EXPECT_EQ(LaunchSocket::SocketName(kApp, nullptr),
		LaunchSocket::SocketName(kApp, "headless"));
}


TEST(LaunchSocketNameTest, LongNamesStayShortAndDistinct)
{
	// A socket address holds 108 bytes, the directory's path included.
	std::string longSignature = "application/x-vnd." + std::string(300, 'a');
	// Both signatures are 319 characters long and differ only in the last, so merely cutting a
	// name to length would make them equal.
	std::string a = LaunchSocket::SocketName((longSignature + "1").c_str(), ":0");
	std::string b = LaunchSocket::SocketName((longSignature + "2").c_str(), ":0");
	std::string c = LaunchSocket::SocketName(longSignature.c_str(), std::string(300, 'd').c_str());
	for (const std::string& name : {a, b, c})
		EXPECT_LE(name.size(), 90u) << name;
	EXPECT_NE(a, b);
	EXPECT_NE(a, c);
}


TEST_F(LaunchSocketTest, TheDirectoryComesFromTheRuntimeDirectory)
{
	const std::string fallback = "/tmp/kestrine-" + std::to_string(geteuid());
	// A runtime directory that is empty or relative counts as unset, and a trailing slash is not
	// doubled.
	const struct {
		const char* runtime;	// null: unset
		std::string expected;
	} cases[] = {
		{"/run/user/1000", "/run/user/1000/kestrine"},
		{"/run/user/1000/", "/run/user/1000/kestrine"},
		{nullptr, fallback},
		{"", fallback},
		{"relative/dir", fallback},
	};
	for (const auto& test : cases) {
		SCOPED_TRACE(test.runtime != nullptr ? test.runtime : "(unset)");
		// Unset and empty are separate cases, so null must really remove the variable. TearDown
		// puts the saved value back.
		if (test.runtime != nullptr)
			setenv("XDG_RUNTIME_DIR", test.runtime, 1);
		else
			unsetenv("XDG_RUNTIME_DIR");
		EXPECT_EQ(LaunchSocket::DirectoryPath(), test.expected);
	}
}


TEST_F(LaunchSocketTest, OnlyAPrivateDirectoryOfOursIsUsed)
{
	// The link's target is itself private, so that case can only be refused because of the link.
	const fs::path target = fRoot / "private-target";
	ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
	// The umask may strip bits from what mkdir is asked for, so chmod sets the exact mode: under
	// umask 077 a 0710 directory would otherwise come out as 0700 and pass as private. A group of
	// -1 leaves the group unchanged.
	auto privateDirectory = [](const fs::path& path, mode_t mode, uid_t owner) {
		EXPECT_EQ(mkdir(path.c_str(), 0700), 0);
		EXPECT_EQ(chmod(path.c_str(), mode), 0);
		EXPECT_EQ(chown(path.c_str(), owner, static_cast<gid_t>(-1)), 0);
	};
	const uid_t us = geteuid();

	const struct {
		const char* what;
		// Builds the fixture at path; null: nothing there yet.
		std::function<void(const fs::path&)> make;
		status_t status;
		bool needsRoot = false;
	} cases[] = {
		{"missing: made", nullptr, B_OK},
		{"private", [&](const fs::path& path) { privateDirectory(path, 0700, us); }, B_OK},
		{"group may enter", [&](const fs::path& path) { privateDirectory(path, 0710, us); },
			B_NOT_ALLOWED},
		{"others may enter", [&](const fs::path& path) { privateDirectory(path, 0701, us); },
			B_NOT_ALLOWED},
		{"another user's", [&](const fs::path& path) { privateDirectory(path, 0700, kNobody); },
			B_NOT_ALLOWED, true},
		{"a link to a private directory",
			[&](const fs::path& path) { fs::create_directory_symlink(target, path); },
			B_NOT_ALLOWED},
		{"a file", [](const fs::path& path) { std::ofstream(path) << "x"; },
			B_NOT_A_DIRECTORY},
	};
	// Skipping returns from the test, so it is only noted here and reported after the other cases
	// have run.
	bool skipped = false;
	int index = 0;
	for (const auto& test : cases) {
		SCOPED_TRACE(test.what);
		if (test.needsRoot && geteuid() != 0) {
			skipped = true;
			continue;
		}
		// Every case that runs gets a path of its own, so no fixture meets the remains of an
		// earlier one.
		const fs::path path = fRoot / ("case-" + std::to_string(index++));
		if (test.make)
			test.make(path);
		FileDescriptor directory;
		EXPECT_EQ(LaunchSocket::OpenPrivateDirectory(path.string(), &directory), test.status);
		// The descriptor must be set on success and only then, so a caller cannot go on with a
		// refused directory.
		EXPECT_EQ(directory.IsValid(), test.status == B_OK);
		struct stat status;
		if (test.status == B_OK) {
			ASSERT_EQ(stat(path.c_str(), &status), 0);
			// For the case with no fixture this checks the mode the directory was made with.
			EXPECT_EQ(status.st_mode & 0777, 0700u);
		}
	}
	// Only the last component is made; a missing parent is an error.
	FileDescriptor directory;
	EXPECT_EQ(LaunchSocket::OpenPrivateDirectory((fRoot / "no/such/parent").string(), &directory),
		B_ENTRY_NOT_FOUND);
	if (skipped)
		GTEST_SKIP() << "the case of another user needs root";
}


TEST_F(LaunchSocketTest, ClaimingDecidesWhoRunsAndLeavesASuccessorsSocketAlone)
{
	// Held by pointer so that it can be destroyed midway, while its successor is listening.
	auto first = std::make_unique<LaunchSocket>();
	ASSERT_EQ(first->Claim(kSignature, fDisplay.c_str()), B_OK);
	EXPECT_GE(first->ListeningFd(), 0);
	{
		LaunchSocket second;
		EXPECT_EQ(second.Claim(kSignature, fDisplay.c_str()), B_ALREADY_RUNNING);
		EXPECT_EQ(second.ListeningFd(), -1);
		std::thread instance([&] { ServeOnce(first->ListeningFd(), "A"); });
		// The deadline is a point in time in microseconds, here ten seconds from now.
		EXPECT_EQ(second.Forward("x", 1, system_time() + 10000000), B_OK);
		instance.join();
		// Once: the connection is used up.
		EXPECT_EQ(second.Forward("x", 1, system_time() + 10000000), B_NO_INIT);
	}

	// Someone removed the first one's socket, and a new instance took the
	// name; the first one must not take the newcomer's socket with it.
	ASSERT_EQ(unlink(SocketPath().c_str()), 0);
	LaunchSocket successor;
	ASSERT_EQ(successor.Claim(kSignature, fDisplay.c_str()), B_OK);
	// The path now names the successor's socket. If the destructor removed whatever lies there,
	// the third claim below would find the name free and get B_OK.
	first.reset();
	LaunchSocket third;
	EXPECT_EQ(third.Claim(kSignature, fDisplay.c_str()), B_ALREADY_RUNNING);
}


TEST_F(LaunchSocketTest, ForwardTellsWhetherTheInstanceTookTheRequest)
{
	// Neither accept4 nor read in ServeOnce has a time limit, so a request that never arrives
	// would block the join.
	kestrine_test::Watchdog watchdog{std::chrono::seconds(60)};
	LaunchSocket first;
	ASSERT_EQ(first.Claim(kSignature, fDisplay.c_str()), B_OK);
	// Only the byte A means taken. Any other byte, or a hang-up without one, is B_CANCELED, and
	// silence until the deadline is B_TIMED_OUT. The waits are in microseconds, so the last case
	// gives up after a tenth of a second.
	const struct {
		const char* what;
		std::string answer;
		bool silent;
		bigtime_t wait;
		status_t status;
	} cases[] = {
		{"taken", "A", false, 10000000, B_OK},
		{"refused", "R", false, 10000000, B_CANCELED},
		{"hung up unanswered (quitting)", "", false, 10000000, B_CANCELED},
		{"another byte", "?", false, 10000000, B_CANCELED},
		// The sender gives up at its deadline and hangs up, which the
		// instance sees: that is what lets the instance serve it.
		{"no answer in time", "", true, 100000, B_TIMED_OUT},
	};
	for (const auto& test : cases) {
		SCOPED_TRACE(test.what);
		LaunchSocket second;
		ASSERT_EQ(second.Claim(kSignature, fDisplay.c_str()), B_ALREADY_RUNNING);
		std::string received;
		std::thread instance([&] {
			received = ServeOnce(first.ListeningFd(), test.answer, test.silent);
		});
		EXPECT_EQ(second.Forward("request", 7, system_time() + test.wait), test.status);
		// The thread writes received, so it may be read only after the join. In the silent case
		// the join also shows that Forward itself hangs up, since second is still alive here.
		instance.join();
		EXPECT_EQ(received, "request");
	}
}


TEST(LaunchSocketDisplayTest, OneKeyPerDisplayServer)
{
	// The screen and leading zeros are dropped and the host is lowercased: "OtherHost:91.2"
	// becomes "otherhost:91", and ":091" becomes ":91". A name for this machine is dropped
	// altogether, as "tcp/localhost:91" shows.
	const struct {
		const char* display;
		const char* key;
	} cases[] = {
		{":91", ":91"},
		{":91.0", ":91"},
		{":91.3", ":91"},
		{":091", ":91"},
		{":0", ":0"},
		{":000.0", ":0"},
		{"unix:91", ":91"},
		{"unix:91.1", ":91"},
		{"unix/:91", ":91"},
		// TCP to this machine reaches the same server.
		{"localhost:91", ":91"},
		{"LocalHost:91.0", ":91"},
		{"tcp/localhost:91", ":91"},
		{"127.0.0.1:91", ":91"},
		{"[::1]:91", ":91"},
		// Other hosts are other servers, as far as a start can tell.
		{"otherhost:91", "otherhost:91"},
		{"OtherHost:91.2", "otherhost:91"},
		{"tcp/otherhost:91", "otherhost:91"},
		// Not host:number[.screen]: kept as given.
		{":91.", ":91."},
		{":x", ":x"},
		{"nodisplay", "nodisplay"},
		{"decnet/host:91", "decnet/host:91"},
		{"", "headless"},
	};
	for (const auto& test : cases)
		EXPECT_EQ(LaunchSocket::DisplayKey(test.display), test.key) << test.display;
	EXPECT_EQ(LaunchSocket::DisplayKey(nullptr), "headless");
}


TEST_F(LaunchSocketTest, ClaimsRacingOverAStaleSocketLeaveOneListener)
{
	kestrine_test::Watchdog watchdog{std::chrono::seconds(60)};
	const int kClaims = 8;
	for (int round = 0; round < 20; round++) {
		SCOPED_TRACE(round);
		PlaceStaleSocket();
		// Keeps the winner alive until all threads are joined; if it went earlier, a late claim
		// could rightly get B_OK too. At the end of the round it goes and must take its socket
		// file along, or the next PlaceStaleSocket could not bind.
		std::vector<std::unique_ptr<LaunchSocket>> sockets(kClaims);
		std::vector<status_t> results(kClaims, B_ERROR);
		// A starting gate: each thread counts itself off and spins until the count of eight has
		// reached zero.
		std::atomic<int> waiting{kClaims};
		std::vector<std::thread> threads;
		for (int i = 0; i < kClaims; i++) {
			// The index is captured by value because the loop changes it. Each thread writes only
			// its own elements, so the vectors need no lock.
			threads.emplace_back([&, i] {
				sockets[i] = std::make_unique<LaunchSocket>();
				// All at once: each finds the socket stale.
				waiting--;
				while (waiting.load() > 0)
					std::this_thread::yield();
				results[i] = sockets[i]->Claim(kSignature, fDisplay.c_str());
			});
		}
		for (std::thread& thread : threads)
			thread.join();
		// One B_OK and seven B_ALREADY_RUNNING account for all eight; a claim that failed
		// otherwise would leave the second count short.
		EXPECT_EQ(std::count(results.begin(), results.end(), B_OK), 1);
		EXPECT_EQ(std::count(results.begin(), results.end(), B_ALREADY_RUNNING), kClaims - 1);
	}
}


TEST(LaunchSocketRequestTest, TheStartupIdentifierIsTheLaunchersOrAWaylandLaunchersToken)
{
	using BPrivate::LaunchSocketRequest;
	// DESKTOP_STARTUP_ID wins when both are set, and an empty value counts as unset. A null id
	// means that none is expected.
	const struct {
		const char* desktop;
		const char* token;
		const char* id;
	} cases[] = {
		{"launcher-1_TIME5", nullptr, "launcher-1_TIME5"},
		{nullptr, "wayland-token", "wayland-token"},
		{"", "wayland-token", "wayland-token"},
		{"launcher-1_TIME5", "wayland-token", "launcher-1_TIME5"},
		{nullptr, "", nullptr},
		{nullptr, nullptr, nullptr},
	};
	for (const auto& c : cases) {
		// Both variables are set or removed for every row, so that none inherits a value from the
		// row before.
		for (auto [name, value] : {std::pair{"DESKTOP_STARTUP_ID", c.desktop},
				std::pair{"XDG_ACTIVATION_TOKEN", c.token}}) {
			if (value != nullptr)
				setenv(name, value, 1);
			else
				unsetenv(name);
		}
		const char* id = LaunchSocketRequest::StartupIdOfEnvironment();
		// Compared as strings, with a word for null, because a std::string cannot be made from a
		// null pointer.
		EXPECT_EQ(id != nullptr ? std::string(id) : "(none)",
			c.id != nullptr ? std::string(c.id) : "(none)");
	}
	unsetenv("DESKTOP_STARTUP_ID");
	unsetenv("XDG_ACTIVATION_TOKEN");
}


TEST(LaunchSocketRequestTest, TheStartupIdentifierTravelsOnlyWhenItIsALineOfText)
{
	using BPrivate::LaunchSocketRequest;
	const struct {
		const char* id;
		bool kept;
	} cases[] = {
		{"launcher-1-host-app-0_TIME1234", true},
		{nullptr, false},
		{"", false},
		{"bad\nline", false},
		{"\x1b[2J", false},
	};
	// The limit is inclusive: an identifier of exactly kMaxStartupId characters travels, and one
	// more character keeps it out.
	const std::string longest(LaunchSocketRequest::kMaxStartupId, 'i');
	const std::string tooLong(LaunchSocketRequest::kMaxStartupId + 1, 'i');
	// Takes an identifier through Flatten and MessageFor, as a request would, and returns true
	// only if the rebuilt message is B_REFS_RECEIVED and holds the field.
	auto carried = [](const char* id, std::string* found) {
		std::vector<uint8> bytes;
		if (LaunchSocketRequest::Flatten({"/"}, &bytes, false, id) != B_OK)
			return false;
		std::unique_ptr<BMessage> message = LaunchSocketRequest::MessageFor(bytes.data(),
			bytes.size());
		// Points into the message, which ends with this call, so the text is copied out before
		// returning.
		const char* text = nullptr;
		if (!message || message->what != B_REFS_RECEIVED
			|| message->FindString(LaunchSocketRequest::kStartupIdField, &text) != B_OK)
			return false;
		*found = text;
		return true;
	};
	for (const auto& c : cases) {
		std::string found;
		EXPECT_EQ(carried(c.id, &found), c.kept) << (c.id != nullptr ? c.id : "(none)");
		if (c.kept) {
			EXPECT_EQ(found, c.id);
		}
	}
	std::string found;
	EXPECT_TRUE(carried(longest.c_str(), &found));
	EXPECT_FALSE(carried(tooLong.c_str(), &found));
}
