// The running program's launch socket fed what is not a request from this
// user: nothing, a request cut short or left hanging, trailing bytes,
// text, another message, one over the size cap, and (as root) a valid
// request from another user. The program keeps running, opens none of
// those paths, and still opens the path of the next real second start.

#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include <LaunchSocketRequest.h>
#include <Message.h>

#include "Wait.h"
#include "XvfbProgramTest.h"
#include "UnixSocket.h"

using namespace kestrine_test;
using namespace std::chrono_literals;
using kestrine_test::Subprocess;

namespace {

// Sends bytes on a connection of its own and ends the stream; false when
// the program would not take them all (it may close on an oversized one).
bool
SendRaw(const std::string& path, const std::string& bytes)
{
	int fd = kestrine_test::ConnectUnix(path);
	if (fd < 0)
		return false;
	size_t done = 0;
	while (done < bytes.size()) {
		ssize_t sent = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
		if (sent <= 0)
			break;
		done += static_cast<size_t>(sent);
	}
	close(fd);
	return done == bytes.size();
}


std::string
Request(const std::vector<std::string>& paths)
{
	std::vector<uint8> bytes;
	EXPECT_EQ(BPrivate::LaunchSocketRequest::Flatten(paths, &bytes), B_OK);
	return std::string(bytes.begin(), bytes.end());
}


class LaunchSocketFaultsTest : public XvfbProgramTest {
protected:
	// The one socket in the runtime directory's private folder.
	std::string SocketPath()
	{
		std::string found;
		std::error_code error;
		for (const auto& entry : std::filesystem::recursive_directory_iterator(
				RuntimeDirectory(), error)) {
			if (entry.is_socket())
				found = entry.path().string();
		}
		return found;
	}

	// Connects as nobody (a child that gives up root) and sends bytes;
	// true when it got through to the program, which may hang up on it
	// before all of them are sent.
	bool SendAsNobody(const std::string& socketPath, const std::string& bytes)
	{
		const passwd* nobody = getpwnam("nobody");
		if (nobody == nullptr)
			return false;
		pid_t child = fork();
		if (child == 0) {
			if (setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0
				|| setuid(nobody->pw_uid) != 0)
				_exit(2);
			int fd = kestrine_test::ConnectUnix(socketPath);
			if (fd < 0)
				_exit(1);
			send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
			close(fd);
			_exit(0);
		}
		int status = 0;
		return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)
			&& WEXITSTATUS(status) == 0;
	}
};

}	// namespace


TEST_F(LaunchSocketFaultsTest, GarbageOnTheSocketIsIgnoredAndTheNextStartStillOpens)
{
	std::string first = Node("first");
	std::string never = Node("never");
	std::string next = Node("next");
	Subprocess program;
	ASSERT_EQ(Start(program, {first}), B_OK);
	std::string firstWindow = WaitForWindow(TitleOf(first));
	ASSERT_FALSE(firstWindow.empty());
	const std::string socketPath = SocketPath();
	ASSERT_FALSE(socketPath.empty()) << "no launch socket under " << RuntimeDirectory();

	const std::string valid = Request({never});
	BMessage otherCode('Oth1');
	otherCode.AddString("path", never.c_str());
	std::vector<uint8> otherBytes;
	ASSERT_EQ(otherCode.Flatten(&otherBytes), B_OK);
	const struct {
		const char* what;
		std::string bytes;
	} cases[] = {
		{"nothing", ""},
		{"a request cut short", valid.substr(0, valid.size() - 5)},
		{"trailing bytes", valid + "x"},
		{"text", never + "\n"},
		{"another message", std::string(otherBytes.begin(), otherBytes.end())},
	};
	// A peer that sends half a request and then hangs on past the
	// program's deadline.
	int stalled = kestrine_test::ConnectUnix(socketPath);
	ASSERT_GE(stalled, 0);
	ASSERT_EQ(send(stalled, valid.data(), valid.size() / 2, MSG_NOSIGNAL),
		static_cast<ssize_t>(valid.size() / 2));
	for (const auto& test : cases)
		EXPECT_TRUE(SendRaw(socketPath, test.bytes)) << test.what;
	// Well formed but over the size cap: the program stops reading.
	SendRaw(socketPath, Request({never, "/" + std::string(1100 * 1024, 'a')}));

	bool askedAsNobody = false;
	if (geteuid() == 0) {
		// Let another user reach the socket, as a careless setup would,
		// and put everything back before the next start checks it.
		std::vector<std::pair<std::string, mode_t>> steps{{fRoot.string(), 0}, {RuntimeDirectory(), 0},
			{std::filesystem::path(socketPath).parent_path().string(), 0}, {socketPath, 0}};
		for (auto& [path, mode] : steps) {
			struct stat st;
			ASSERT_EQ(stat(path.c_str(), &st), 0);
			mode = st.st_mode & 07777;
			ASSERT_EQ(chmod(path.c_str(), path == socketPath ? 0666 : 0711), 0);
		}
		askedAsNobody = SendAsNobody(socketPath, valid);
		for (const auto& [path, mode] : steps)
			EXPECT_EQ(chmod(path.c_str(), mode), 0);
		EXPECT_TRUE(askedAsNobody) << "nobody could not reach the socket";
	}

	// The next real second start is heard, and hands over at once.
	Subprocess second;
	ASSERT_EQ(Start(second, {next}), B_OK);
	EXPECT_EQ(second.Wait(10000), 0) << "the second start did not hand over";
	EXPECT_FALSE(WaitForWindow(TitleOf(next)).empty());
	// Past the program's deadline: it has hung up on the stalled peer.
	pollfd hangUp = {stalled, POLLIN, 0};
	EXPECT_EQ(poll(&hangUp, 1, 30000), 1);
	send(stalled, valid.data() + valid.size() / 2, valid.size() - valid.size() / 2, MSG_NOSIGNAL);
	close(stalled);

	// Requests are handled in order: once a later start's window is up,
	// the socket has been read past the stalled peer's rest.
	std::string barrier = Node("barrier");
	Subprocess third;
	ASSERT_EQ(Start(third, {barrier}), B_OK);
	EXPECT_EQ(third.Wait(10000), 0) << "the third start did not hand over";
	EXPECT_FALSE(WaitForWindow(TitleOf(barrier)).empty());
	EXPECT_TRUE(Windows(TitleOf(never)).empty()) << "a path from garbage was opened";
	EXPECT_EQ(Windows(TitleOf(first)).size(), 1u);
	EXPECT_EQ(program.Wait(0), -1) << "the program ended";
	ASSERT_EQ(Type(firstWindow, "ctrl+q"), 0);
	EXPECT_EQ(program.Wait(15000), 0);
	if (geteuid() != 0)
		GTEST_SKIP() << "the request from another user needs root";
}
