#pragma once

// The fixture of the reliability tests that run the real binary on a
// virtual X server: a private directory for nodes and the runtime
// directory (where the launch socket lives), the program started with
// paths, its windows found by title, keys typed into them, and the nodes'
// typed attributes read as another program reads them.

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <SupportDefs.h>

#include <gtest/gtest.h>

#include "Subprocess.h"
#include "Watchdog.h"
#include "XvfbServer.h"

namespace reliability_test {

using namespace std::chrono_literals;

// A typed attribute: its type code and data.
struct TypedValue {
	uint32 type = 0;
	std::string data;
	bool operator==(const TypedValue& other) const = default;
};

// The typed attributes of path (user.haiku. xattrs), by name.
std::map<std::string, TypedValue> TypedAttributes(const std::string& path);
bool SetTypedAttribute(const std::string& path, const std::string& name, uint32 type,
	const std::string& data);

bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s);

std::string KestrinePath();

class EndToEndTest : public testing::Test {
protected:
	void SetUp() override;
	void TearDown() override;

	// An empty file in the nodes directory; its path.
	std::string Node(const std::string& name);
	std::string RuntimeDirectory() const { return (fRoot / "runtime").string(); }

	std::vector<std::string> Environment() const;
	// Starts the program with these paths.
	status_t Start(kestrine_test::Subprocess& program, const std::vector<std::string>& paths);

	// Ids of the program's mapped windows titled exactly title.
	std::vector<std::string> Windows(const std::string& title);
	// The one window titled title, waiting for it; empty if none came.
	std::string WaitForWindow(const std::string& title, std::chrono::milliseconds limit = 15s);
	static std::string TitleOf(const std::string& path) { return "Attributes of " + path; }

	// Keys typed into window (xdotool key names).
	int Type(const std::string& window, const std::string& keys);
	// Select all in the Edit menu, from the keyboard.
	int SelectAll(const std::string& window) { return Type(window, "F10 Right Up Up Up Return"); }
	// Waits until the clipboard offers the private target.
	bool ClipboardOffersAttributes();

	kestrine_test::Watchdog fWatchdog{std::chrono::seconds(150)};
	kestrine_test::XvfbServer fX;
	std::filesystem::path fRoot;
};

}	// namespace reliability_test
