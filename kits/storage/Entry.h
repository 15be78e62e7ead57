#pragma once

// An entry in a directory, by reference: the entry itself need not exist,
// but its directory must. With traversal, a symbolic link is replaced by
// what it points to, link after link.

#include <sys/stat.h>

#include <EntryRef.h>
#include <StorageDefs.h>
#include <SupportDefs.h>

class BDirectory;
class BPath;

class BEntry {
public:
	BEntry() = default;
	explicit BEntry(const entry_ref* ref, bool traverse = false);
	explicit BEntry(const char* path, bool traverse = false);
	BEntry(const BEntry& other) = default;
	BEntry& operator=(const BEntry& other) = default;
	virtual ~BEntry() = default;

	status_t SetTo(const entry_ref* ref, bool traverse = false);
	// The directory part of path is followed, the leaf only with traverse.
	status_t SetTo(const char* path, bool traverse = false);
	void Unset();
	status_t InitCheck() const { return fStatus; }

	bool Exists() const;
	// Of the entry itself (lstat): for a link, the link.
	status_t GetStat(struct stat* st) const;
	bool IsFile() const;
	bool IsDirectory() const;
	bool IsSymLink() const;

	status_t GetRef(entry_ref* ref) const;
	status_t GetPath(BPath* path) const;
	// buffer of B_FILE_NAME_LENGTH bytes; the root's name is "/".
	status_t GetName(char* buffer) const;
	// B_ENTRY_NOT_FOUND for the root.
	status_t GetParent(BEntry* parent) const;
	status_t GetParent(BDirectory* parent) const;

	bool operator==(const BEntry& other) const;
	bool operator!=(const BEntry& other) const { return !(*this == other); }

private:
	status_t _SetStatus(status_t status);
	status_t _Traverse();
	bool _IsType(mode_t type) const;

	entry_ref fRef;
	status_t fStatus = B_NO_INIT;
};
