#pragma once

// Private to the storage kit. Linux cannot open a directory by device and
// inode, yet an entry_ref holds only those and a name. Every directory that
// a reference is made in is registered here, so that the reference can be
// turned back into a descriptor and a path.
//
// A registered directory is kept as an O_PATH descriptor while it is
// pinned: every entry_ref in it, and every BDirectory open on it, holds a
// pin. While it is held the inode stays in use, so its number cannot name
// another directory, the reference follows the directory through renames,
// and its path is read back from /proc/self/fd. Once the last pin goes, or
// beyond kMaxHeld held descriptors (the least recently used go first), the
// descriptor is released, keeping the last path and the file handle
// (name_to_handle_at, which carries the inode generation): a directory
// nothing refers to keeps no file system busy. Such a directory is
// reopened by path and accepted only when device, inode and handle still
// match, so a directory that reused the inode is refused rather than taken
// for the old one. Only the file systems without file handles fall back to
// device and inode alone.
//
// Thread-safe: any thread may call any member.

#include <sys/types.h>

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include <SupportDefs.h>

class DirectoryRegistry {
public:
	static DirectoryRegistry& Default();

	static constexpr size_t kMaxHeld = 256;

	// Records the directory that dirFd (any descriptor of a directory; the
	// caller keeps it) refers to, and returns its device and inode. On
	// success the caller holds a pin on it, for Unpin.
	status_t Register(int dirFd, dev_t* device, ino_t* directory);

	// Pins a registered directory: false (and no pin) when it is unknown.
	bool Pin(dev_t device, ino_t directory);
	// Gives a pin back; the last one releases the descriptor.
	void Unpin(dev_t device, ino_t directory);

	// A new O_PATH descriptor of the registered directory, which the caller
	// closes. B_ENTRY_NOT_FOUND when the directory is unknown or cannot be
	// found again; a directory that was removed still opens, empty.
	status_t Open(dev_t device, ino_t directory, int* fd);

	// The directory's absolute path as it is now; B_ENTRY_NOT_FOUND once it
	// was removed.
	status_t GetPath(dev_t device, ino_t directory, std::string* path);

	// How many descriptors are held; for tests.
	size_t CountHeld();

private:
	struct Record {
		int fd = -1;			// owned; -1 once released
		std::string path;		// set when released
		std::string handle;		// set when released; empty if unsupported
		uint64 lastUse = 0;
		size_t pins = 0;
	};
	using Key = std::pair<dev_t, ino_t>;

	// A new descriptor of a released directory, found again by its path.
	status_t _Reopen(const Key& key, const Record& record, int* fd);
	void _Hold(Record& record, int fd);
	void _Release(Record& record);
	void _ReleaseOldest();

	std::mutex fLock;
	std::map<Key, Record> fRecords;
	size_t fHeld = 0;
	uint64 fClock = 0;
};
