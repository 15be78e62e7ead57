/*
 * Runs the kestrine binary on a test's own X display, drives it with xdotool and reads the outcome
 * straight from the files' xattrs. SetUp starts the display and makes the temporary tree that
 * Node, Start, Type and the window searches depend on. A test therefore creates its nodes, starts
 * the program on them and finds a window before sending keys. Window and clipboard state come from
 * shell commands run afresh, so waiting means polling through Eventually.
 */
#include "EndToEndFixture.h"

#include <sys/xattr.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

namespace reliability_test {

namespace {

const char* const kTypedPrefix = "user.haiku.";

}	// namespace


// A typed value is the four type bytes in host order, then the data: an int32 takes 8 bytes and
// yields 4 bytes of data. An unreadable path and one without xattrs both give an empty map.
std::map<std::string, TypedValue>
TypedAttributes(const std::string& path)
{
	std::map<std::string, TypedValue> attributes;
	ssize_t size = llistxattr(path.c_str(), nullptr, 0);
	if (size <= 0)
		return attributes;
	std::vector<char> names(static_cast<size_t>(size));
	size = llistxattr(path.c_str(), names.data(), names.size());
	// Names come back NUL-terminated one after another, so each step is the length plus one.
	for (ssize_t i = 0; i < size; i += static_cast<ssize_t>(strlen(&names[i])) + 1) {
		std::string name = &names[i];
		if (name.rfind(kTypedPrefix, 0) != 0)
			continue;
		std::string value(65536, '\0');
		ssize_t length = lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
		// The cast keeps this comparison signed; otherwise a failed read's -1 would convert to a
		// huge length and pass.
		if (length < static_cast<ssize_t>(sizeof(uint32)))
			continue;
		TypedValue typed;
		memcpy(&typed.type, value.data(), sizeof(uint32));
		typed.data = value.substr(sizeof(uint32), static_cast<size_t>(length) - sizeof(uint32));
		attributes[name.substr(strlen(kTypedPrefix))] = typed;
	}
	return attributes;
}


bool
SetTypedAttribute(const std::string& path, const std::string& name, uint32 type,
	const std::string& data)
{
	std::string value(reinterpret_cast<const char*>(&type), sizeof(type));
	value += data;
	return setxattr(path.c_str(), (kTypedPrefix + name).c_str(), value.data(), value.size(), 0)
		== 0;
}


// The condition is tested before the deadline, so it runs at least once, and a slow condition can
// overrun the limit.
bool
Eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
	auto deadline = std::chrono::steady_clock::now() + limit;
	while (!condition()) {
		if (std::chrono::steady_clock::now() > deadline)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
	}
	return true;
}


std::string
KestrinePath()
{
	const char* build = std::getenv("KESTRINE_BUILD_DIR");
	return std::string(build != nullptr ? build : ".") + "/src/app/kestrine";
}


void
EndToEndTest::SetUp()
{
	if (!kestrine_test::HaveXTools()
		|| std::system("command -v xclip > /dev/null && command -v getfattr > /dev/null") != 0)
		GTEST_SKIP() << "Xvfb, xdotool, ImageMagick, xclip or getfattr missing";
	ASSERT_EQ(fX.Start(), B_OK);
	std::string pattern = "/dev/shm/kestrine-reliability-XXXXXX";
	// mkdtemp fills in the X's in place. fRoot is set only on success, so TearDown, which also
	// runs after a skip, has nothing to remove until then.
	ASSERT_NE(mkdtemp(pattern.data()), nullptr);
	fRoot = pattern;
	std::filesystem::create_directories(fRoot / "runtime");
	std::filesystem::permissions(fRoot / "runtime", std::filesystem::perms::owner_all);
	std::filesystem::create_directories(fRoot / "nodes");
}


void
EndToEndTest::TearDown()
{
	// The X server goes first, taking its clients (xclip) with it.
	fX.Stop();
	std::error_code ignored;
	if (!fRoot.empty())
		std::filesystem::remove_all(fRoot, ignored);
}


std::string
EndToEndTest::Node(const std::string& name)
{
	std::filesystem::path path = fRoot / "nodes" / name;
	FILE* file = fopen(path.c_str(), "w");
	if (file != nullptr)
		fclose(file);
	return path.string();
}


std::vector<std::string>
EndToEndTest::Environment() const
{
	const char* path = std::getenv("PATH");
	return {"DISPLAY=" + fX.Display(), "KESTRINE_DISPLAY_BACKEND=x11",
		"XDG_RUNTIME_DIR=" + RuntimeDirectory(),
		"PATH=" + std::string(path != nullptr ? path : "/usr/bin:/bin")};
}


status_t
EndToEndTest::Start(kestrine_test::Subprocess& program, const std::vector<std::string>& paths)
{
	std::vector<std::string> argv{KestrinePath()};
	argv.insert(argv.end(), paths.begin(), paths.end());
	return program.Start(argv, Environment());
}


std::vector<std::string>
EndToEndTest::Windows(const std::string& title)
{
	std::string out;
	fX.Run("for w in $(xdotool search --onlyvisible --classname kestrine); do"
		" echo \"$w $(xdotool getwindowname $w)\"; done", &out, 10);
	std::vector<std::string> found;
	std::stringstream lines(out);
	for (std::string line; std::getline(lines, line);) {
		// Only the first space splits, so "123 my file" keeps the title "my file".
		size_t space = line.find(' ');
		if (space != std::string::npos && line.substr(space + 1) == title)
			found.push_back(line.substr(0, space));
	}
	return found;
}


std::string
EndToEndTest::WaitForWindow(const std::string& title, std::chrono::milliseconds limit)
{
	std::string found;
	Eventually([&] {
		std::vector<std::string> windows = Windows(title);
		// Several windows with one title count as not found yet, and the result stays empty at the
		// limit.
		if (windows.size() != 1)
			return false;
		found = windows[0];
		return true;
	}, limit);
	return found;
}


int
EndToEndTest::Type(const std::string& window, const std::string& keys)
{
	// The keys go to whichever window has the focus, so focusing must succeed first.
	return fX.Run("xdotool windowfocus --sync " + window + " && xdotool key --delay 60 " + keys);
}


bool
EndToEndTest::ClipboardOffersAttributes()
{
	return Eventually([&] {
		std::string targets;
		fX.Run("xclip -selection clipboard -t TARGETS -o 2>/dev/null", &targets, 5);
		return targets.find("application/x-kestrine-attribute") != std::string::npos;
	});
}

}	// namespace reliability_test
