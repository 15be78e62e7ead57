/*
 * Keeps references to directory entries: an owned copy of the name plus at most one pin on a
 * directory in the default DirectoryRegistry. The public fields say what is named and the fPinned
 * fields what was really pinned, and a pin is released by the latter, since callers may change the
 * former directly. get_ref_for_path splits a path into directory and leaf, registers the
 * directory, and hands the pin it gets to the reference through _SetDirectory.
 */
#include <EntryRef.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include <StorageDefs.h>

#include "DirectoryRegistry.h"
#include <FileDescriptor.h>

entry_ref::entry_ref(dev_t device, ino_t directory, const char* name)
	:
	device(device),
	directory(directory)
{
	set_name(name);
	_Pin();
}


entry_ref::entry_ref(const entry_ref& other)
	:
	device(other.device),
	directory(other.directory)
{
	set_name(other.name);
	_Pin();
}


// The pin moves along with its flag, so the registry is not called, and other, left with no name
// and no pin, releases nothing when destroyed.
entry_ref::entry_ref(entry_ref&& other) noexcept
	:
	device(other.device),
	directory(other.directory),
	name(std::exchange(other.name, nullptr)),
	fPinnedDevice(other.fPinnedDevice),
	fPinnedDirectory(other.fPinnedDirectory),
	fPinned(std::exchange(other.fPinned, false))
{
}


entry_ref::~entry_ref()
{
	_Unpin();
	free(name);
}


entry_ref&
entry_ref::operator=(const entry_ref& other)
{
	if (this != &other) {
		_SetDirectory(other.device, other.directory, Pinning::Take);
		set_name(other.name);
	}
	return *this;
}


entry_ref&
entry_ref::operator=(entry_ref&& other) noexcept
{
	if (this != &other) {
		// Both the old pin and the old name must go before the fields are overwritten, or nothing
		// would be left to release them by. On self-assignment this would drop what is being
		// moved, hence the check.
		_Unpin();
		device = other.device;
		directory = other.directory;
		free(name);
		name = std::exchange(other.name, nullptr);
		fPinnedDevice = other.fPinnedDevice;
		fPinnedDirectory = other.fPinnedDirectory;
		fPinned = std::exchange(other.fPinned, false);
	}
	return *this;
}


void
entry_ref::_SetDirectory(dev_t newDevice, ino_t newDirectory, Pinning pinning)
{
	if (fPinned && fPinnedDevice == newDevice && fPinnedDirectory == newDirectory) {
		// Already pinned: a pin handed over is one too many.
		if (pinning == Pinning::Adopt)
			DirectoryRegistry::Default().Unpin(newDevice, newDirectory);
		device = newDevice;
		directory = newDirectory;
		return;
	}
	// The new pin first, so that moving within a directory never lets it go.
	const bool wasPinned = fPinned;
	// Saved because _Pin and the Adopt branch both overwrite these fields.
	const dev_t oldDevice = fPinnedDevice;
	const ino_t oldDirectory = fPinnedDirectory;
	device = newDevice;
	directory = newDirectory;
	// An adopted pin is already counted in the registry; pinning again would leave one that is
	// never released.
	if (pinning == Pinning::Adopt) {
		fPinned = true;
		fPinnedDevice = newDevice;
		fPinnedDirectory = newDirectory;
	} else
		_Pin();
	if (wasPinned)
		DirectoryRegistry::Default().Unpin(oldDevice, oldDirectory);
}


void
entry_ref::_Pin()
{
	// Device -1, the default, names no directory and is not looked up. When Pin fails, fPinned
	// stays false and _Unpin leaves the registry alone.
	fPinned = device != static_cast<dev_t>(-1) && DirectoryRegistry::Default().Pin(device, directory);
	fPinnedDevice = device;
	fPinnedDirectory = directory;
}


void
entry_ref::_Unpin()
{
	if (fPinned)
		DirectoryRegistry::Default().Unpin(fPinnedDevice, fPinnedDirectory);
	fPinned = false;
}


status_t
entry_ref::set_name(const char* newName)
{
	// Copying before freeing lets newName be the current name itself, and leaves the old name in
	// place when memory runs out.
	char* copy = nullptr;
	if (newName != nullptr) {
		copy = strdup(newName);
		if (copy == nullptr)
			return B_NO_MEMORY;
	}
	free(name);
	name = copy;
	return B_OK;
}


bool
entry_ref::operator==(const entry_ref& other) const
{
	if (device != other.device || directory != other.directory)
		return false;
	// strcmp takes no null: two null names are equal, a null and a string are not.
	if (name == nullptr || other.name == nullptr)
		return name == other.name;
	return strcmp(name, other.name) == 0;
}


namespace {

// Registers the directory dirPath names: its device and inode, pinned for
// the caller.
status_t
register_directory(const char* dirPath, dev_t* device, ino_t* directory)
{
	// The kernel resolves the directory part as realpath would, "a/../b"
	// and links included; the leaf is left as it is.
	BPrivate::FileDescriptor dir(open(dirPath, O_PATH | O_DIRECTORY | O_CLOEXEC));
	// O_DIRECTORY makes open fail with ENOTDIR when dirPath names something else, so only
	// directories reach the registry.
	if (!dir.IsValid())
		return status_from_errno(errno);
	return DirectoryRegistry::Default().Register(dir.Get(), device, directory);
}

}	// namespace


status_t
get_ref_for_path(const char* path, entry_ref* ref)
{
	if (path == nullptr || ref == nullptr || path[0] == '\0')
		return B_BAD_VALUE;

	std::string clean(path);
	// The size check keeps the last slash, so "///" becomes "/" and "a//" becomes "a".
	while (clean.size() > 1 && clean.back() == '/')
		clean.pop_back();
	size_t slash = clean.rfind('/');
	std::string leaf = slash == std::string::npos ? clean : clean.substr(slash + 1);

	std::string dirPath;
	// These leaves need realpath, so here the entry itself must exist. Without links, "/a/b/.."
	// becomes "/a", giving leaf "a" in directory "/".
	if (leaf == "." || leaf == ".." || clean == "/") {
		// Name the directory itself, by its entry in its parent.
		char* real = realpath(clean.c_str(), nullptr);
		if (real == nullptr)
			return status_from_errno(errno);
		clean = real;
		free(real);
		slash = clean.rfind('/');
		leaf = clean.substr(slash + 1);
		// The root has no parent: it is the entry "." of itself.
		if (clean == "/")
			leaf = ".";
	}
	// "b" is looked up in ".", "/b" in "/" and "a/b" in "a".
	if (slash == std::string::npos)
		dirPath = ".";
	else if (slash == 0)
		dirPath = "/";
	else
		dirPath = clean.substr(0, slash);

	// Checked before registering, while there is no pin to give back yet.
	if (leaf.size() >= B_FILE_NAME_LENGTH)
		return B_NAME_TOO_LONG;
	dev_t device;
	ino_t directory;
	status_t status = register_directory(dirPath.c_str(), &device, &directory);
	if (status != B_OK)
		return status;
	// The name goes first because it can fail: ref is then unchanged, and only the pin from
	// register_directory has to be returned.
	status = ref->set_name(leaf.c_str());
	if (status != B_OK) {
		DirectoryRegistry::Default().Unpin(device, directory);
		return status;
	}
	ref->_SetDirectory(device, directory, entry_ref::Pinning::Adopt);
	return B_OK;
}
