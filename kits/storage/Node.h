#pragma once

// A file system node (file, directory, symbolic link, or anything else) and
// its attributes. The node is opened once, without following a symbolic
// link as the entry and without opening a FIFO or device for reading, and
// the object keeps to that inode for its life, even when the entry is
// removed or replaced. Attributes are Linux xattrs as XattrMapping says.
//
// One thread at a time may use a node object.

#include <sys/stat.h>

#include <memory>
#include <string>

#include <EntryRef.h>
#include <NodeRef.h>
#include <StorageDefs.h>
#include <SupportDefs.h>
#include <XattrMapping.h>
#include <fs_attr.h>

class BEntry;

class BNode {
public:
	BNode() = default;
	explicit BNode(const entry_ref* ref);
	explicit BNode(const BEntry* entry);
	explicit BNode(const char* path);
	virtual ~BNode();

	BNode(const BNode&) = delete;
	BNode& operator=(const BNode&) = delete;

	status_t SetTo(const entry_ref* ref);
	status_t SetTo(const BEntry* entry);
	// The directory part of path is followed, the leaf is not.
	status_t SetTo(const char* path);
	void Unset();
	status_t InitCheck() const { return fStatus; }

	status_t GetStat(struct stat* st) const;
	status_t GetNodeRef(node_ref* ref) const;

	// The next name into buffer (B_ATTR_NAME_LENGTH bytes), in the node's
	// own order. B_ENTRY_NOT_FOUND at the end; any other failure means the
	// names could not be listed (B_BUFFER_OVERFLOW when they exceed what
	// Linux lists at once). The names are listed once per pass; RewindAttrs
	// starts a new pass.
	status_t GetNextAttrName(char* buffer);
	status_t RewindAttrs();

	status_t GetAttrInfo(const char* name, attr_info* info) const;
	// Up to length bytes of the data from offset; the count read or a
	// negative status. type does not restrict the read. Right after
	// GetAttrInfo of the same name it serves the value that call fetched,
	// so the two see one value.
	ssize_t ReadAttr(const char* name, type_code type, off_t offset, void* buffer,
		size_t length) const;
	// Offset 0 replaces type and data whole; a larger offset writes into the
	// existing data, growing it. The count written or a negative status.
	// A plain attribute keeps raw bytes only, so it takes B_RAW_TYPE alone.
	ssize_t WriteAttr(const char* name, type_code type, off_t offset,
		const void* buffer, size_t length);
	status_t RemoveAttr(const char* name);

protected:
	// For BDirectory: the descriptor, and the path that reaches the inode
	// for calls that take a path.
	int _Descriptor() const { return fFd; }
	const std::string& _InodePath() const { return fInodePath; }
	status_t _SetStatus(status_t status);

private:
	status_t _Adopt(int pathFd);
	status_t _ListAttrs();
	status_t _Fetch(const char* xattrName) const;
	// Fetches the value of name (the kit's name) into fValue.
	status_t _FetchValue(const char* name) const;
	// The type and data of the value fetched last.
	status_t _DecodeValue(type_code* type, const uint8** data, size_t* size) const;
	// Sets fXattr (and, when it maps name, fXattrName) and fValueKind to
	// what name means.
	status_t _XattrFor(const char* name) const;
	ssize_t _Get(const char* xattrName, void* buffer, size_t size) const;
	ssize_t _List(char* buffer, size_t size) const;
	int _Set(const char* xattrName, const void* value, size_t size);
	int _Remove(const char* xattrName);

	int fFd = -1;					// owned
	// Set when fFd is an O_PATH descriptor, on which Linux takes no f*xattr
	// call: the inode is then reached through /proc/self/fd.
	std::string fInodePath;
	status_t fStatus = B_NO_INIT;

	std::unique_ptr<char[]> fNames;	// one listing, fNamesSize bytes
	size_t fNamesSize = 0;
	size_t fNamesPos = 0;
	status_t fListStatus = B_NO_INIT;	// B_NO_INIT: not listed this pass

	std::string fName;				// scratch for GetNextAttrName
	// The xattr of the name GetNextAttrName gave last (in fNames; null
	// once a listing begins), and its kind.
	const char* fListedXattr = nullptr;
	XattrMapping::Kind fListedKind = XattrMapping::Kind::Typed;

	// The last value fetched, with the name it was fetched for.
	mutable std::unique_ptr<uint8[]> fValue;
	mutable size_t fValueSize = 0;
	mutable std::string fValueName;
	mutable std::string fXattrName;
	mutable const char* fXattr = nullptr;
	mutable XattrMapping::Kind fValueKind = XattrMapping::Kind::Typed;
	mutable bool fValueCached = false;
	// The value is of the name GetNextAttrName gave last (fName), not of
	// fValueName.
	mutable bool fValueListed = false;
};
