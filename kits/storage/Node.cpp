#include <Node.h>

#include <fcntl.h>
#include <linux/limits.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <Entry.h>
#include <TypeConstants.h>

#include "DirectoryRegistry.h"
#include <FileDescriptor.h>
#include "ProcFd.h"

// Linux never lists or returns more than these at once.
static constexpr size_t kMaxValueSize = XATTR_SIZE_MAX;
static constexpr size_t kMaxListSize = XATTR_LIST_MAX;
// Linux allocates and clears a kernel buffer of the size asked for, so
// asking for 64 KiB every time would cost more than most values: ask for
// this much first, and for the exact size when it is not enough.
static constexpr size_t kFirstGuess = 1024;


// Calls get(buffer, size) as getxattr and listxattr are called, with a
// small buffer first, and returns what the last call returned.
template<typename Get>
static ssize_t
get_in_steps(Get get, char* buffer, size_t capacity)
{
	ssize_t size = get(buffer, std::min(capacity, kFirstGuess));
	// The value may grow between asking its size and reading it.
	for (int attempt = 0; attempt < 3 && size < 0 && errno == ERANGE; attempt++) {
		ssize_t needed = get(nullptr, 0);
		if (needed < 0)
			return needed;
		// Never ask with size 0 here: that asks for the size, copying nothing.
		size = get(buffer, std::clamp(static_cast<size_t>(needed), size_t(1), capacity));
	}
	if (size < 0 && errno == ERANGE)
		size = get(buffer, capacity);
	return size;
}


BNode::BNode(const entry_ref* ref)
{
	SetTo(ref);
}


BNode::BNode(const BEntry* entry)
{
	SetTo(entry);
}


BNode::BNode(const char* path)
{
	SetTo(path);
}


BNode::~BNode()
{
	Unset();
}


