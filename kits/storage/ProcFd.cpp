/*
 * Turns a descriptor into its /proc/self/fd link and reads that link back as a path, doubling the
 * buffer until the result fits.
 */
#include "ProcFd.h"

#include <unistd.h>

#include <cerrno>
#include <vector>


std::string
proc_fd_path(int fd)
{
	return "/proc/self/fd/" + std::to_string(fd);
}


status_t
read_fd_path(int fd, std::string* path)
{
	const std::string link = proc_fd_path(fd);
	std::vector<char> buffer(256);
	for (;;) {
		ssize_t length = readlink(link.c_str(), buffer.data(), buffer.size());
		if (length < 0)
			return status_from_errno(errno);
		if (static_cast<size_t>(length) < buffer.size()) {
			path->assign(buffer.data(), static_cast<size_t>(length));
			break;
		}
		// readlink truncates silently; only a short result is whole.
		buffer.resize(buffer.size() * 2);
	}
	// Pipes and sockets read back as text such as "pipe:[123]", with no leading slash.
	if (path->empty() || (*path)[0] != '/')
		return B_ENTRY_NOT_FOUND;
	return B_OK;
}
