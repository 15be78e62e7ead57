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
}


entry_ref::entry_ref(const entry_ref& other)
	:
	device(other.device),
	directory(other.directory)
{
	set_name(other.name);
}


entry_ref::entry_ref(entry_ref&& other) noexcept
	:
	device(other.device),
	directory(other.directory),
	name(std::exchange(other.name, nullptr))
{
}


entry_ref::~entry_ref()
{
	free(name);
}


entry_ref&
entry_ref::operator=(const entry_ref& other)
{
	if (this != &other) {
		device = other.device;
		directory = other.directory;
		set_name(other.name);
	}
	return *this;
}


entry_ref&
entry_ref::operator=(entry_ref&& other) noexcept
{
	if (this != &other) {
		device = other.device;
		directory = other.directory;
		free(name);
		name = std::exchange(other.name, nullptr);
	}
	return *this;
}


status_t
entry_ref::set_name(const char* newName)
{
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
	if (name == nullptr || other.name == nullptr)
		return name == other.name;
	return strcmp(name, other.name) == 0;
}


namespace {

// Refers ref to the entry leaf of the directory dirPath names.
status_t
ref_in_directory(const char* dirPath, const char* leaf, entry_ref* ref)
{
	if (strlen(leaf) >= B_FILE_NAME_LENGTH)
		return B_NAME_TOO_LONG;
	// The kernel resolves the directory part as realpath would, "a/../b"
	// and links included; the leaf is left as it is.
	BPrivate::FileDescriptor dir(open(dirPath, O_PATH | O_DIRECTORY | O_CLOEXEC));
	if (!dir.IsValid())
		return status_from_errno(errno);
	dev_t device;
	ino_t directory;
	status_t status = DirectoryRegistry::Default().Register(dir.Get(), &device,
		&directory);
	if (status != B_OK)
		return status;
	status = ref->set_name(leaf);
	if (status != B_OK)
		return status;
	ref->device = device;
	ref->directory = directory;
	return B_OK;
}

}	// namespace


status_t
get_ref_for_path(const char* path, entry_ref* ref)
{
	if (path == nullptr || ref == nullptr || path[0] == '\0')
		return B_BAD_VALUE;

	std::string clean(path);
	while (clean.size() > 1 && clean.back() == '/')
		clean.pop_back();
	size_t slash = clean.rfind('/');
	std::string leaf = slash == std::string::npos ? clean : clean.substr(slash + 1);

	if (leaf == "." || leaf == ".." || clean == "/") {
		// Name the directory itself, by its entry in its parent.
		char* real = realpath(clean.c_str(), nullptr);
		if (real == nullptr)
			return status_from_errno(errno);
		clean = real;
		free(real);
		if (clean == "/") {
			// The root has no parent: it is the entry "." of itself.
			return ref_in_directory("/", ".", ref);
		}
		slash = clean.rfind('/');
		leaf = clean.substr(slash + 1);
	}

	std::string dirPath;
	if (slash == std::string::npos)
		dirPath = ".";
	else if (slash == 0)
		dirPath = "/";
	else
		dirPath = clean.substr(0, slash);
	return ref_in_directory(dirPath.c_str(), leaf.c_str(), ref);
}
