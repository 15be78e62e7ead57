#pragma once

// How many of this process's descriptors are open on a directory or on
// anything under it, as /proc/self/fd names them: what keeps its file
// system from being unmounted.

#include <dirent.h>
#include <unistd.h>

#include <string>

namespace kestrine_test {

// directory: an absolute path without links (realpath's form).
inline int
CountDescriptorsUnder(const std::string& directory)
{
	int count = 0;
	DIR* fds = opendir("/proc/self/fd");
	if (fds == nullptr)
		return -1;
	const std::string own = "/proc/self/fd/" + std::to_string(dirfd(fds));
	while (const dirent* entry = readdir(fds)) {
		const std::string link = std::string("/proc/self/fd/") + entry->d_name;
		if (entry->d_name[0] == '.' || link == own)
			continue;
		char target[4096];
		const ssize_t length = readlink(link.c_str(), target, sizeof(target) - 1);
		if (length <= 0)
			continue;
		const std::string path(target, static_cast<size_t>(length));
		if (path == directory || path.starts_with(directory + "/"))
			count++;
	}
	closedir(fds);
	return count;
}

}	// namespace kestrine_test
