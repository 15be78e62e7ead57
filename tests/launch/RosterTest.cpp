/*
 * Launches a stub named xdg-open through be_roster and checks what the stub recorded about itself.
 * SetUp narrows PATH to a directory that holds only what InstallStub puts there, and passes the
 * record's place in the environment. The stub runs as a separate process, so a test calls Record,
 * which waits for the finished file, before it judges the outcome.
 */
#include <Roster.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Watchdog.h"
#include "Wait.h"

namespace fs = std::filesystem;
using kestrine_test::Watchdog;

namespace {

// Stands in for the desktop's xdg-open: records its arguments, where its
// standard streams lead, whether a descriptor of ours leaked into it and
// its session, then ends.
const char kStub[] = R"(#!/bin/sh
PATH=/usr/bin:/bin
streams=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2)
exec 3> "$KESTRINE_TEST_RECORD.tmp"
printf '%s\n' "$#" >&3
for argument in "$@"; do printf '[%s]\n' "$argument" >&3; done
printf '%s\n' "$streams" >&3
if [ -e "/proc/$$/fd/$KESTRINE_TEST_LEAKED_FD" ]; then echo leaked >&3; else echo closed >&3; fi
echo "$$" >&3
cut -d ' ' -f 6 "/proc/$$/stat" >&3
exec 3>&-
mv "$KESTRINE_TEST_RECORD.tmp" "$KESTRINE_TEST_RECORD"
)";

class RosterTest : public testing::Test {
protected:
	void SetUp() override
	{
		char pattern[] = "/tmp/kestrine-roster-test-XXXXXX";
		ASSERT_NE(mkdtemp(pattern), nullptr);
		fDirectory = pattern;
		fBin = fDirectory / "bin";
		fRecord = fDirectory / "record";
		ASSERT_TRUE(fs::create_directory(fBin));
		const char* path = getenv("PATH");
		fSavedPath = path != nullptr ? path : "";
		// Only the stub: never the desktop's own xdg-open.
		setenv("PATH", fBin.c_str(), 1);
		setenv("KESTRINE_TEST_RECORD", fRecord.c_str(), 1);
	}

	void TearDown() override
	{
		setenv("PATH", fSavedPath.c_str(), 1);
		std::error_code ignored;
		fs::remove_all(fDirectory, ignored);
	}

	void InstallStub(mode_t mode)
	{
		fs::path stub = fBin / "xdg-open";
		// The temporary stream is closed at the end of this statement. A file still open for
		// writing could not be executed.
		std::ofstream(stub) << kStub;
		// Sets the mode whatever the umask; 0644 gives a stub that is found but cannot be run.
		ASSERT_EQ(chmod(stub.c_str(), mode), 0);
	}

	// The stub's record, once it has written it.
	std::vector<std::string> Record(std::chrono::seconds limit = std::chrono::seconds(10))
	{
		// The stub writes under another name and renames the file when done, so once it exists it
		// is complete. If the limit passes first, the result is empty, and callers check the size
		// before indexing.
		kestrine_test::WaitUntil([&] { return fs::exists(fRecord); }, limit);
		std::vector<std::string> lines;
		std::ifstream in(fRecord);
		for (std::string line; std::getline(in, line);)
			lines.push_back(line);
		return lines;
	}

	fs::path fDirectory;
	fs::path fBin;
	fs::path fRecord;
	std::string fSavedPath;
};

// Neither running nor a zombie: someone waited for it.
bool
Reaped(pid_t pid, std::chrono::seconds limit = std::chrono::seconds(10))
{
	// Signal 0 only asks whether the process exists. It still succeeds for a zombie and fails with
	// ESRCH once the process has been waited for.
	return kestrine_test::WaitUntil([pid] { return kill(pid, 0) != 0 && errno == ESRCH; },
		limit);
}

}	// namespace


