/*
 * Names a place in the file system as a directory reference plus one leaf name, whether or not
 * anything exists there. The SetTo calls check the reference and, when asked, follow symbolic
 * links until the name is no link. Queries open the directory anew through the registry and look
 * the name up in it, so they report the present state, not that at SetTo. A failed SetTo leaves an
 * empty reference and keeps the error, which later queries return.
 */
#include <Entry.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <Directory.h>
#include <Path.h>

#include "DirectoryRegistry.h"
#include <FileDescriptor.h>
#include "ProcFd.h"

// As many links as Linux follows in one path.
static constexpr int kMaxLinks = 40;


namespace {

status_t
open_directory(const entry_ref& ref, BPrivate::FileDescriptor* fd)
{
	int dirFd = -1;
	status_t status = DirectoryRegistry::Default().Open(ref.device, ref.directory,
		&dirFd);
	if (status == B_OK)
		fd->Reset(dirFd);
	return status;
}


status_t
read_link(int dirFd, const char* name, std::string* target)
{
	std::vector<char> buffer(256);
	for (;;) {
		ssize_t length = readlinkat(dirFd, name, buffer.data(), buffer.size());
		if (length < 0)
			return status_from_errno(errno);
		// readlinkat cuts a long target short without an error and adds no terminator. A result
		// that fills the buffer may therefore be incomplete: 256 bytes in the first buffer of 256
		// leads to another try with 512.
		if (static_cast<size_t>(length) < buffer.size()) {
			target->assign(buffer.data(), static_cast<size_t>(length));
			return B_OK;
		}
		buffer.resize(buffer.size() * 2);
	}
}

}	// namespace


BEntry::BEntry(const entry_ref* ref, bool traverse)
{
	SetTo(ref, traverse);
}


BEntry::BEntry(const char* path, bool traverse)
{
	SetTo(path, traverse);
}


status_t
BEntry::SetTo(const entry_ref* ref, bool traverse)
{
	// The name must be a single component, since it is looked up directly in the referenced
	// directory; a slash would lead elsewhere.
	if (ref == nullptr || ref->name == nullptr || ref->name[0] == '\0'
		|| strchr(ref->name, '/') != nullptr)
		return _SetStatus(B_BAD_VALUE);
	BPrivate::FileDescriptor dir;
	status_t status = open_directory(*ref, &dir);
	if (status != B_OK)
		return _SetStatus(status);
	// Set before _Traverse, which starts from fRef and replaces it link by link.
	fRef = *ref;
	fStatus = B_OK;
	if (traverse)
		return _SetStatus(_Traverse());
	return B_OK;
}


status_t
BEntry::SetTo(const char* path, bool traverse)
{
	entry_ref ref;
	status_t status = get_ref_for_path(path, &ref);
	if (status != B_OK)
		return _SetStatus(status);
	return SetTo(&ref, traverse);
}


void
BEntry::Unset()
{
	fRef = entry_ref();
	fStatus = B_NO_INIT;
}


bool
BEntry::Exists() const
{
	struct stat st;
	return GetStat(&st) == B_OK;
}


status_t
BEntry::GetStat(struct stat* st) const
{
	if (st == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	BPrivate::FileDescriptor dir;
	status_t status = open_directory(fRef, &dir);
	if (status != B_OK)
		return status;
	// A link is described itself, not its target; otherwise IsSymLink could not be true.
	if (fstatat(dir.Get(), fRef.name, st, AT_SYMLINK_NOFOLLOW) != 0)
		return status_from_errno(errno);
	return B_OK;
}


bool
BEntry::IsFile() const
{
	return _IsType(S_IFREG);
}


bool
BEntry::IsDirectory() const
{
	return _IsType(S_IFDIR);
}


bool
BEntry::IsSymLink() const
{
	return _IsType(S_IFLNK);
}


status_t
BEntry::GetRef(entry_ref* ref) const
{
	if (ref == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	*ref = fRef;
	return B_OK;
}


status_t
BEntry::GetPath(BPath* path) const
{
	if (path == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK) {
		path->Unset();
		return fStatus;
	}
	return path->SetTo(&fRef);
}


status_t
BEntry::GetName(char* buffer) const
{
	if (buffer == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	std::string name = fRef.name;
	// "." says nothing about the directory's real name, so that comes from the full path. The root
	// has an empty leaf there and is reported as "/".
	if (name == ".") {
		BPath path(&fRef);
		if (path.InitCheck() != B_OK)
			return path.InitCheck();
		name = path.Leaf()[0] != '\0' ? path.Leaf() : "/";
	}
	// The caller's buffer must hold B_FILE_NAME_LENGTH bytes, terminator included, so a name of
	// exactly that length is already too long.
	if (name.size() >= B_FILE_NAME_LENGTH)
		return B_NAME_TOO_LONG;
	memcpy(buffer, name.c_str(), name.size() + 1);
	return B_OK;
}


status_t
BEntry::GetParent(BEntry* parent) const
{
	if (parent == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	BPath path(&fRef);
	BPath directory;
	status_t status = path.InitCheck();
	if (status == B_OK)
		status = path.GetParent(&directory);
	if (status != B_OK)
		return status;
	return parent->SetTo(directory.Path());
}


status_t
BEntry::GetParent(BDirectory* parent) const
{
	if (parent == nullptr)
		return B_BAD_VALUE;
	BEntry entry;
	status_t status = GetParent(&entry);
	if (status != B_OK)
		return status;
	return parent->SetTo(&entry);
}


bool
BEntry::operator==(const BEntry& other) const
{
	// Entries without a valid reference are equal when they hold the same status, such as two that
	// were never set.
	if (fStatus != B_OK || other.fStatus != B_OK)
		return fStatus == other.fStatus;
	return fRef == other.fRef;
}


status_t
BEntry::_SetStatus(status_t status)
{
	if (status != B_OK)
		fRef = entry_ref();
	fStatus = status;
	return status;
}


status_t
BEntry::_Traverse()
{
	// Each round looks at one entry and follows at most one link. With 40 links in a row, rounds 0
	// to 39 follow them and round 40 finds the final entry; a 41st link, or a loop, ends in
	// B_LINK_LIMIT.
	for (int links = 0; links <= kMaxLinks; links++) {
		// Stays open for the whole round, because a relative target is resolved through this
		// descriptor's proc path.
		BPrivate::FileDescriptor dir;
		status_t status = open_directory(fRef, &dir);
		if (status != B_OK)
			return status;
		struct stat st;
		if (fstatat(dir.Get(), fRef.name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
			// A dangling link ends at an entry that does not exist.
			return errno == ENOENT ? B_OK : status_from_errno(errno);
		}
		if (!S_ISLNK(st.st_mode))
			return B_OK;
		std::string target;
		status = read_link(dir.Get(), fRef.name, &target);
		if (status != B_OK)
			return status;
		if (target.empty())
			return B_ENTRY_NOT_FOUND;
		if (target[0] != '/') {
			// Relative to the very directory the link is in, even if that
			// was renamed meanwhile.
			target = proc_fd_path(dir.Get()) + "/" + target;
		}
		entry_ref next;
		status = get_ref_for_path(target.c_str(), &next);
		if (status != B_OK)
			return status;
		fRef = std::move(next);
	}
	return B_LINK_LIMIT;
}


bool
BEntry::_IsType(mode_t type) const
{
	struct stat st;
	// The file type is a value within the S_IFMT bits, not a flag, so it is masked out and
	// compared whole. A failed GetStat answers false for every type.
	return GetStat(&st) == B_OK && (st.st_mode & S_IFMT) == type;
}
