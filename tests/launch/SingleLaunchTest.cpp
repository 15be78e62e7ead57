#include <AppDefs.h>
#include <Application.h>
#include <LaunchSocketRequest.h>
#include <Message.h>
#include <MessageQueue.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include <grp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "LaunchTestSupport.h"
#include "Subprocess.h"
#include "Watchdog.h"
#include "UnixSocket.h"

namespace fs = std::filesystem;
using namespace launch_test;
using kestrine_test::Watchdog;
using std::chrono::seconds;

namespace {

const uid_t kNobody = 65534;

const std::vector<std::string> kForwarded{"init already-running"};
const std::vector<std::string> kRanAlone{"init running"};

Event
Refs(std::vector<entry_ref> refs)
{
	return Event{B_REFS_RECEIVED, std::move(refs)};
}

const Event kRelaunch{B_SILENT_RELAUNCH, {}};

bool
SocketExists(const std::string& path)
{
	struct stat status;
	return lstat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
}

// A process of another user that reaches the socket and sends a request:
// 0 when it could connect and send, so that being ignored is the
// listener's doing and not the file system's.
int
SendAsNobody(const std::string& path, const std::vector<uint8>& bytes)
{
	pid_t pid = fork();
	if (pid == 0) {
		// Only system calls from here: the parent has threads.
		if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)
			_exit(1);
		sockaddr_un address{};
		address.sun_family = AF_UNIX;
		memcpy(address.sun_path, path.c_str(), path.size() + 1);
		int fd = socket(AF_UNIX, SOCK_STREAM, 0);
		if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
			_exit(2);
		// Through once connected: the program may hang up on this peer
		// before the rest is sent, which must not kill the child.
		if (send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size())
			&& errno != EPIPE && errno != ECONNRESET)
			_exit(3);
		_exit(0);
	}
	int status = 0;
	if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
		return -1;
	return WEXITSTATUS(status);
}

}	// namespace


class SingleLaunchTest : public LaunchTest {};


TEST_F(SingleLaunchTest, ASecondStartHandsItsPathsToTheRunningInstance)
{
	Watchdog watchdog{seconds(60)};
	RecordingApp app;
	ASSERT_EQ(app.InitCheck(), B_OK);
	EXPECT_TRUE(SocketExists(SocketPath()));

	const struct {
		const char* what;
		std::vector<std::string> arguments;
		Event expected;
	} cases[] = {
		// A relative path means the second start's directory, not ours;
		// an entry need not exist, only its directory.
		{"paths", {"first", File("second"), File("missing-dir/x"), "not-yet"},
			Refs({Ref("first"), Ref("second"), Ref("not-yet")})},
		{"no paths", {}, kRelaunch},
		{"no usable path", {File("missing-dir/x")}, kRelaunch},
	};
	std::vector<Event> expected;
	app.RunWhile([&] {
		for (const auto& test : cases) {
			SCOPED_TRACE(test.what);
			InstanceResult second = Instance(test.arguments);
			EXPECT_EQ(second.lines, kForwarded);
			EXPECT_EQ(second.exitStatus, 0);
			expected.push_back(test.expected);
			EXPECT_TRUE(app.WaitFor(expected.size()));
		}
	});
	EXPECT_EQ(app.Events(), expected);
}


TEST_F(SingleLaunchTest, InstancesMeetOnTheirOwnDisplayOnly)
{
	Watchdog watchdog{seconds(60)};
	RecordingApp app;
	ASSERT_EQ(app.InitCheck(), B_OK);

	const struct {
		std::string display;
		std::vector<std::string> lines;
	} cases[] = {
		{fDisplay + ".1", kForwarded},	// another screen of the same display
		{":lt-other", kRanAlone},
		{"", kRanAlone},	// no display: "headless"
	};
	app.RunWhile([&] {
		for (const auto& test : cases) {
			SCOPED_TRACE(test.display);
			InstanceResult other = Instance({}, {"DISPLAY=" + test.display});
			EXPECT_EQ(other.lines, test.lines);
			EXPECT_EQ(other.exitStatus, 0);
		}
		EXPECT_TRUE(app.WaitFor(1));
	});
	EXPECT_EQ(app.Events(), std::vector<Event>{kRelaunch});
}


