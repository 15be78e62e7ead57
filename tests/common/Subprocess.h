#pragma once

// A child process for end-to-end tests: started with extra environment
// variables, its standard output read line by line with a deadline, its
// end waited for with a deadline. The destructor kills what still runs.

#include <string>
#include <sys/types.h>
#include <vector>

#include <SupportDefs.h>

namespace kestrine_test {

class Subprocess {
public:
	Subprocess() = default;
	~Subprocess();
	Subprocess(const Subprocess&) = delete;
	Subprocess& operator=(const Subprocess&) = delete;

	// environment: "NAME=value" entries added to (or replacing) ours.
	// withInput: standard input is a pipe that WriteLine feeds.
	status_t Start(const std::vector<std::string>& argv,
		const std::vector<std::string>& environment = {}, bool withInput = false);
	// text and a newline on the program's standard input.
	bool WriteLine(const std::string& text);
	// The next line of output without its newline; false at the end of the
	// output or when none came within timeoutMs.
	bool ReadLine(std::string* line, int timeoutMs = 10000);
	// The exit status, or -1 if it did not end within timeoutMs (it then
	// still runs) or ended by a signal.
	int Wait(int timeoutMs = 10000);
	void Kill();
	pid_t Pid() const { return fPid; }

private:
	pid_t fPid = -1;
	int fOutput = -1;
	int fInput = -1;
	std::string fBuffer;
	int fStatus = -1;
};

}	// namespace kestrine_test