status_t
BNode::SetTo(const entry_ref* ref)
{
	Unset();
	if (ref == nullptr || ref->name == nullptr || ref->name[0] == '\0'
		|| strchr(ref->name, '/') != nullptr)
		return _SetStatus(B_BAD_VALUE);
	int dirFd = -1;
	status_t status = DirectoryRegistry::Default().Open(ref->device, ref->directory,
		&dirFd);
	if (status != B_OK)
		return _SetStatus(status);
	BPrivate::FileDescriptor dir(dirFd);
	int fd = openat(dir.Get(), ref->name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
	if (fd < 0)
		return _SetStatus(status_from_errno(errno));
	return _SetStatus(_Adopt(fd));
}


status_t
BNode::SetTo(const BEntry* entry)
{
	Unset();
	if (entry == nullptr)
		return _SetStatus(B_BAD_VALUE);
	entry_ref ref;
	status_t status = entry->GetRef(&ref);
	if (status != B_OK)
		return _SetStatus(status);
	return SetTo(&ref);
}


status_t
BNode::SetTo(const char* path)
{
	Unset();
	if (path == nullptr || path[0] == '\0')
		return _SetStatus(B_BAD_VALUE);
	int fd = open(path, O_PATH | O_NOFOLLOW | O_CLOEXEC);
	if (fd < 0)
		return _SetStatus(status_from_errno(errno));
	return _SetStatus(_Adopt(fd));
}


void
BNode::Unset()
{
	if (fFd >= 0)
		close(fFd);
	fFd = -1;
	fInodePath.clear();
	fStatus = B_NO_INIT;
	fNamesSize = 0;
	fNamesPos = 0;
	fListStatus = B_NO_INIT;
	fListedXattr = nullptr;
	fValueCached = false;
}


status_t
BNode::GetStat(struct stat* st) const
{
	if (st == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	if (fstat(fFd, st) != 0)
		return status_from_errno(errno);
	return B_OK;
}


status_t
BNode::GetNodeRef(node_ref* ref) const
{
	if (ref == nullptr)
		return B_BAD_VALUE;
	struct stat st;
	status_t status = GetStat(&st);
	if (status != B_OK)
		return status;
	*ref = node_ref(st.st_dev, st.st_ino);
	return B_OK;
}


status_t
BNode::GetNextAttrName(char* buffer)
{
	if (buffer == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	if (fListStatus == B_NO_INIT)
		fListStatus = _ListAttrs();
	if (fListStatus != B_OK)
		return fListStatus;
	if (fNamesPos >= fNamesSize)
		return B_ENTRY_NOT_FOUND;

	// _ListAttrs ends the list with a NUL of its own.
	const char* raw = fNames.get() + fNamesPos;
	fNamesPos += strlen(raw) + 1;
	// fName is about to change: a value cached under it keeps its name.
	if (fValueCached && fValueListed) {
		fValueName = fName;
		fValueListed = false;
	}
	fListedKind = XattrMapping::AttributeForXattr(raw, &fName);
	fListedXattr = raw;
	if (fName.size() >= B_ATTR_NAME_LENGTH)
		return B_NAME_TOO_LONG;	// Linux names are shorter; never truncate
	memcpy(buffer, fName.c_str(), fName.size() + 1);
	return B_OK;
}


status_t
BNode::RewindAttrs()
{
	if (fStatus != B_OK)
		return fStatus;
	fListStatus = B_NO_INIT;
	fNamesSize = 0;
	fNamesPos = 0;
	return B_OK;
}


status_t
BNode::_XattrFor(const char* name) const
{
	// The name just listed came from its xattr; the mapping is one to one,
	// so that xattr is the one the name means, without mapping it back.
	if (fListedXattr != nullptr && strcmp(fName.c_str(), name) == 0) {
		fXattr = fListedXattr;
		fValueKind = fListedKind;
		return B_OK;
	}
	status_t status = XattrMapping::XattrForAttribute(name, &fXattrName, &fValueKind);
	fXattr = fXattrName.c_str();
	return status;
}


status_t
BNode::GetAttrInfo(const char* name, attr_info* info) const
{
	fValueCached = false;
	if (name == nullptr || info == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	type_code type;
	const uint8* data;
	size_t dataSize;
	status_t status = _FetchValue(name);
	if (status == B_OK)
		status = _DecodeValue(&type, &data, &dataSize);
	if (status != B_OK)
		return status;
	info->type = type;
	info->size = static_cast<off_t>(dataSize);
	// The name just listed is in fName already.
	fValueListed = fXattr == fListedXattr;
	if (!fValueListed)
		fValueName = name;
	fValueCached = true;
	return B_OK;
}


ssize_t
BNode::ReadAttr(const char* name, type_code, off_t offset, void* buffer,
	size_t length) const
{
	const bool cached = fValueCached && name != nullptr
		&& strcmp((fValueListed ? fName : fValueName).c_str(), name) == 0;
	fValueCached = false;
	if (name == nullptr || (buffer == nullptr && length > 0) || offset < 0)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	type_code type;
	const uint8* data;
	size_t dataSize;
	status_t status = cached ? B_OK : _FetchValue(name);
	if (status == B_OK)
		status = _DecodeValue(&type, &data, &dataSize);
	if (status != B_OK)
		return status;
	if (static_cast<uint64>(offset) >= dataSize)
		return 0;
	const size_t count = std::min(length, dataSize - static_cast<size_t>(offset));
	if (count > 0)
		memcpy(buffer, data + offset, count);
	return static_cast<ssize_t>(count);
}


ssize_t
BNode::WriteAttr(const char* name, type_code type, off_t offset, const void* buffer,
	size_t length)
{
	fValueCached = false;
	if (name == nullptr || (buffer == nullptr && length > 0) || offset < 0)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	std::string xattrName;
	XattrMapping::Kind kind;
	status_t status = XattrMapping::CheckWritable(name);
	if (status == B_OK)
		status = XattrMapping::XattrForAttribute(name, &xattrName, &kind);
	if (status != B_OK)
		return status;
	if (kind == XattrMapping::Kind::Plain && type != B_RAW_TYPE)
		return B_BAD_TYPE;

	// Linux refuses a larger value anyway; refusing first spares building it.
	const size_t header = kind == XattrMapping::Kind::Typed
		? XattrMapping::kTypeCodeSize : 0;
	if (length > kMaxValueSize || static_cast<uint64>(offset) > kMaxValueSize
		|| header + static_cast<size_t>(offset) + length > kMaxValueSize)
		return B_BUFFER_OVERFLOW;

	std::string data;
	if (offset > 0) {
		status = _Fetch(xattrName.c_str());
		if (status == B_OK) {
			type_code oldType;
			const uint8* oldData;
			size_t oldSize;
			status = XattrMapping::DecodeValue(kind, fValue.get(), fValueSize,
				&oldType, &oldData, &oldSize);
			if (status != B_OK)
				return status;
			data.assign(reinterpret_cast<const char*>(oldData), oldSize);
		} else if (status != B_ENTRY_NOT_FOUND)
			return status;
		if (data.size() < static_cast<size_t>(offset) + length)
			data.resize(static_cast<size_t>(offset) + length, '\0');
	} else
		data.resize(length);
	if (length > 0)
		memcpy(data.data() + offset, buffer, length);

	const std::string value = kind == XattrMapping::Kind::Typed
		? XattrMapping::EncodeTypedValue(type, data.data(), data.size()) : data;
	if (_Set(xattrName.c_str(), value.data(), value.size()) != 0)
		return status_from_errno(errno);
	return static_cast<ssize_t>(length);
}


status_t
BNode::RemoveAttr(const char* name)
{
	fValueCached = false;
	if (name == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	std::string xattrName;
	XattrMapping::Kind kind;
	status_t status = XattrMapping::XattrForAttribute(name, &xattrName, &kind);
	if (status == B_OK)
		status = XattrMapping::CheckRemovable(name);
	if (status != B_OK)
		return status;
	if (_Remove(xattrName.c_str()) != 0)
		return status_from_errno(errno);
	return B_OK;
}


status_t
BNode::_SetStatus(status_t status)
{
	if (status != B_OK)
		Unset();
	fStatus = status;
	return status;
}


status_t
BNode::_Adopt(int pathFd)
{
	BPrivate::FileDescriptor path(pathFd);
	struct stat st;
	if (fstat(path.Get(), &st) != 0)
		return status_from_errno(errno);
	if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) {
		// A descriptor the f*xattr calls take, for the same inode: reopening
		// through /proc cannot reach another file. O_NONBLOCK keeps a lease
		// held elsewhere from making us wait.
		int readable = open(proc_fd_path(path.Get()).c_str(),
			O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
		if (readable >= 0) {
			fFd = readable;
			return B_OK;
		}
	}
	// Links, FIFOs, devices, sockets and what we may not open for reading:
	// keep the O_PATH descriptor and reach the inode by its /proc path.
	fFd = path.Release();
	fInodePath = proc_fd_path(fFd);
	return B_OK;
}


status_t
BNode::_ListAttrs()
{
	// The names are written over.
	fListedXattr = nullptr;
	fNamesSize = 0;
	fNamesPos = 0;
	if (fNames == nullptr)
		fNames.reset(new char[kMaxListSize + 1]);
	ssize_t size = get_in_steps([this](char* buffer, size_t size) {
		return _List(buffer, size);
	}, fNames.get(), kMaxListSize);
	if (size < 0)
		return status_from_errno(errno);
	fNamesSize = static_cast<size_t>(size);
	fNames[fNamesSize] = '\0';
	return B_OK;
}


status_t
BNode::_FetchValue(const char* name) const
{
	status_t status = _XattrFor(name);
	if (status == B_OK)
		status = _Fetch(fXattr);
	return status;
}


status_t
BNode::_DecodeValue(type_code* type, const uint8** data, size_t* size) const
{
	return XattrMapping::DecodeValue(fValueKind, fValue.get(), fValueSize, type, data, size);
}


status_t
BNode::_Fetch(const char* xattrName) const
{
	if (fValue == nullptr)
		fValue.reset(new uint8[kMaxValueSize]);
	ssize_t size = get_in_steps([this, xattrName](char* buffer, size_t size) {
		return _Get(xattrName, buffer, size);
	}, reinterpret_cast<char*>(fValue.get()), kMaxValueSize);
	if (size < 0) {
		fValueSize = 0;
		return status_from_errno(errno);
	}
	fValueSize = static_cast<size_t>(size);
	return B_OK;
}


ssize_t
BNode::_Get(const char* xattrName, void* buffer, size_t size) const
{
	if (fInodePath.empty())
		return fgetxattr(fFd, xattrName, buffer, size);
	return getxattr(fInodePath.c_str(), xattrName, buffer, size);
}


ssize_t
BNode::_List(char* buffer, size_t size) const
{
	if (fInodePath.empty())
		return flistxattr(fFd, buffer, size);
	return listxattr(fInodePath.c_str(), buffer, size);
}


int
BNode::_Set(const char* xattrName, const void* value, size_t size)
{
	if (fInodePath.empty())
		return fsetxattr(fFd, xattrName, value, size, 0);
	return setxattr(fInodePath.c_str(), xattrName, value, size, 0);
}


int
BNode::_Remove(const char* xattrName)
{
	if (fInodePath.empty())
		return fremovexattr(fFd, xattrName);
	return removexattr(fInodePath.c_str(), xattrName);
}
