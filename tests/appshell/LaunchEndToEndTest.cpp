// The real binary on a virtual X server, launched the ways that used to
// lose a request or the program: a second start behind forty idle
// connections to the launch socket, second starts racing the instance as
// it quits, second starts naming the display differently, a path that is
// not there, and a window resized far past the screen under a memory limit.

#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "BuildPaths.h"
#include "UnixSocket.h"
#include "Wait.h"
#include "XvfbProgramTest.h"

using namespace kestrine_test;
using namespace std::chrono_literals;
using kestrine_test::Subprocess;

namespace {

class LaunchEndToEndTest : public XvfbProgramTest {
protected:
	// The program (or a second start) with this DISPLAY.
	status_t StartOn(Subprocess& program, const std::string& display,
		const std::vector<std::string>& paths, const std::vector<std::string>& prefix = {})
	{
		std::vector<std::string> argv = prefix;
		argv.push_back(KestrinePath());
		argv.insert(argv.end(), paths.begin(), paths.end());
		std::vector<std::string> environment = Environment();
		for (std::string& variable : environment) {
			if (variable.rfind("DISPLAY=", 0) == 0)
				variable = "DISPLAY=" + display;
		}
		return program.Start(argv, environment);
	}

	std::string SocketPath()
	{
		std::error_code error;
		for (const auto& entry : std::filesystem::recursive_directory_iterator(
				RuntimeDirectory(), error)) {
			if (entry.is_socket())
				return entry.path().string();
		}
		return "";
	}
};


// The process's (only) thread is in poll(2), as a second start is only
// while it waits for the instance's answer.
bool
WaitsInPoll(pid_t pid)
{
	std::ifstream syscall("/proc/" + std::to_string(pid) + "/syscall");
	std::string number;
	syscall >> number;
	return number == std::to_string(SYS_poll);
}

}	// namespace


TEST_F(LaunchEndToEndTest, FortyIdleConnectionsDoNotHoldUpASecondStart)
{
	Subprocess program;
	std::string first = Node("first");
	ASSERT_EQ(Start(program, {first}), B_OK);
	ASSERT_FALSE(WaitForWindow(TitleOf(first)).empty());
	std::string socketPath = SocketPath();
	ASSERT_FALSE(socketPath.empty());

	std::vector<int> idle;
	for (int i = 0; i < 40; i++) {
		int fd = ConnectUnix(socketPath);
		EXPECT_GE(fd, 0) << i;
		idle.push_back(fd);
	}
	// Its own deadline (the default) is shorter than the idle peers could
	// hold it up for, were they served one after another.
	std::string second = Node("second");
	Subprocess forwarder;
	ASSERT_EQ(Start(forwarder, {second}), B_OK);
	EXPECT_EQ(forwarder.Wait(15000), 0) << "the second start did not hand over";
	EXPECT_FALSE(WaitForWindow(TitleOf(second)).empty());
	for (int fd : idle)
		close(fd);
	EXPECT_EQ(program.Wait(0), -1) << "the program ended";

	ASSERT_EQ(Type(WaitForWindow(TitleOf(second)), "ctrl+q"), 0);
	EXPECT_EQ(program.Wait(15000), 0);
}


TEST_F(LaunchEndToEndTest, ASecondStartBehindTheInstancesEndStillGetsItsWindow)
{
	// While the about box is up the application handles nothing, so what
	// comes meanwhile waits in order: the node window asks to close (the
	// last one: the program is to end), or "Close all" is asked for, and
	// only then does a second start's request come in.
	const struct {
		const char* what;
		const char* keys;
	} cases[] = {
		{"the last window closed", "ctrl+w"},
		{"close all", "ctrl+q"},
	};
	for (const auto& test : cases) {
		SCOPED_TRACE(test.what);
		std::string first = Node(std::string("first ") + test.keys);
		std::string second = Node(std::string("second ") + test.keys);
		Subprocess program;
		ASSERT_EQ(Start(program, {first}), B_OK);
		std::string window = WaitForWindow(TitleOf(first));
		ASSERT_FALSE(window.empty());
		// F10 opens the Node menu; "About..." is its last item.
		ASSERT_EQ(Type(window, "F10 Down Down Down Return"), 0);
		std::string about = WaitForWindow("Brackwen");
		ASSERT_FALSE(about.empty());
		ASSERT_EQ(Type(window, test.keys), 0);

		Subprocess late;
		ASSERT_EQ(Start(late, {second}), B_OK);
		// The request is in before the about box goes: the start has sent
		// it and waits for the answer.
		ASSERT_TRUE(WaitUntil([&] { return WaitsInPoll(late.Pid()); }))
			<< "the second start never waited for an answer";
		ASSERT_EQ(Type(about, "Return"), 0);

		std::string secondWindow = WaitForWindow(TitleOf(second));
		ASSERT_FALSE(secondWindow.empty()) << "the request was lost";
		EXPECT_TRUE(WaitUntil([&] { return Windows(TitleOf(first)).empty(); }));
		ASSERT_EQ(Type(secondWindow, "ctrl+q"), 0);
		EXPECT_EQ(late.Wait(15000), 0);
		EXPECT_EQ(program.Wait(15000), 0);
	}
}


