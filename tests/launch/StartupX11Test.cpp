// A second start with a startup identifier, forwarded to the running
// instance on a virtual X server: the instance completes that start (the
// "remove" message on the root) once the window it shows for it maps.

#include <chrono>
#include <cstdlib>
#include <string>

#include <poll.h>

#include <gtest/gtest.h>

#include "LaunchTestSupport.h"
#include "Subprocess.h"
#include "Watchdog.h"
#include "XvfbServer.h"

// Last: Xlib's macros (None) clash with names in the headers above.
#include "StartupListener.h"

using namespace launch_test;
using kestrine_test::StartupListener;

namespace {



class StartupX11Test : public LaunchTest {};

}	// namespace


TEST_F(StartupX11Test, AForwardedStartIsCompletedByTheRunningInstance)
{
	if (std::system("command -v Xvfb >/dev/null") != 0)
		GTEST_SKIP() << "Xvfb missing";
	kestrine_test::Watchdog watchdog{std::chrono::seconds(60)};
	kestrine_test::XvfbServer x;
	ASSERT_EQ(x.Start(), B_OK);
	const std::string display = "DISPLAY=" + x.Display();
	StartupListener listener(x.Display());
	ASSERT_TRUE(listener.IsOpen());

	kestrine_test::Subprocess running;
	// Runs until killed: it prints two lines for the forwarded start.
	ASSERT_EQ(running.Start(InstanceCommand({}), {display, "KESTRINE_TEST_QUIT_AFTER=3",
		"KESTRINE_TEST_WINDOW=1", "KESTRINE_TEST_CWD=" + fFiles.string()}), B_OK);
	std::string line;
	ASSERT_TRUE(running.ReadLine(&line));
	ASSERT_EQ(line, "init running");

	const std::string id = "launcher-7-test_TIME4242";
	InstanceResult second = Instance({File("first")},
		{display, "DESKTOP_STARTUP_ID=" + id});
	EXPECT_EQ(second.lines, std::vector<std::string>{"init already-running"});
	ASSERT_TRUE(running.ReadLine(&line));
	EXPECT_EQ(line, "refs " + File("first"));
	ASSERT_TRUE(running.ReadLine(&line));
	EXPECT_EQ(line, "startup " + id);
	EXPECT_EQ(listener.NextMessage(std::chrono::seconds(20)), "remove: ID=\"" + id + "\"");
	running.Kill();
	running.Wait();
}
