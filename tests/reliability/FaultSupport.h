#pragma once

// Helpers for the fault tests of the file window: file systems mounted for
// one test (a tmpfs with options, an ext4 image on a loop device), the
// clipboard filled as another window's Copy fills it, a node's records as
// the window's rows hold them, and a command run to its end while its
// alerts are answered as a user would.
//
// Call everything from the test's thread, never holding a window's lock.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <Message.h>
#include <SupportDefs.h>

#include "WindowTestSupport.h"

namespace reliability_test {

// A file system of its own on a fresh directory, unmounted and removed at
// the end. Mounting needs root (and, for ext4, mkfs.ext4 and a loop
// device): the factories give nullptr and say why when they cannot.
class ScratchMount {
public:
	// options: the tmpfs mount options ("size=64k,nr_inodes=8").
	static std::unique_ptr<ScratchMount> Tmpfs(const std::string& options, std::string* why);
	// An ext4 image of megabytes MiB with 4 KiB blocks: each inode keeps its
	// xattrs in its own few spare bytes and one block.
	static std::unique_ptr<ScratchMount> Ext4(int megabytes, std::string* why);
	~ScratchMount();
	ScratchMount(const ScratchMount&) = delete;
	ScratchMount& operator=(const ScratchMount&) = delete;

	const std::string& Path() const { return fPath; }
	// Creates an empty file (root's, mode 0644); its path, empty on failure.
	std::string MakeFile(const std::string& leaf) const;
	bool RemountReadOnly();

private:
	ScratchMount() = default;

	std::string fBase;		// mkdtemp'd: the mount point and the image
	std::string fPath;		// the mount point
	std::string fImage;		// ext4 only
	bool fMounted = false;
};

bool IsRoot();

// One attribute clipboard message, as Copy makes it.
BMessage ItemMessage(const std::string& name, uint32 type, const std::string& data);
// Replaces the clipboard with these items, as a Copy in another window;
// AppendItems adds them after what it holds.
void CommitItems(const std::vector<BMessage>& items);
void AppendItems(const std::vector<BMessage>& items);
// Paste on, as the application sets it when the clipboard holds
// attributes.
void EnablePaste(window_test::OpenWindow& window);

// The window's attribute rows as records: name, type, data, read status.
struct RowRecord {
	std::string name;
	uint32 type = 0;
	std::string data;
	int32 readStatus = 0;
	bool operator==(const RowRecord& other) const = default;
};
std::vector<RowRecord> RowRecords(window_test::OpenWindow& window);

// Every xattr of path, name to value, as getfattr shows them (links
// themselves, not their targets).
std::map<std::string, std::string> AllXattrs(const std::string& path);

// Waits until the window has handled what was sent to it, answering each
// alert that comes meanwhile with answers[title] (a title without an answer
// fails the test and is answered with its last button). The alerts seen,
// in order.
std::vector<window_test::AlertSeen> AnswerUntilIdle(window_test::OpenWindow& window,
	const std::map<std::string, int32>& answers);

// The texts of the alerts titled title among seen.
std::vector<std::string> TextsOf(const std::vector<window_test::AlertSeen>& seen,
	const std::string& title);

}	// namespace reliability_test
