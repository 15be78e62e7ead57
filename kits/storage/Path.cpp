/*
 * Holds an absolute path as a string together with a status. A string that is already clean is
 * stored without asking the file system; anything else becomes an entry_ref, whose directory the
 * registry turns back into a path before the name is appended. Entries take the same way through
 * their reference. Failed setters clear the path in _SetStatus, so fPath counts only while fStatus
 * is B_OK.
 */
#include <Path.h>

#include <cstring>

#include <Entry.h>

#include "DirectoryRegistry.h"


namespace {

// Looks at the text alone, so links go unnoticed. "/", "/a/b" and "/a/..b" pass as clean; "a",
// "/a/" and "/a/.." do not.
bool
needs_normalizing(const std::string& path)
{
	if (path.empty() || path[0] != '/')
		return true;
	if (path.size() > 1 && path.back() == '/')
		return true;
	if (path.find("//") != std::string::npos || path.find("/./") != std::string::npos
		|| path.find("/../") != std::string::npos)
		return true;
	const size_t slash = path.rfind('/');
	const std::string leaf = path.substr(slash + 1);
	return leaf == "." || leaf == "..";
}

}	// namespace


BPath::BPath(const char* path, const char* leaf, bool normalize)
{
	SetTo(path, leaf, normalize);
}


BPath::BPath(const entry_ref* ref)
{
	SetTo(ref);
}


BPath::BPath(const BEntry* entry)
{
	SetTo(entry);
}


status_t
BPath::SetTo(const char* path, const char* leaf, bool normalize)
{
	if (path == nullptr || path[0] == '\0' || (leaf != nullptr && leaf[0] == '/'))
		return _SetStatus(B_BAD_VALUE);
	std::string full(path);
	if (leaf != nullptr && leaf[0] != '\0') {
		if (full.back() != '/')
			full += '/';
		full += leaf;
	}
	if (!normalize && !needs_normalizing(full)) {
		fPath = std::move(full);
		return _SetStatus(B_OK);
	}
	// ref keeps the directory pinned until the SetTo below has asked the registry for its path.
	entry_ref ref;
	status_t status = get_ref_for_path(full.c_str(), &ref);
	if (status != B_OK)
		return _SetStatus(status);
	return SetTo(&ref);
}


status_t
BPath::SetTo(const entry_ref* ref)
{
	if (ref == nullptr || ref->name == nullptr || ref->name[0] == '\0'
		|| strchr(ref->name, '/') != nullptr)
		return _SetStatus(B_BAD_VALUE);
	std::string directory;
	status_t status = DirectoryRegistry::Default().GetPath(ref->device,
		ref->directory, &directory);
	if (status != B_OK)
		return _SetStatus(status);
	// This is how get_ref_for_path names the root: directory "/" and name "." give "/".
	if (strcmp(ref->name, ".") == 0) {
		fPath = std::move(directory);
		return _SetStatus(B_OK);
	}
	// The nested call ends, since get_ref_for_path resolves ".." to a real name, or to "." at the
	// root.
	if (strcmp(ref->name, "..") == 0) {
		// Only a hand-made reference holds this; name the parent properly.
		return SetTo(directory.c_str(), "..", true);
	}
	if (directory.back() != '/')
		directory += '/';
	fPath = directory + ref->name;
	return _SetStatus(B_OK);
}


status_t
BPath::SetTo(const BEntry* entry)
{
	if (entry == nullptr)
		return _SetStatus(B_BAD_VALUE);
	entry_ref ref;
	status_t status = entry->GetRef(&ref);
	if (status != B_OK)
		return _SetStatus(status);
	return SetTo(&ref);
}


status_t
BPath::Append(const char* path, bool normalize)
{
	if (fStatus != B_OK)
		return fStatus;
	const std::string base = fPath;
	// A null or empty path appends nothing. On failure the old path is lost too, as SetTo clears
	// it.
	return SetTo(base.c_str(), path, normalize);
}


void
BPath::Unset()
{
	fPath.clear();
	fStatus = B_NO_INIT;
}


const char*
BPath::Leaf() const
{
	if (fStatus != B_OK)
		return nullptr;
	// For "/a/b" the last slash is at 2, so this points at "b". The pointer goes into fPath and
	// lasts only until the path changes.
	return fPath.c_str() + fPath.rfind('/') + 1;
}


status_t
BPath::GetParent(BPath* parent) const
{
	if (parent == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	if (fPath == "/")
		return B_ENTRY_NOT_FOUND;
	const size_t slash = fPath.rfind('/');
	// For "/a" the slash is at 0 and the substring would be empty, hence "/". Building the string
	// before assigning it lets parent be this object.
	const std::string directory = slash == 0 ? std::string("/") : fPath.substr(0, slash);
	parent->fPath = directory;
	return parent->_SetStatus(B_OK);
}


bool
BPath::operator==(const BPath& other) const
{
	// Two objects without a path are equal when their statuses match.
	if (fStatus != B_OK || other.fStatus != B_OK)
		return fStatus == other.fStatus;
	return fPath == other.fPath;
}


status_t
BPath::_SetStatus(status_t status)
{
	if (status != B_OK)
		fPath.clear();
	fStatus = status;
	return status;
}
