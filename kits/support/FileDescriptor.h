#pragma once

// Private to the kits: sole owner of a file descriptor, closed when the
// owner goes.

#include <unistd.h>

#include <utility>

namespace BPrivate {

class FileDescriptor {
public:
	FileDescriptor() = default;
	explicit FileDescriptor(int fd) : fFd(fd) {}
	FileDescriptor(FileDescriptor&& other) noexcept
		: fFd(std::exchange(other.fFd, -1)) {}
	FileDescriptor& operator=(FileDescriptor&& other) noexcept
	{
		if (this != &other)
			Reset(std::exchange(other.fFd, -1));
		return *this;
	}
	FileDescriptor(const FileDescriptor&) = delete;
	FileDescriptor& operator=(const FileDescriptor&) = delete;
	~FileDescriptor() { Reset(); }

	int Get() const { return fFd; }
	bool IsValid() const { return fFd >= 0; }
	int Release() { return std::exchange(fFd, -1); }
	void Reset(int fd = -1)
	{
		if (fFd >= 0)
			close(fFd);
		fFd = fd;
	}

private:
	int fFd = -1;
};

}	// namespace BPrivate
