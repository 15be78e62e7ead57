#pragma once

// An absolute path. Path() is null until the object is set.

#include <string>

#include <EntryRef.h>
#include <SupportDefs.h>

class BEntry;

class BPath {
public:
	BPath() = default;
	// See SetTo.
	explicit BPath(const char* path, const char* leaf = nullptr,
		bool normalize = false);
	explicit BPath(const entry_ref* ref);
	explicit BPath(const BEntry* entry);
	BPath(const BPath& other) = default;
	BPath& operator=(const BPath& other) = default;

	// path, with leaf appended when given (leaf must be relative). A path
	// that is relative or holds ".", ".." or repeated or trailing slashes,
	// or any path when normalize is true, is made absolute and clean; that
	// resolves the directory part as get_ref_for_path does and needs it to
	// exist. Any other path is taken as it is.
	status_t SetTo(const char* path, const char* leaf = nullptr,
		bool normalize = false);
	status_t SetTo(const entry_ref* ref);
	status_t SetTo(const BEntry* entry);
	status_t Append(const char* path, bool normalize = false);
	void Unset();
	status_t InitCheck() const { return fStatus; }

	const char* Path() const { return fStatus == B_OK ? fPath.c_str() : nullptr; }
	// The last component; "" for "/", null when unset.
	const char* Leaf() const;
	// B_ENTRY_NOT_FOUND for "/", which has no parent.
	status_t GetParent(BPath* parent) const;

	bool operator==(const BPath& other) const;
	bool operator!=(const BPath& other) const { return !(*this == other); }

private:
	status_t _SetStatus(status_t status);

	std::string fPath;
	status_t fStatus = B_NO_INIT;
};