TEST_F(SingleLaunchTest, AStaleSocketIsReplacedAndTheSocketGoesWithTheApplication)
{
	Watchdog watchdog{seconds(60)};
	PlaceStaleSocket();
	{
		RecordingApp app;
		ASSERT_EQ(app.InitCheck(), B_OK);
		app.RunWhile([&] {
			EXPECT_EQ(Instance({}).lines, kForwarded);
			EXPECT_TRUE(app.WaitFor(1));
		});
		EXPECT_EQ(app.Events(), std::vector<Event>{kRelaunch});
	}
	EXPECT_FALSE(fs::exists(fs::symlink_status(SocketPath())));
	EXPECT_EQ(Instance({}).lines, kRanAlone);
}


TEST_F(SingleLaunchTest, AnUnsafeDirectoryMeansNoSingleLaunch)
{
	Watchdog watchdog{seconds(60)};
	const struct {
		const char* what;
		mode_t mode;
		uid_t owner;
	} cases[] = {
		{"open to others", 0755, geteuid()},
		{"open to the group", 0770, geteuid()},
		{"another user's", 0700, kNobody},
	};
	bool skipped = false;
	for (const auto& test : cases) {
		SCOPED_TRACE(test.what);
		if (test.owner != geteuid() && geteuid() != 0) {
			skipped = true;
			continue;
		}
		fs::remove_all(SocketDirectory());
		ASSERT_EQ(mkdir(SocketDirectory().c_str(), 0700), 0);
		ASSERT_EQ(chmod(SocketDirectory().c_str(), test.mode), 0);
		ASSERT_EQ(chown(SocketDirectory().c_str(), test.owner, static_cast<gid_t>(-1)), 0);
		{
			RecordingApp app;
			EXPECT_EQ(app.InitCheck(), B_OK);
			EXPECT_FALSE(fs::exists(fs::symlink_status(SocketPath())));
			// The other start refuses the place as well and runs alone.
			EXPECT_EQ(Instance({}).lines, kRanAlone);
		}
		EXPECT_TRUE(fs::is_empty(SocketDirectory()));
	}
	if (skipped)
		GTEST_SKIP() << "a directory of another user needs root";
}


