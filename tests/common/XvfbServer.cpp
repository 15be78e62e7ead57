/*
 * Forks Xvfb and learns its display number through a pipe, then builds shell lines that run
 * against that display. The child's pid is the shared state: a positive value makes a second start
 * return at once, and stopping reaps the child and resets it. Commands need a successful start
 * first, since that sets the display string.
 */
#include "XvfbServer.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "ShellCommand.h"

namespace kestrine_test {

XvfbServer::~XvfbServer()
{
	Stop();
}


status_t
XvfbServer::Start(int width, int height)
{
	if (fPid > 0)
		return B_OK;
	int fds[2];
	if (pipe2(fds, O_CLOEXEC) != 0)
		return status_from_errno(errno);
	std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
	pid_t pid = fork();
	if (pid < 0) {
		close(fds[0]);
		close(fds[1]);
		return status_from_errno(errno);
	}
	if (pid == 0) {
		dup2(fds[1], 3);
		int null = open("/dev/null", O_RDWR);
		if (null >= 0) {
			dup2(null, 1);
			dup2(null, 2);
		}
		execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", screen.c_str(),
			"-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
		_exit(127);
	}
	// With the parent's write end closed, an Xvfb that dies or fails to exec gives end of file
	// here, ending the wait before the 15 seconds pass.
	close(fds[1]);
	fPid = pid;

	// Xvfb writes the display number once it accepts clients.
	std::string number;
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
	while (std::chrono::steady_clock::now() < deadline) {
		pollfd poller = {fds[0], POLLIN, 0};
		if (poll(&poller, 1, 200) > 0) {
			char buffer[32];
			ssize_t got = read(fds[0], buffer, sizeof(buffer));
			if (got <= 0)
				break;
			number.append(buffer, static_cast<size_t>(got));
			if (number.find('\n') != std::string::npos)
				break;
		}
	}
	close(fds[0]);
	// "5\n" becomes "5", so the display is ":5".
	while (!number.empty() && (number.back() == '\n' || number.back() == ' '))
		number.pop_back();
	if (number.empty()) {
		Stop();
		return B_TIMED_OUT;
	}
	fDisplay = ":" + number;
	return B_OK;
}


void
XvfbServer::Stop()
{
	if (fPid <= 0)
		return;
	kill(fPid, SIGTERM);
	// Up to 100 polls 20 ms apart give about two seconds to exit before SIGKILL.
	for (int i = 0; i < 100; i++) {
		if (waitpid(fPid, nullptr, WNOHANG) == fPid) {
			fPid = -1;
			return;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
	kill(fPid, SIGKILL);
	waitpid(fPid, nullptr, 0);
	fPid = -1;
}


int
XvfbServer::Run(const std::string& command, std::string* output, int timeoutSeconds) const
{
	// For display :5 and 20 seconds: DISPLAY=:5 timeout -k 2 20 sh -c '...'; SIGKILL follows two
	// seconds after an ignored SIGTERM.
	std::string line = "DISPLAY=" + fDisplay + " timeout -k 2 " + std::to_string(timeoutSeconds)
		+ " sh -c '" + command + "'";
	return RunShellLine(line, output);
}


bool
HaveXTools()
{
	return std::system("command -v Xvfb >/dev/null && command -v xdotool >/dev/null"
		" && command -v import >/dev/null") == 0;
}

}	// namespace kestrine_test
