#pragma once

// A virtual X server for end-to-end tests, started by the test itself.
//
// Start() runs `Xvfb -displayfd` with -noreset (so root properties and
// selections survive the last client) on a free display it chooses, waits
// until it is ready and returns B_OK; Display() is then ":N". The
// destructor (or Stop) ends it. Run() runs a command line with DISPLAY set
// to this server and returns its output; RunWithTimeout ends the command
// if it takes longer (xdotool search without a timeout hangs forever).

#include <string>
#include <sys/types.h>

#include <SupportDefs.h>

namespace kestrine_test {

class XvfbServer {
public:
	XvfbServer() = default;
	~XvfbServer();
	XvfbServer(const XvfbServer&) = delete;
	XvfbServer& operator=(const XvfbServer&) = delete;

	status_t Start(int width = 1024, int height = 768);
	void Stop();
	bool IsRunning() const { return fPid > 0; }
	const std::string& Display() const { return fDisplay; }

	// Runs command (through /bin/sh) with DISPLAY set; stdout into output.
	// Returns the exit status, or -1 when it could not run or timed out.
	int Run(const std::string& command, std::string* output = nullptr,
		int timeoutSeconds = 20) const;

private:
	pid_t fPid = -1;
	std::string fDisplay;
};

// True when the programs the end-to-end tests drive are installed.
bool HaveXTools();

}	// namespace kestrine_test
