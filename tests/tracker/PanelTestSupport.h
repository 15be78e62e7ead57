#pragma once

// For the open panel's tests: a directory tree made for one test, a target
// that keeps what the panel sends, and reading and driving the panel's
// window the way a user sees and uses it.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <FilePanel.h>
#include <Looper.h>
#include <Message.h>
#include <Point.h>

#include "MessageLog.h"

namespace tracker_test {

// A directory under /tmp, removed with everything in it (whatever its
// modes) at the end.
class TempTree {
public:
	TempTree();
	~TempTree();
	TempTree(const TempTree&) = delete;
	TempTree& operator=(const TempTree&) = delete;

	const std::string& Path() const { return fPath; }
	std::string operator/(const std::string& leaf) const { return fPath + "/" + leaf; }
	// Relative to Path(); false when the call failed.
	bool Directory(const std::string& leaf, mode_t mode = 0755) const;
	bool File(const std::string& leaf) const;
	bool Link(const std::string& leaf, const std::string& target) const;

private:
	std::string fPath;
};

// A looper that keeps a copy of every message it gets.
using TargetLooper = kestrine_test::RecordingLooper;

// The paths of a message's "refs", in order.
std::vector<std::string> RefPaths(const BMessage& message);

// What the panel shows, after its window has caught up.
std::vector<std::string> Rows(BFilePanel& panel);
std::vector<int32> SelectedRows(BFilePanel& panel);
std::string Location(BFilePanel& panel);
int32 RowIndex(BFilePanel& panel, const std::string& text);

// Input as a user gives it, in the panel's window; each returns once the
// window has answered it.
void ClickView(BFilePanel& panel, const char* name);
void ClickRow(BFilePanel& panel, const std::string& text, uint32 modifiers = 0);
void DoubleClickRow(BFilePanel& panel, const std::string& text);
void Key(BFilePanel& panel, const char* bytes, uint32 modifiers = 0);
// Ctrl+L, the text, Enter.
void TypePath(BFilePanel& panel, const std::string& path);

}	// namespace tracker_test
