#pragma once

// Programs of the build the tests run: ctest gives KESTRINE_BUILD_DIR (the
// build's top directory); a test started by hand from there finds them
// too.

#include <cstdlib>
#include <string>

namespace kestrine_test {

// relative: a path inside the build directory, such as "src/app/kestrine".
inline std::string
BuildPath(const std::string& relative)
{
	const char* build = std::getenv("KESTRINE_BUILD_DIR");
	return std::string(build != nullptr ? build : ".") + "/" + relative;
}

inline std::string
KestrinePath()
{
	return BuildPath("src/app/kestrine");
}

}	// namespace kestrine_test
