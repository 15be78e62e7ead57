#pragma once

// A directory node and its entries, "." and ".." left out, in the order
// the file system gives them.
//
// One thread at a time may use a directory object.

#include <dirent.h>

#include <Node.h>

class BEntry;

class BDirectory : public BNode {
public:
	BDirectory() = default;
	explicit BDirectory(const entry_ref* ref);
	explicit BDirectory(const BEntry* entry);
	explicit BDirectory(const char* path);
	~BDirectory() override;

	// A symbolic link to a directory opens that directory. Fails with
	// B_NOT_A_DIRECTORY for other nodes, and with the reason
	// (B_PERMISSION_DENIED, ...) when the entries cannot be read.
	status_t SetTo(const entry_ref* ref);
	status_t SetTo(const BEntry* entry);
	status_t SetTo(const char* path);
	void Unset();

	// The directory's own entry.
	status_t GetEntry(BEntry* entry) const;

	// B_ENTRY_NOT_FOUND after the last entry.
	status_t GetNextRef(entry_ref* ref);
	status_t GetNextEntry(BEntry* entry, bool traverse = false);
	status_t Rewind();
	// The number of entries; starts the listing again.
	int32 CountEntries();

private:
	status_t _OpenEntries();

	DIR* fEntries = nullptr;	// owned
	// Registered, and pinned while set, so that the references made here
	// find the directory while any of them lives.
	dev_t fDevice = -1;
	ino_t fInode = static_cast<ino_t>(-1);
};
