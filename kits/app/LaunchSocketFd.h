#pragma once

// Private to the launch socket: sole owner of a file descriptor, closed
// when the owner goes.

#include <unistd.h>

#include <utility>

namespace BPrivate {

class LaunchSocketFd {
public:
	LaunchSocketFd() = default;
	explicit LaunchSocketFd(int fd) : fFd(fd) {}
	LaunchSocketFd(LaunchSocketFd&& other) noexcept : fFd(std::exchange(other.fFd, -1)) {}
	LaunchSocketFd& operator=(LaunchSocketFd&& other) noexcept
	{
		if (this != &other)
			Reset(std::exchange(other.fFd, -1));
		return *this;
	}
	LaunchSocketFd(const LaunchSocketFd&) = delete;
	LaunchSocketFd& operator=(const LaunchSocketFd&) = delete;
	~LaunchSocketFd() { Reset(); }

	int Get() const { return fFd; }
	bool IsValid() const { return fFd >= 0; }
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