TEST_F(RosterTest, TextHtmlStartsXdgOpenWithTheArgumentAsItIs)
{
	Watchdog watchdog{std::chrono::seconds(30)};
	InstallStub(0755);
	// A descriptor without close-on-exec, as a careless library leaves one.
	int leaked = fcntl(STDERR_FILENO, F_DUPFD, 50);
	// The number is 50 or above, clear of descriptor 3, which the stub opens for its own record.
	ASSERT_GE(leaked, 50);
	setenv("KESTRINE_TEST_LEAKED_FD", std::to_string(leaked).c_str(), 1);

	// What a shell would split, expand or run.
	const char* url = "https://example.org/a b?q=\"x\"&y='z'; touch pwned $(id) `id` | > *";
	const char* args[] = {url};
	team_id team = -1;
	EXPECT_EQ(be_roster->Launch("text/html", 1, args, &team), B_OK);
	std::vector<std::string> record = Record();
	close(leaked);

	// One line for the argument count, one for the single argument, three for the streams, then
	// the leak check, the process id and the session id.
	ASSERT_EQ(record.size(), 8u);
	EXPECT_EQ(record[0], "1");
	std::string bracketed = "[";
	bracketed.append(url).append("]");
	EXPECT_EQ(record[1], bracketed);
	for (int fd = 0; fd < 3; fd++)
		EXPECT_EQ(record[2 + fd], "/dev/null") << "fd " << fd;
	EXPECT_EQ(record[5], "closed");
	// The stub's own process id must be the team that Launch returned, so the caller holds the
	// handler itself and not some process in between.
	EXPECT_EQ(record[6], std::to_string(team));
	// The sixth field of the stat file is the session id, which equals the process id only in a
	// session leader.
	EXPECT_EQ(record[7], std::to_string(team)) << "not a session leader";
	EXPECT_FALSE(fs::exists(fDirectory / "bin" / "pwned"));
	EXPECT_TRUE(Reaped(team));
}


TEST_F(RosterTest, WhatCannotBeLaunchedSaysWhy)
{
	const char* url = "https://example.org/";
	const char* args[] = {url};
	const char* nullArgs[] = {nullptr};
	// The B_BAD_VALUE rows install a working stub, so their status can come only from the check of
	// the type or the arguments.
	const struct {
		const char* what;
		mode_t stub;	// 0: none on PATH
		const char* type;
		int argc;
		const char* const* args;
		status_t status;
	} cases[] = {
		{"no type", 0755, nullptr, 1, args, B_BAD_VALUE},
		{"not a type", 0755, "html", 1, args, B_BAD_VALUE},
		{"a type with a space", 0755, "text/ html", 1, args, B_BAD_VALUE},
		{"arguments missing", 0755, "text/html", 1, nullptr, B_BAD_VALUE},
		{"a null argument", 0755, "text/html", 1, nullArgs, B_BAD_VALUE},
		{"negative count", 0755, "text/html", -1, args, B_BAD_VALUE},
		{"no handler for the type", 0755, "text/plain", 1, args,
			B_LAUNCH_FAILED_NO_PREFERRED_APP},
		{"no xdg-open on PATH", 0, "text/html", 1, args, B_LAUNCH_FAILED_APP_NOT_FOUND},
		{"xdg-open not executable", 0644, "text/html", 1, args, B_LAUNCH_FAILED_EXECUTABLE},
	};
	for (const auto& test : cases) {
		SCOPED_TRACE(test.what);
		// Clears the stub of the row before; in the row with mode 0 it stays absent.
		fs::remove(fBin / "xdg-open");
		if (test.stub != 0)
			InstallStub(test.stub);
		team_id team = -1;
		EXPECT_EQ(be_roster->Launch(test.type, test.argc, test.args, &team), test.status);
		// A failed launch must leave the caller's team untouched.
		EXPECT_EQ(team, -1);
	}
	InstallStub(0755);
	// Types ignore case, a null argument list is fine when the count is zero, and the team may be
	// left out.
	EXPECT_EQ(be_roster->Launch("TEXT/HTML", 0, nullptr), B_OK);
	std::vector<std::string> record = Record();
	ASSERT_FALSE(record.empty());
	EXPECT_EQ(record[0], "0");
}