TEST_F(LaunchEndToEndTest, EveryNameOfTheDisplayReachesTheSameInstance)
{
	const std::string number = fX.Display().substr(1);
	Subprocess program;
	std::string first = Node("first");
	ASSERT_EQ(StartOn(program, ":" + number, {first}), B_OK);
	ASSERT_FALSE(WaitForWindow(TitleOf(first)).empty());

	for (const std::string& display : {":" + number + ".0", "unix:" + number,
			"unix:" + number + ".0"}) {
		SCOPED_TRACE(display);
		std::string node = Node("on-" + display);
		Subprocess second;
		ASSERT_EQ(StartOn(second, display, {node}), B_OK);
		// Handing over is ending at once; a start of its own would not.
		EXPECT_EQ(second.Wait(15000), 0);
		EXPECT_FALSE(WaitForWindow(TitleOf(node)).empty());
	}
	EXPECT_EQ(program.Wait(0), -1);
	ASSERT_EQ(Type(WaitForWindow(TitleOf(first)), "ctrl+q"), 0);
	EXPECT_EQ(program.Wait(15000), 0);
}


TEST_F(LaunchEndToEndTest, APathThatIsNotThereIsReportedAlikeByTheInstanceAndASecondStart)
{
	// Standard error joined to the output, which is what is read.
	const std::vector<std::string> joined{"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1"};
	std::string gone = Node("gone");
	std::filesystem::remove(gone);
	std::string first = Node("first");
	Subprocess program;
	ASSERT_EQ(StartOn(program, fX.Display(), {gone + "/one", first}, joined), B_OK);
	std::string line;
	ASSERT_TRUE(program.ReadLine(&line, 15000));
	EXPECT_EQ(line, "kestrine: " + gone + "/one: No such file or directory");
	ASSERT_FALSE(WaitForWindow(TitleOf(first)).empty());

	std::string second = Node("second");
	Subprocess forwarder;
	ASSERT_EQ(StartOn(forwarder, fX.Display(), {gone + "/two", second}, joined), B_OK);
	ASSERT_TRUE(forwarder.ReadLine(&line, 15000));
	EXPECT_EQ(line, "kestrine: " + gone + "/two: No such file or directory");
	EXPECT_FALSE(forwarder.ReadLine(&line, 15000)) << line;
	EXPECT_EQ(forwarder.Wait(15000), 0);
	EXPECT_FALSE(WaitForWindow(TitleOf(second)).empty());

	ASSERT_EQ(Type(WaitForWindow(TitleOf(first)), "ctrl+q"), 0);
	EXPECT_EQ(program.Wait(15000), 0);
}


TEST_F(LaunchEndToEndTest, AWindowResizedFarPastTheScreenUnderAMemoryLimitKeepsTheProgram)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
	GTEST_SKIP() << "a sanitizer's shadow memory does not fit an address space limit";
#endif
	if (fX.Run("command -v prlimit > /dev/null") != 0)
		GTEST_SKIP() << "prlimit missing";
	Subprocess program;
	std::string node = Node("huge");
	// Room for the program, far from room for a 30000 x 30000 frame (3.6 GB).
	ASSERT_EQ(StartOn(program, fX.Display(), {node}, {"prlimit", "--as=1500000000", "--"}),
		B_OK);
	std::string window = WaitForWindow(TitleOf(node));
	ASSERT_FALSE(window.empty());

	ASSERT_EQ(fX.Run("xdotool windowsize --sync " + window + " 30000 30000"), 0);
	// Handled once the window answers to keys again: Ctrl+W closes it,
	// and with it the program, normally.
	ASSERT_EQ(Type(window, "ctrl+w"), 0);
	EXPECT_EQ(program.Wait(15000), 0);
}
