#pragma once

// A reference to a directory entry: the device and inode of the directory
// that holds it, and its name there. The entry itself need not exist.
//
// While a reference lives it pins its directory in the storage kit's
// registry, which keeps that directory open (so the reference follows it
// through renames); once no reference to a directory lives, nothing of it
// stays open and its file system is not kept busy. A reference whose
// device or directory is set directly keeps the pin it had until it is
// assigned or destroyed; copying it pins what it names.

#include <sys/types.h>

#include <SupportDefs.h>

struct entry_ref {
	entry_ref() = default;
	entry_ref(dev_t device, ino_t directory, const char* name);
	entry_ref(const entry_ref& other);
	entry_ref(entry_ref&& other) noexcept;
	~entry_ref();

	entry_ref& operator=(const entry_ref& other);
	entry_ref& operator=(entry_ref&& other) noexcept;

	status_t set_name(const char* name);

	// Two references are equal when they name the same entry: same device,
	// same directory, same name byte for byte.
	bool operator==(const entry_ref& other) const;
	bool operator!=(const entry_ref& other) const { return !(*this == other); }

	dev_t device = -1;
	ino_t directory = static_cast<ino_t>(-1);
	char* name = nullptr;	// owned

private:
	friend class BDirectory;
	friend status_t get_ref_for_path(const char* path, entry_ref* ref);

	enum class Pinning { Adopt, Take };
	// Names directory; Adopt takes over a pin the caller holds on it, Take
	// pins it now.
	void _SetDirectory(dev_t device, ino_t directory, Pinning pinning);
	void _Pin();
	void _Unpin();

	// What this reference pins, which device and directory may no longer
	// say when they were set directly.
	dev_t fPinnedDevice = -1;
	ino_t fPinnedDirectory = static_cast<ino_t>(-1);
	bool fPinned = false;
};

// Sets ref to the entry that path names. The entry need not exist, but the
// directory that would hold it must (B_ENTRY_NOT_FOUND otherwise). The
// directory part is resolved as the kernel resolves it ("a/../b", "./x",
// links); the leaf is not, so a link stays the link. Trailing slashes are
// dropped, a leaf "." or ".." names that directory by its own entry, and
// "/" is the entry "." of the root. Relative paths start at the working
// directory. A reference made this way resolves back (BPath, BEntry, BNode)
// in this process only.
status_t get_ref_for_path(const char* path, entry_ref* ref);
