/*
 * Runs the program on an X server started for the test and reads the outcome from window lists,
 * the clipboard and extended attributes. SetUp starts the server and makes a temporary tree, and
 * Environment points programs at both, so Start works only after it. Window queries and keys are
 * shell commands on that display, and the waiting methods repeat a query until it fits. A typed
 * attribute is a type code followed by the data, a layout both free functions share.
 */
#include "XvfbProgramTest.h"

#include <sys/xattr.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "BuildPaths.h"
#include "Wait.h"

namespace kestrine_test {

namespace {

const char* const kTypedPrefix = "user.haiku.";

}	// namespace


std::map<std::string, TypedValue>
TypedAttributes(const std::string& path)
{
	std::map<std::string, TypedValue> attributes;
	// Asks only for the size. No attributes (0) and an error (-1) both give an empty map.
	ssize_t size = llistxattr(path.c_str(), nullptr, 0);
	if (size <= 0)
		return attributes;
	std::vector<char> names(static_cast<size_t>(size));
	size = llistxattr(path.c_str(), names.data(), names.size());
	// The names stand one after another, each ended by a zero byte, so the step is the length plus
	// one: user.a takes 7 bytes. If the second call fails, size is -1 and the loop does not run.
	for (ssize_t i = 0; i < size; i += static_cast<ssize_t>(strlen(&names[i])) + 1) {
		std::string name = &names[i];
		if (name.rfind(kTypedPrefix, 0) != 0)
			continue;
		// Linux allows no attribute value larger than this, so its size need not be asked for
		// first.
		std::string value(65536, '\0');
		ssize_t length = lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
		// The comparison is signed, so the -1 of a failed read is caught here too. A value of
		// exactly four bytes passes and has empty data.
		if (length < static_cast<ssize_t>(sizeof(uint32)))
			continue;
		TypedValue typed;
		// The code is in the machine's own byte order, as SetTypedAttribute writes it. Of a
		// 10-byte value, 4 bytes are the type and 6 the data.
		memcpy(&typed.type, value.data(), sizeof(uint32));
		typed.data = value.substr(sizeof(uint32), static_cast<size_t>(length) - sizeof(uint32));
		attributes[name.substr(strlen(kTypedPrefix))] = typed;
	}
	return attributes;
}


bool
SetTypedAttribute(const std::string& path, const std::string& leaf, uint32 type,
	const std::string& data)
{
	std::string value(reinterpret_cast<const char*>(&type), sizeof(type));
	value += data;
	// Flags of 0 create the attribute or replace an existing one.
	return setxattr(path.c_str(), (kTypedPrefix + leaf).c_str(), value.data(), value.size(), 0)
		== 0;
}


XvfbProgramTest::XvfbProgramTest(std::string base, std::string tools)
	:
	fBase(std::move(base)),
	fTools(std::move(tools))
{
}


void
XvfbProgramTest::SetUp()
{
	// With no tools named, the command stays true and succeeds.
	std::string check = "true";
	std::stringstream tools(fTools);
	for (std::string tool; tools >> tool;)
		check += " && command -v " + tool + " > /dev/null";
	if (!HaveXTools() || std::system(check.c_str()) != 0)
		GTEST_SKIP() << "Xvfb, xdotool, ImageMagick or one of " << fTools << " missing";
	ASSERT_EQ(fX.Start(), B_OK);
	std::filesystem::path base = fBase.empty() ? std::filesystem::temp_directory_path()
		: std::filesystem::path(fBase);
	std::string pattern = (base / "kestrine-xvfb-XXXXXX").string();
	ASSERT_NE(mkdtemp(pattern.data()), nullptr);
	fRoot = pattern;
	std::filesystem::create_directories(fRoot / "runtime");
	std::filesystem::permissions(fRoot / "runtime", std::filesystem::perms::owner_all);
	std::filesystem::create_directories(fRoot / "nodes");
	std::filesystem::create_directories(fRoot / "bin");
}


void
XvfbProgramTest::TearDown()
{
	// The X server goes first, taking its clients (xclip, which serves the
	// clipboard in the background) with it.
	fX.Stop();
	std::error_code ignored;
	if (!fRoot.empty())
		std::filesystem::remove_all(fRoot, ignored);
}


std::string
XvfbProgramTest::Node(const std::string& name)
{
	std::filesystem::path path = fRoot / "nodes" / name;
	FILE* file = fopen(path.c_str(), "a");
	if (file != nullptr)
		fclose(file);
	return path.string();
}


std::vector<std::string>
XvfbProgramTest::Environment() const
{
	const char* path = std::getenv("PATH");
	// BinDirectory comes before the inherited PATH, so a program placed there hides one of the
	// same name.
	return {"DISPLAY=" + fX.Display(), "KESTRINE_DISPLAY_BACKEND=x11",
		"XDG_RUNTIME_DIR=" + RuntimeDirectory(),
		"PATH=" + BinDirectory().string() + ":" + (path != nullptr ? path : "/usr/bin:/bin")};
}


status_t
XvfbProgramTest::Start(Subprocess& program, const std::vector<std::string>& paths)
{
	std::vector<std::string> argv{KestrinePath()};
	argv.insert(argv.end(), paths.begin(), paths.end());
	return program.Start(argv, Environment());
}


std::vector<std::string>
XvfbProgramTest::Windows(const std::string& title)
{
	std::string out;
	// Run quotes the command in single quotes: none may appear in it.
	fX.Run("for w in $(xdotool search --onlyvisible --classname kestrine); do"
		" echo \"$w $(xdotool getwindowname $w)\"; done", &out, 10);
	std::vector<std::string> found;
	std::stringstream lines(out);
	for (std::string line; std::getline(lines, line);) {
		// Splits at the first space only: 123 My file gives the id 123 and the title My file. The
		// titles are compared here as plain text, so characters special to a pattern need no care.
		size_t space = line.find(' ');
		if (space != std::string::npos && line.substr(space + 1) == title)
			found.push_back(line.substr(0, space));
	}
	return found;
}


std::string
XvfbProgramTest::WaitForWindow(const std::string& title, std::chrono::milliseconds limit)
{
	std::string found;
	// Two windows with the title count as not found yet. On a timeout found is still empty, which
	// is how the caller learns of it.
	WaitUntil([&] {
		std::vector<std::string> windows = Windows(title);
		if (windows.size() != 1)
			return false;
		found = windows[0];
		return true;
	}, limit);
	return found;
}


bool
XvfbProgramTest::AnyWindowTitled(const std::string& title)
{
	std::string out;
	// Looks once without waiting, so a negative answer means something only after the program has
	// handled its input, as after Settle.
	fX.Run("xdotool search --onlyvisible --name \"^" + title + "$\"", &out, 10);
	return !out.empty();
}


int
XvfbProgramTest::Type(const std::string& window, const std::string& keys)
{
	// The keys are sent only after the window has the focus, and not at all if focusing fails.
	// They go in unquoted, so Down Return is two keys.
	return fX.Run("xdotool windowfocus --sync " + window + " && xdotool key --delay "
		+ std::to_string(fKeyDelayMs) + " " + keys);
}


bool
XvfbProgramTest::ClipboardOffersAttributes()
{
	return WaitUntil([&] {
		std::string targets;
		// Asks for the list of offered types, not the content. It is polled because the program
		// may take the clipboard some time after the key.
		fX.Run("xclip -selection clipboard -t TARGETS -o 2>/dev/null", &targets, 5);
		return targets.find("application/x-kestrine-attribute") != std::string::npos;
	});
}



bool
XvfbProgramTest::Settle(const std::string& window)
{
	auto mapped = [&] {
		std::string out;
		fX.Run("xdotool search --onlyvisible --classname kestrine", &out, 10);
		std::stringstream ids(out);
		size_t count = 0;
		for (std::string id; ids >> id;)
			count++;
		return count;
	};
	// One more window than before shows that the menu opened, and the old count that it closed; by
	// then the program has worked through the keys sent earlier.
	const size_t before = mapped();
	return Type(window, "F10") == 0 && WaitUntil([&] { return mapped() == before + 1; })
		&& Type(window, "Escape") == 0 && WaitUntil([&] { return mapped() == before; });
}

}	// namespace kestrine_test
