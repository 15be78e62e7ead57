/*
 * Runs the line through popen and reads its output to the end before pclose, so a long output
 * can't block the child; a shell killed by a signal gives -1.
 */
#include "ShellCommand.h"

#include <sys/wait.h>

#include <cstdio>

namespace kestrine_test {

int
RunShellLine(const std::string& line, std::string* output)
{
	FILE* pipe = popen(line.c_str(), "r");
	if (pipe == nullptr)
		return -1;
	std::string text;
	char buffer[4096];
	size_t got;
	while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
		text.append(buffer, got);
	int status = pclose(pipe);
	if (output != nullptr)
		*output = text;
	if (!WIFEXITED(status))
		return -1;
	int code = WEXITSTATUS(status);
	return code == 124 ? -1 : code;
}

}	// namespace kestrine_test
