#pragma once

// How many of a process's descriptors are open on a directory or on
// anything under it, as /proc/PID/fd names them: what keeps its file
// system from being unmounted.

#include <dirent.h>
#include <unistd.h>

#include <string>

namespace kestrine_test {

// directory: an absolute path without links (realpath's form). process:
// "self" or a process id; -1 when its descriptors cannot be read.
inline int
CountDescriptorsUnder(const std::string& directory, const std::string& process = "self")
{
	int count = 0;
	const std::string fdDirectory = "/proc/" + process + "/fd";
	DIR* fds = opendir(fdDirectory.c_str());
	if (fds == nullptr)
		return -1;
	const std::string own = process == "self"
		? fdDirectory + "/" + std::to_string(dirfd(fds)) : std::string();
	while (const dirent* entry = readdir(fds)) {
		const std::string link = fdDirectory + "/" + entry->d_name;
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
