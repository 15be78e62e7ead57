/*
 * Runs a child process with its standard output, and on request its input, on pipes, and talks
 * with it by lines. Start forks; ReadLine gathers bytes in fBuffer and hands them out line by
 * line; Wait and Kill reap the child and set fPid to -1, which marks that there is none. The
 * destructor kills and reaps a remaining child before it closes the pipes.
 */
#include "Subprocess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace kestrine_test {

Subprocess::~Subprocess()
{
	Kill();
	if (fOutput >= 0)
		close(fOutput);
	if (fInput >= 0)
		close(fInput);
}


status_t
Subprocess::Start(const std::vector<std::string>& argv,
	const std::vector<std::string>& environment, bool withInput)
{
	if (argv.empty() || fPid > 0)
		return B_BAD_VALUE;
	int fds[2];
	if (pipe2(fds, O_CLOEXEC) != 0)
		return status_from_errno(errno);
	int input[2] = {-1, -1};
	if (withInput && pipe2(input, O_CLOEXEC) != 0) {
		status_t error = status_from_errno(errno);
		close(fds[0]);
		close(fds[1]);
		return error;
	}

	// Built before fork: the child only execs.
	std::vector<std::string> env;
	for (char** entry = environ; *entry != nullptr; entry++) {
		std::string text = *entry;
		std::string name = text.substr(0, text.find('='));
		bool replaced = false;
		// An inherited entry is dropped when the caller gives the same name, so LANG=C replaces an
		// inherited LANG rather than standing beside it in the list.
		for (const std::string& added : environment)
			replaced = replaced || added.substr(0, added.find('=')) == name;
		if (!replaced)
			env.push_back(text);
	}
	env.insert(env.end(), environment.begin(), environment.end());
	std::vector<char*> envp;
	for (std::string& entry : env)
		envp.push_back(entry.data());
	envp.push_back(nullptr);
	std::vector<std::string> args = argv;
	std::vector<char*> argp;
	for (std::string& arg : args)
		argp.push_back(arg.data());
	argp.push_back(nullptr);

	pid_t pid = fork();
	if (pid < 0) {
		status_t error = status_from_errno(errno);
		for (int fd : {fds[0], fds[1], input[0], input[1]}) {
			if (fd >= 0)
				close(fd);
		}
		return error;
	}
	if (pid == 0) {
		// The copies dup2 makes don't carry close-on-exec, so the program keeps 1 and 0 while the
		// pipes' own descriptors close at exec.
		dup2(fds[1], 1);
		if (input[0] >= 0)
			dup2(input[0], 0);
		execvpe(argp[0], argp.data(), envp.data());
		// Reached when the exec failed: Start still returns B_OK, and the caller learns of it as
		// exit code 127 from Wait. _exit skips the exit handlers copied from the parent.
		_exit(127);
	}
	// If the parent kept this write end open, ReadLine would never see the end of the output.
	close(fds[1]);
	if (input[0] >= 0)
		close(input[0]);
	fInput = input[1];
	fOutput = fds[0];
	fPid = pid;
	return B_OK;
}


bool
Subprocess::WriteLine(const std::string& text)
{
	if (fInput < 0)
		return false;
	std::string line = text + "\n";
	size_t done = 0;
	while (done < line.size()) {
		ssize_t wrote = write(fInput, line.data() + done, line.size() - done);
		if (wrote < 0 && errno == EINTR)
			continue;
		if (wrote <= 0)
			return false;
		done += static_cast<size_t>(wrote);
	}
	return true;
}


bool
Subprocess::ReadLine(std::string* line, int timeoutMs)
{
	auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
	for (;;) {
		size_t newline = fBuffer.find('\n');
		if (newline != std::string::npos) {
			*line = fBuffer.substr(0, newline);
			fBuffer.erase(0, newline + 1);
			return true;
		}
		if (fOutput < 0)
			return false;
		auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
			deadline - std::chrono::steady_clock::now()).count();
		if (left <= 0)
			return false;
		pollfd poller = {fOutput, POLLIN, 0};
		// A timeout or an interrupted poll goes round again, where the deadline decides.
		if (poll(&poller, 1, static_cast<int>(left)) <= 0)
			continue;
		char buffer[4096];
		ssize_t got = read(fOutput, buffer, sizeof(buffer));
		if (got <= 0) {
			close(fOutput);
			fOutput = -1;
			// Text after the last newline still counts as a line; the call after it returns false.
			if (!fBuffer.empty()) {
				*line = fBuffer;
				fBuffer.clear();
				return true;
			}
			return false;
		}
		fBuffer.append(buffer, static_cast<size_t>(got));
	}
}


int
Subprocess::Wait(int timeoutMs)
{
	if (fPid <= 0)
		return fStatus;
	auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
	for (;;) {
		int status = 0;
		pid_t done = waitpid(fPid, &status, WNOHANG);
		if (done == fPid) {
			fPid = -1;
			fStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
			return fStatus;
		}
		// The child keeps running and can be waited for again. A death by signal gives -1 too, so
		// the result alone doesn't tell the two apart.
		if (std::chrono::steady_clock::now() >= deadline)
			return -1;
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
}


void
Subprocess::Kill()
{
	// Without this check, kill would get -1 once the child is reaped, which signals every process
	// the caller is allowed to signal.
	if (fPid <= 0)
		return;
	kill(fPid, SIGKILL);
	waitpid(fPid, nullptr, 0);
	fPid = -1;
}

}	// namespace kestrine_test
