#pragma once

// Runs one shell line (already holding its environment and its timeout
// command) and gathers what it prints.

#include <string>

namespace kestrine_test {

// The line's exit code; -1 when it could not run, was killed, or timeout(1)
// ended it (code 124). output, when given, gets its standard output.
int RunShellLine(const std::string& line, std::string* output);

}	// namespace kestrine_test