TEST_F(SingleLaunchTest, WhatIsNotARequestFromThisUserIsIgnored)
{
	Watchdog watchdog{seconds(60)};
	// Short, for the stalled peer below; the listener takes it when made.
	setenv("KESTRINE_LAUNCH_TIMEOUT_MS", "300", 1);
	RecordingApp app;
	ASSERT_EQ(app.InitCheck(), B_OK);
	const std::string socketPath = SocketPath();
	const std::vector<uint8> valid = Request({File("first")});

	BMessage otherCode('Oth1');
	otherCode.AddString("path", File("first").c_str());
	BMessage wrongType(BPrivate::LaunchSocketRequest::kLaunchRequest);
	wrongType.AddInt32("path", 1);
	std::vector<uint8> otherCodeBytes;
	std::vector<uint8> wrongTypeBytes;
	ASSERT_EQ(otherCode.Flatten(&otherCodeBytes), B_OK);
	ASSERT_EQ(wrongType.Flatten(&wrongTypeBytes), B_OK);
	std::vector<uint8> truncated(valid.begin(), valid.end() - 3);
	std::vector<uint8> trailing = valid;
	trailing.push_back('x');
	const std::string text = "first\nsecond\n";
	// Over the 1 MiB cap, though a well-formed request.
	const std::vector<uint8> oversized = Request({"/" + std::string(1100 * 1024, 'a')});

	app.RunWhile([&] {
		const struct {
			const char* what;
			std::vector<uint8> bytes;
		} cases[] = {
			{"nothing", {}},
			{"truncated", truncated},
			{"trailing bytes", trailing},
			{"not a message", std::vector<uint8>(text.begin(), text.end())},
			{"another code", otherCodeBytes},
			{"paths that are not strings", wrongTypeBytes},
		};
		for (const auto& test : cases)
			EXPECT_EQ(SendRaw(socketPath, test.bytes), B_OK) << test.what;
		// The listener stops reading and closes: the send may fail.
		SendRaw(socketPath, oversized);

		if (geteuid() == 0) {
			// Let another user reach the socket, as a careless setup would.
			for (const fs::path& step : {fRoot, fRuntime, fs::path(SocketDirectory())})
				EXPECT_EQ(chmod(step.c_str(), 0711), 0);
			EXPECT_EQ(chmod(socketPath.c_str(), 0666), 0);
			EXPECT_EQ(SendAsNobody(socketPath, valid), 0);
		}

		// A peer that sends half a request and then stalls; the real
		// request after it is heard all the same, and the stalled one is
		// hung up on at the deadline (short here), so that the rest of
		// it, sent afterwards, is not.
		int stalled = kestrine_test::ConnectUnix(socketPath);
		ASSERT_GE(stalled, 0);
		size_t half = valid.size() / 2;
		ASSERT_EQ(write(stalled, valid.data(), half), static_cast<ssize_t>(half));
		EXPECT_EQ(SendRaw(socketPath, Request({File("second")})), B_OK);
		EXPECT_TRUE(app.WaitFor(1));
		pollfd hangUp = {stalled, POLLIN, 0};
		EXPECT_EQ(poll(&hangUp, 1, 20000), 1);
		EXPECT_NE(hangUp.revents & POLLHUP, 0);
		send(stalled, valid.data() + half, valid.size() - half, MSG_NOSIGNAL);
		close(stalled);
		EXPECT_EQ(SendRaw(socketPath, Request({File("second")})), B_OK);
		EXPECT_TRUE(app.WaitFor(2));
	});
	EXPECT_EQ(app.Events(), (std::vector<Event>{Refs({Ref("second")}), Refs({Ref("second")})}));
	if (geteuid() != 0)
		GTEST_SKIP() << "the peer of another user needs root";
}


TEST_F(SingleLaunchTest, StartsAtTheSameTimeEndWithOneRunning)
{
	Watchdog watchdog{seconds(90)};
	const int kStarts = 4;
	for (int round = 0; round < 4; round++) {
		SCOPED_TRACE(round);
		// Every other round over a dead instance's socket, which all of
		// them find stale at once.
		if (round % 2 == 1)
			PlaceStaleSocket();
		std::vector<std::unique_ptr<kestrine_test::Subprocess>> starts;
		for (int i = 0; i < kStarts; i++) {
			starts.push_back(std::make_unique<kestrine_test::Subprocess>());
			ASSERT_EQ(starts.back()->Start(InstanceCommand({}),
				{"KESTRINE_TEST_QUIT_AFTER=" + std::to_string(kStarts - 1)}), B_OK);
		}
		int running = 0;
		for (auto& start : starts) {
			std::vector<std::string> lines;
			std::string line;
			while (start->ReadLine(&line, 15000))
				lines.push_back(line);
			EXPECT_EQ(start->Wait(15000), 0);
			if (lines == kForwarded)
				continue;
			running++;
			EXPECT_EQ(lines, (std::vector<std::string>{"init running", "relaunch",
				"relaunch", "relaunch"}));
		}
		EXPECT_EQ(running, 1);
	}
}


