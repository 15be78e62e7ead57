#include "DirectoryRegistry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <FileDescriptor.h>
#include "ProcFd.h"


namespace {

// The file handle of the directory behind fd, with its type; empty when
// the file system offers none.
std::string
file_handle_of(int fd)
{
	union {
		file_handle handle;
		char bytes[sizeof(file_handle) + MAX_HANDLE_SZ];
	} buffer;
	buffer.handle.handle_bytes = MAX_HANDLE_SZ;
	int mountId = 0;
	if (name_to_handle_at(fd, "", &buffer.handle, &mountId, AT_EMPTY_PATH) != 0)
		return std::string();
	std::string result(reinterpret_cast<const char*>(&buffer.handle.handle_type),
		sizeof(buffer.handle.handle_type));
	result.append(reinterpret_cast<const char*>(buffer.handle.f_handle),
		buffer.handle.handle_bytes);
	return result;
}

}	// namespace


DirectoryRegistry&
DirectoryRegistry::Default()
{
	// Never destroyed: references may be resolved from static destructors.
	static DirectoryRegistry* registry = new DirectoryRegistry;
	return *registry;
}


status_t
DirectoryRegistry::Register(int dirFd, dev_t* device, ino_t* directory)
{
	struct stat st;
	if (fstat(dirFd, &st) != 0)
		return status_from_errno(errno);
	if (!S_ISDIR(st.st_mode))
		return B_NOT_A_DIRECTORY;
	const Key key(st.st_dev, st.st_ino);
	*device = st.st_dev;
	*directory = st.st_ino;

	std::lock_guard<std::mutex> guard(fLock);
	Record& record = fRecords[key];
	record.lastUse = ++fClock;
	record.pins++;
	if (record.fd >= 0)
		return B_OK;	// the held descriptor keeps this very inode

	// New, or released earlier: a released record whose handle differs was
	// a directory that is gone, and this one takes its place.
	int held = fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
	if (held < 0) {
		// Out of descriptors: remember it the way released ones are.
		std::string path;
		if (read_fd_path(dirFd, &path) != B_OK) {
			record.pins--;
			return B_NO_MORE_FDS;
		}
		record.path = std::move(path);
		record.handle = file_handle_of(dirFd);
		return B_OK;
	}
	_Hold(record, held);
	return B_OK;
}


bool
DirectoryRegistry::Pin(dev_t device, ino_t directory)
{
	std::lock_guard<std::mutex> guard(fLock);
	auto found = fRecords.find(Key(device, directory));
	if (found == fRecords.end())
		return false;
	found->second.pins++;
	return true;
}


void
DirectoryRegistry::Unpin(dev_t device, ino_t directory)
{
	std::lock_guard<std::mutex> guard(fLock);
	auto found = fRecords.find(Key(device, directory));
	if (found == fRecords.end() || found->second.pins == 0)
		return;
	Record& record = found->second;
	if (--record.pins == 0 && record.fd >= 0)
		_Release(record);
}


status_t
DirectoryRegistry::Open(dev_t device, ino_t directory, int* fd)
{
	const Key key(device, directory);
	std::lock_guard<std::mutex> guard(fLock);
	auto found = fRecords.find(key);
	if (found == fRecords.end())
		return B_ENTRY_NOT_FOUND;
	Record& record = found->second;
	record.lastUse = ++fClock;
	if (record.fd < 0) {
		int reopened = -1;
		status_t status = _Reopen(key, record, &reopened);
		if (status != B_OK)
			return status;
		if (record.pins == 0) {
			// Nothing refers to it for longer than the caller's call.
			*fd = reopened;
			return B_OK;
		}
		_Hold(record, reopened);
		if (record.fd < 0)
			return B_ENTRY_NOT_FOUND;	// released again at once: no room
	}

	// A removed directory still opens; lookups in it find nothing.
	int copy = fcntl(record.fd, F_DUPFD_CLOEXEC, 0);
	if (copy < 0)
		return status_from_errno(errno);
	*fd = copy;
	return B_OK;
}


status_t
DirectoryRegistry::GetPath(dev_t device, ino_t directory, std::string* path)
{
	int fd = -1;
	status_t status = Open(device, directory, &fd);
	if (status != B_OK)
		return status;
	BPrivate::FileDescriptor owner(fd);
	struct stat st;
	if (fstat(fd, &st) != 0 || st.st_nlink == 0)
		return B_ENTRY_NOT_FOUND;	// removed: it has no path
	std::string result;
	status = read_fd_path(fd, &result);
	if (status != B_OK)
		return status;
	// The kernel's path is relative to our root; make sure it leads back.
	if (stat(result.c_str(), &st) != 0 || st.st_dev != device
		|| st.st_ino != directory)
		return B_ENTRY_NOT_FOUND;
	*path = std::move(result);
	return B_OK;
}


size_t
DirectoryRegistry::CountHeld()
{
	std::lock_guard<std::mutex> guard(fLock);
	return fHeld;
}


status_t
DirectoryRegistry::_Reopen(const Key& key, const Record& record, int* fd)
{
	if (record.path.empty())
		return B_ENTRY_NOT_FOUND;
	BPrivate::FileDescriptor reopened(open(record.path.c_str(),
		O_PATH | O_DIRECTORY | O_CLOEXEC));
	if (!reopened.IsValid())
		return B_ENTRY_NOT_FOUND;
	struct stat st;
	if (fstat(reopened.Get(), &st) != 0 || st.st_dev != key.first
		|| st.st_ino != key.second)
		return B_ENTRY_NOT_FOUND;
	if (!record.handle.empty() && file_handle_of(reopened.Get()) != record.handle)
		return B_ENTRY_NOT_FOUND;	// another directory reused the inode
	*fd = reopened.Release();
	return B_OK;
}


void
DirectoryRegistry::_Hold(Record& record, int fd)
{
	record.fd = fd;
	record.path.clear();
	record.handle.clear();
	fHeld++;
	_ReleaseOldest();
}


void
DirectoryRegistry::_Release(Record& record)
{
	if (read_fd_path(record.fd, &record.path) != B_OK)
		record.path.clear();
	record.handle = file_handle_of(record.fd);
	close(record.fd);
	record.fd = -1;
	fHeld--;
}


void
DirectoryRegistry::_ReleaseOldest()
{
	while (fHeld > kMaxHeld) {
		Record* oldest = nullptr;
		for (auto& [key, record] : fRecords) {
			if (record.fd >= 0 && (oldest == nullptr || record.lastUse < oldest->lastUse))
				oldest = &record;
		}
		if (oldest == nullptr)
			return;
		_Release(*oldest);
	}
}
