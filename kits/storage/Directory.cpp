/*
 * Opens a directory as a node and lists its entries through a separate DIR stream. The SetTo calls
 * clear the old state, resolve their argument to a node and end in _OpenEntries, which registers
 * the directory by device and inode before opening the stream. Each listed name is paired with
 * that registered identity, not with the path used to open it. The listing calls, Rewind and
 * CountEntries share one stream position.
 */
#include <Directory.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <Entry.h>
#include <Path.h>

#include "DirectoryRegistry.h"
#include <FileDescriptor.h>
#include "ProcFd.h"


namespace {

bool
is_dot_or_dot_dot(const char* name)
{
	return strcmp(name, ".") == 0 || strcmp(name, "..") == 0;
}

}	// namespace


BDirectory::BDirectory(const entry_ref* ref)
{
	SetTo(ref);
}


BDirectory::BDirectory(const BEntry* entry)
{
	SetTo(entry);
}


BDirectory::BDirectory(const char* path)
{
	SetTo(path);
}


BDirectory::~BDirectory()
{
	Unset();
}


status_t
BDirectory::SetTo(const entry_ref* ref)
{
	Unset();
	BEntry entry(ref, true);
	status_t status = BNode::SetTo(&entry);
	return status == B_OK ? _OpenEntries() : status;
}


status_t
BDirectory::SetTo(const BEntry* entry)
{
	Unset();
	entry_ref ref;
	status_t status = entry != nullptr ? entry->GetRef(&ref) : B_BAD_VALUE;
	if (status != B_OK)
		return _SetStatus(status);
	return SetTo(&ref);
}


status_t
BDirectory::SetTo(const char* path)
{
	Unset();
	BEntry entry(path, true);
	status_t status = BNode::SetTo(&entry);
	return status == B_OK ? _OpenEntries() : status;
}


void
BDirectory::Unset()
{
	if (fEntries != nullptr)
		closedir(fEntries);
	fEntries = nullptr;
	// fDevice is set only after Register succeeded, so this gives back the one pin taken there;
	// resetting it keeps a second Unset from unpinning again.
	if (fDevice != static_cast<dev_t>(-1))
		DirectoryRegistry::Default().Unpin(fDevice, fInode);
	fDevice = -1;
	fInode = static_cast<ino_t>(-1);
	BNode::Unset();
}


status_t
BDirectory::GetEntry(BEntry* entry) const
{
	if (entry == nullptr)
		return B_BAD_VALUE;
	if (InitCheck() != B_OK)
		return InitCheck();
	// The registry is asked for the path so that a renamed directory is found where it is now.
	std::string path;
	status_t status = DirectoryRegistry::Default().GetPath(fDevice, fInode, &path);
	if (status != B_OK)
		return status;
	return entry->SetTo(path.c_str());
}


status_t
BDirectory::GetNextRef(entry_ref* ref)
{
	if (ref == nullptr)
		return B_BAD_VALUE;
	if (InitCheck() != B_OK)
		return InitCheck();
	for (;;) {
		// readdir returns null both at the end and on failure; only errno, cleared beforehand,
		// tells them apart.
		errno = 0;
		const dirent* entry = readdir(fEntries);
		if (entry == nullptr)
			return errno != 0 ? status_from_errno(errno) : B_ENTRY_NOT_FOUND;
		if (is_dot_or_dot_dot(entry->d_name))
			continue;
		status_t status = ref->set_name(entry->d_name);
		if (status != B_OK)
			return status;
		ref->_SetDirectory(fDevice, fInode, entry_ref::Pinning::Take);
		return B_OK;
	}
}


status_t
BDirectory::GetNextEntry(BEntry* entry, bool traverse)
{
	if (entry == nullptr)
		return B_BAD_VALUE;
	entry_ref ref;
	status_t status = GetNextRef(&ref);
	if (status != B_OK)
		return status;
	return entry->SetTo(&ref, traverse);
}


status_t
BDirectory::Rewind()
{
	if (InitCheck() != B_OK)
		return InitCheck();
	rewinddir(fEntries);
	return B_OK;
}


int32
BDirectory::CountEntries()
{
	status_t status = Rewind();
	if (status != B_OK)
		return status;
	int32 count = 0;
	for (;;) {
		errno = 0;
		const dirent* entry = readdir(fEntries);
		if (entry == nullptr) {
			status = errno != 0 ? status_from_errno(errno) : B_OK;
			break;
		}
		// A directory holding ".", "..", "a" and "b" counts as 2.
		if (!is_dot_or_dot_dot(entry->d_name))
			count++;
	}
	rewinddir(fEntries);
	return status == B_OK ? count : status;
}


status_t
BDirectory::_OpenEntries()
{
	struct stat st;
	status_t status = GetStat(&st);
	if (status == B_OK && !S_ISDIR(st.st_mode))
		status = B_NOT_A_DIRECTORY;
	if (status == B_OK) {
		dev_t device;
		ino_t inode;
		status = DirectoryRegistry::Default().Register(_Descriptor(), &device, &inode);
		if (status == B_OK) {
			fDevice = device;
			fInode = inode;
		}
	}
	if (status == B_OK) {
		// A fresh open gives the stream its own read position, apart from the node's descriptor.
		// Once fdopendir succeeds, closedir closes the descriptor, so fd must let go of it.
		BPrivate::FileDescriptor fd(open(proc_fd_path(_Descriptor()).c_str(),
			O_RDONLY | O_DIRECTORY | O_CLOEXEC));
		if (!fd.IsValid())
			status = status_from_errno(errno);
		else if ((fEntries = fdopendir(fd.Get())) == nullptr)
			status = status_from_errno(errno);
		else
			fd.Release();
	}
	if (status != B_OK) {
		// Unset also returns the pin if Register got that far; the status is set afterwards so
		// that the failure outlasts the reset.
		Unset();
		_SetStatus(status);
	}
	return status;
}