TEST_F(SingleLaunchTest, IdleConnectionsDoNotHoldUpASecondStart)
{
	Watchdog watchdog{seconds(60)};
	// Served one after another, forty idle peers would hold a start up
	// for forty deadlines, well past its own one.
	setenv("KESTRINE_LAUNCH_TIMEOUT_MS", "3000", 1);
	RecordingApp app;
	ASSERT_EQ(app.InitCheck(), B_OK);
	app.RunWhile([&] {
		std::vector<int> idle;
		for (int i = 0; i < 40; i++) {
			int fd = kestrine_test::ConnectUnix(SocketPath());
			EXPECT_GE(fd, 0);
			idle.push_back(fd);
		}
		InstanceResult second = Instance({File("first")});
		EXPECT_EQ(second.lines, kForwarded);
		EXPECT_EQ(second.exitStatus, 0);
		EXPECT_TRUE(app.WaitFor(1));
		for (int fd : idle)
			close(fd);
	});
	EXPECT_EQ(app.Events(), std::vector<Event>{Refs({Ref("first")})});
}


TEST_F(SingleLaunchTest, ARequestTheInstanceEndsBeforeCarryingOutIsOpenedByItsStart)
{
	Watchdog watchdog{seconds(60)};
	RecordingApp app;
	ASSERT_EQ(app.InitCheck(), B_OK);
	InstanceResult second;
	std::thread scenario([&] {
		// The application is told to quit, and the request comes in
		// behind that: it is never carried out, so its start must run.
		ASSERT_TRUE(app.WaitUntilHeld());
		be_app_messenger.SendMessage(B_QUIT_REQUESTED);
		kestrine_test::Subprocess instance;
		std::vector<std::string> environment{"KESTRINE_TEST_CWD=" + fFiles.string(),
			"KESTRINE_TEST_QUIT_AFTER=1"};
		ASSERT_EQ(instance.Start(InstanceCommand({File("first")}), environment), B_OK);
		auto deadline = std::chrono::steady_clock::now() + seconds(15);
		while (app.MessageQueue()->CountMessages() < 2
			&& std::chrono::steady_clock::now() < deadline)
			std::this_thread::yield();
		EXPECT_EQ(app.MessageQueue()->CountMessages(), 2);
		app.Release();
		std::string line;
		// It runs, launched with its path, and quits on the relaunch below.
		ASSERT_TRUE(instance.ReadLine(&line, 15000));
		second.lines.push_back(line);
		EXPECT_EQ(Instance({}).lines, kForwarded);
		while (instance.ReadLine(&line, 15000))
			second.lines.push_back(line);
		second.exitStatus = instance.Wait(15000);
	});
	app.PostMessage(RecordingApp::kHold);
	app.Run();
	scenario.join();
	EXPECT_EQ(app.Events(), std::vector<Event>{});
	EXPECT_EQ(second.lines, (std::vector<std::string>{"init running", "relaunch"}));
	EXPECT_EQ(second.exitStatus, 0);
}


TEST_F(SingleLaunchTest, ARequestWithdrawnBeforeItIsTakenIsNotCarriedOut)
{
	Watchdog watchdog{seconds(60)};
	RecordingApp app;
	ASSERT_EQ(app.InitCheck(), B_OK);
	std::thread scenario([&] {
		ASSERT_TRUE(app.WaitUntilHeld());
		// A start that asked for an answer and gave up on it (it opens its
		// paths itself), then one that did not ask.
		std::vector<uint8> withdrawn;
		ASSERT_EQ(BPrivate::LaunchSocketRequest::Flatten({File("first")}, &withdrawn, true),
			B_OK);
		EXPECT_EQ(SendRaw(SocketPath(), withdrawn), B_OK);
		EXPECT_EQ(SendRaw(SocketPath(), Request({File("second")})), B_OK);
		auto deadline = std::chrono::steady_clock::now() + seconds(15);
		while (app.MessageQueue()->CountMessages() < 2
			&& std::chrono::steady_clock::now() < deadline)
			std::this_thread::yield();
		app.Release();
		EXPECT_TRUE(app.WaitFor(1));
		be_app_messenger.SendMessage(B_QUIT_REQUESTED);
	});
	app.PostMessage(RecordingApp::kHold);
	app.Run();
	scenario.join();
	EXPECT_EQ(app.Events(), std::vector<Event>{Refs({Ref("second")})});
}
