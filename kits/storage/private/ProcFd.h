#pragma once

// Private to the storage kit: reaching the file behind a descriptor through
// /proc/self/fd, for the calls that take no descriptor, or none opened with
// O_PATH.

#include <string>

#include <SupportDefs.h>

// "/proc/self/fd/N": resolving it reaches the very inode of descriptor N,
// whatever became of the entry it was opened from. Only the magic link is
// followed: for a descriptor of a symbolic link, the link itself.
std::string proc_fd_path(int fd);

// The absolute path the kernel holds for descriptor fd.
status_t read_fd_path(int fd, std::string* path);
