/*
 * Supports the fault tests by making small file systems that fail on demand and by driving a file
 * window over them. A scratch mount is built in steps inside one temporary directory, and its
 * destructor undoes whichever steps were reached. Clipboard items go in through one shared routine
 * that either replaces or appends, and the window's rows and the node's raw xattrs are read back
 * as plain copies for comparison. Alerts are answered on the calling thread while a second thread
 * waits for the window to go idle.
 */
#include "FaultSupport.h"

#include <sys/mount.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <thread>

#include <Clipboard.h>
#include <ListView.h>
#include <MenuItem.h>

#include <Attribute.h>
#include <AttributeItem.h>
#include <FileWindow.h>

#include <gtest/gtest.h>

namespace reliability_test {

namespace {

std::string
MakeBase()
{
	// mkdtemp replaces the X's in this array, so it must be writable; an empty result means
	// failure.
	char pattern[] = "/tmp/kestrine-reliability-XXXXXX";
	return mkdtemp(pattern) != nullptr ? pattern : "";
}

}	// namespace


std::unique_ptr<ScratchMount>
ScratchMount::Tmpfs(const std::string& options, std::string* why)
{
	if (!IsRoot()) {
		*why = "mounting a tmpfs needs root";
		return nullptr;
	}
	// The constructor is private, so make_unique could not reach it. From here an early return
	// lets the destructor remove the directory, without unmounting while fMounted is false.
	std::unique_ptr<ScratchMount> scratch(new ScratchMount);
	scratch->fBase = MakeBase();
	if (scratch->fBase.empty()) {
		*why = "no temporary directory";
		return nullptr;
	}
	scratch->fPath = scratch->fBase + "/mnt";
	std::filesystem::create_directory(scratch->fPath);
	if (mount("kestrine-test", scratch->fPath.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
			options.c_str()) != 0) {
		*why = std::string("cannot mount a tmpfs: ") + strerror(errno);
		return nullptr;
	}
	scratch->fMounted = true;
	return scratch;
}


std::unique_ptr<ScratchMount>
ScratchMount::Ext4(int megabytes, std::string* why)
{
	if (!IsRoot()) {
		*why = "mounting an ext4 image needs root";
		return nullptr;
	}
	if (access("/dev/loop-control", R_OK | W_OK) != 0) {
		*why = "no loop devices (/dev/loop-control)";
		return nullptr;
	}
	if (std::system("command -v mkfs.ext4 > /dev/null") != 0) {
		*why = "mkfs.ext4 missing";
		return nullptr;
	}
	std::unique_ptr<ScratchMount> scratch(new ScratchMount);
	scratch->fBase = MakeBase();
	if (scratch->fBase.empty()) {
		*why = "no temporary directory";
		return nullptr;
	}
	scratch->fPath = scratch->fBase + "/mnt";
	scratch->fImage = scratch->fBase + "/image";
	std::filesystem::create_directory(scratch->fPath);
	// With megabytes 8 this runs "truncate -s 8M", then formats that file. -F makes mkfs accept a
	// regular file, and leaving out the journal keeps its blocks free.
	std::string make = "truncate -s " + std::to_string(megabytes) + "M " + scratch->fImage
		+ " && mkfs.ext4 -q -F -b 4096 -O ^has_journal " + scratch->fImage
		+ " > /dev/null 2>&1";
	if (std::system(make.c_str()) != 0) {
		*why = "mkfs.ext4 failed";
		return nullptr;
	}
	std::string mountIt = "mount -o loop,nosuid,nodev " + scratch->fImage + " "
		+ scratch->fPath + " > /dev/null 2>&1";
	if (std::system(mountIt.c_str()) != 0) {
		*why = "cannot mount an ext4 image on a loop device";
		return nullptr;
	}
	scratch->fMounted = true;
	return scratch;
}


ScratchMount::~ScratchMount()
{
	// Unmounting comes before the removal, which would otherwise walk into the mounted file
	// system. If the mount is busy, it is detached lazily.
	if (fMounted && umount(fPath.c_str()) != 0)
		umount2(fPath.c_str(), MNT_DETACH);
	// A loop mount made by mount(8) lets its device go with the unmount.
	std::error_code ignored;
	if (!fBase.empty())
		std::filesystem::remove_all(fBase, ignored);
}


std::string
ScratchMount::MakeFile(const std::string& leaf) const
{
	std::string path = fPath + "/" + leaf;
	FILE* file = fopen(path.c_str(), "w");
	if (file == nullptr)
		return std::string();
	fclose(file);
	return path;
}


bool
ScratchMount::RemountReadOnly()
{
	// A remount replaces the mount's flags, so nosuid and nodev are repeated to keep them. The
	// kernel refuses while a file there is open for writing.
	return mount(nullptr, fPath.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
		nullptr) == 0;
}


bool
IsRoot()
{
	return geteuid() == 0;
}


BMessage
ItemMessage(const std::string& name, uint32 type, const std::string& data)
{
	// The size is passed explicitly, so data may contain NUL bytes.
	Attribute record(BString(name.c_str()), type, static_cast<uint32>(data.size()),
		reinterpret_cast<const uint8*>(data.data()), ReadNoError);
	return *record.GetMessage();
}


namespace {

void
Commit(const std::vector<BMessage>& items, bool clear)
{
	// ASSERT_TRUE returns from the function on failure, which is why this returns void.
	ASSERT_TRUE(be_clipboard->Lock());
	if (clear)
		be_clipboard->Clear();
	for (const BMessage& item : items)
		be_clipboard->Data()->AddMessage(AttributeClipboardType, &item);
	EXPECT_EQ(be_clipboard->Commit(), B_OK);
	be_clipboard->Unlock();
}

}	// namespace


void
CommitItems(const std::vector<BMessage>& items)
{
	Commit(items, true);
}


void
AppendItems(const std::vector<BMessage>& items)
{
	Commit(items, false);
}


void
EnablePaste(window_test::OpenWindow& window)
{
	window->pasteItem->SetEnabled(true);
}


std::vector<RowRecord>
RowRecords(window_test::OpenWindow& window)
{
	std::vector<RowRecord> rows;
	// The records are copied under the window's lock, so they stay valid after it is released.
	window->Lock();
	for (int32 i = 0; i < window->listView->CountItems(); i++) {
		auto* row = dynamic_cast<AttributeItem*>(window->listView->ItemAt(i));
		// Rows of another class are skipped, so the result can be shorter than the list.
		if (row == nullptr)
			continue;
		const Attribute* record = row->Record();
		rows.push_back({record->name.String(), record->type,
			std::string(reinterpret_cast<const char*>(record->data), record->size),
			static_cast<int32>(record->readStatus)});
	}
	window->Unlock();
	return rows;
}


std::map<std::string, std::string>
AllXattrs(const std::string& path)
{
	std::map<std::string, std::string> values;
	ssize_t size = llistxattr(path.c_str(), nullptr, 0);
	// No attributes and a failed call both give an empty map.
	if (size <= 0)
		return values;
	std::vector<char> names(static_cast<size_t>(size));
	size = llistxattr(path.c_str(), names.data(), names.size());
	// Names are NUL-terminated back to back: "user.a" then "user.bc" is 15 bytes, so i goes 0, 7,
	// 15. A failed second listing gives -1 and skips the loop.
	for (ssize_t i = 0; i < size; i += static_cast<ssize_t>(strlen(&names[i])) + 1) {
		const char* name = &names[i];
		ssize_t length = lgetxattr(path.c_str(), name, nullptr, 0);
		std::string value(static_cast<size_t>(std::max<ssize_t>(length, 0)), '\0');
		if (length > 0)
			length = lgetxattr(path.c_str(), name, value.data(), value.size());
		// Trims to what was read; an unreadable value stays in the map as an empty string.
		value.resize(static_cast<size_t>(std::max<ssize_t>(length, 0)));
		values[name] = value;
	}
	return values;
}


std::vector<window_test::AlertSeen>
AnswerUntilIdle(window_test::OpenWindow& window, const std::map<std::string, int32>& answers)
{
	std::vector<window_test::AlertSeen> seen;
	std::future<void> idle = std::async(std::launch::async, [&window] { window.Settle(); });
	for (;;) {
		// Idleness is sampled before the titles, so an empty title list counts only if it was read
		// after the window settled.
		bool settled = idle.wait_for(std::chrono::milliseconds(5)) == std::future_status::ready;
		std::vector<std::string> titles = window_test::VisibleAlerts();
		if (settled && titles.empty())
			break;
		for (const std::string& title : titles) {
			auto answer = answers.find(title);
			if (answer == answers.end()) {
				ADD_FAILURE() << "unexpected alert " << title;
				window_test::DismissAlerts();
				// The remaining titles are stale after the dismissal, so the next pass lists them
				// afresh.
				break;
			}
			window_test::AlertSeen alert;
			// An alert that could not be answered in time is not recorded; if still visible, the
			// next pass tries again.
			if (window_test::Answer(title.c_str(), answer->second, &alert,
					std::chrono::seconds(2)))
				seen.push_back(alert);
		}
	}
	return seen;
}


std::vector<std::string>
TextsOf(const std::vector<window_test::AlertSeen>& seen, const std::string& title)
{
	std::vector<std::string> texts;
	// Order and duplicates are kept, so tests can count repeated alerts.
	for (const window_test::AlertSeen& alert : seen) {
		if (alert.title == title)
			texts.push_back(alert.text);
	}
	return texts;
}

}	// namespace reliability_test
