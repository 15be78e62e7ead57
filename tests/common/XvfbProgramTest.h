#pragma once

// The fixture of the tests that run the real binary on a virtual X server:
// a private directory for nodes, the runtime directory (where the launch
// socket lives) and programs put first on PATH; the program started with
// paths; its windows found by title; keys typed into them; and the nodes'
// typed attributes read as another program reads them.

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <SupportDefs.h>

#include <gtest/gtest.h>

#include "Subprocess.h"
#include "Watchdog.h"
#include "XvfbServer.h"

namespace kestrine_test {

// A typed attribute: its type code and data.
struct TypedValue {
	uint32 type = 0;
	std::string data;
	bool operator==(const TypedValue& other) const = default;
};

// The typed attributes of path (user.haiku. xattrs), by name.
std::map<std::string, TypedValue> TypedAttributes(const std::string& path);
// leaf: the attribute name as the xattr spells it (% and / escaped).
bool SetTypedAttribute(const std::string& path, const std::string& leaf, uint32 type,
	const std::string& data);

class XvfbProgramTest : public testing::Test {
protected:
	// base: where the private directory goes (empty: the temporary
	// directory); tools: programs besides Xvfb, xdotool and ImageMagick the
	// test runs, skipped without them.
	explicit XvfbProgramTest(std::string base = "/dev/shm",
		std::string tools = "xclip getfattr");

	void SetUp() override;
	void TearDown() override;

	// An empty file in the nodes directory (kept if it is there); its path.
	std::string Node(const std::string& name);
	std::string RuntimeDirectory() const { return (fRoot / "runtime").string(); }
	// Programs here come before the system's on the program's PATH.
	std::filesystem::path BinDirectory() const { return fRoot / "bin"; }

	std::vector<std::string> Environment() const;
	// Starts the program with these paths.
	status_t Start(Subprocess& program, const std::vector<std::string>& paths);

	// Ids of the program's mapped windows titled exactly title.
	std::vector<std::string> Windows(const std::string& title);
	// The one window titled title, waiting for it; empty if none came.
	std::string WaitForWindow(const std::string& title,
		std::chrono::milliseconds limit = std::chrono::seconds(15));
	// Whether any mapped window (the program's or not) is titled title.
	bool AnyWindowTitled(const std::string& title);
	static std::string TitleOf(const std::string& path) { return "Attributes of " + path; }

	// Keys typed into window (xdotool key names), which gets the keyboard
	// focus first.
	int Type(const std::string& window, const std::string& keys);
	// The menu bar from the keyboard: F10 opens Node, Right moves to Edit
	// with its first item (Cut) chosen, and Down steps over Copy, Paste and
	// Delete, whatever their state, and the separator. Counted from the
	// top, which the items added after Invert selection leave alone.
	int SelectAll(const std::string& window)
	{
		return Type(window, "F10 Right Down Down Down Down Return");
	}
	// Waits until the clipboard offers the private target.
	bool ClipboardOffersAttributes();
	// A barrier for "nothing happened" checks: the window has handled every
	// key and message that reached it before, as its menu bar opens on F10
	// (one more mapped window of the program) and closes on Escape.
	bool Settle(const std::string& window);

	Watchdog fWatchdog{std::chrono::seconds(150), "end-to-end test"};
	XvfbServer fX;
	std::filesystem::path fRoot;
	// xdotool's pause between keys.
	int fKeyDelayMs = 60;

private:
	std::string fBase;
	std::string fTools;
};

}	// namespace kestrine_test
