/*
 * Provides a microsecond clock and the translation of errno values into status codes, both without
 * state of their own.
 */
#include <SupportDefs.h>

#include <cerrno>
#include <ctime>

bigtime_t
system_time()
{
	timespec now;
	// The monotonic clock does not jump when the date is set, so its values suit intervals, not
	// calendar times.
	clock_gettime(CLOCK_MONOTONIC, &now);
	// Fractions of a microsecond are dropped: 2 s and 3500 ns give 2000003.
	return static_cast<bigtime_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}


status_t
status_from_errno(int error)
{
	// Several errors share a status, so the errno cannot be recovered from the result.
	switch (error) {
		case 0: return B_OK;
		case ENOMEM: return B_NO_MEMORY;
		case EIO: return B_IO_ERROR;
		case EACCES: return B_PERMISSION_DENIED;
		case EPERM: return B_NOT_ALLOWED;
		case EINVAL: return B_BAD_VALUE;
		case ETIMEDOUT: return B_TIMED_OUT;
		case EINTR: return B_INTERRUPTED;
		// EWOULDBLOCK has the same value on Linux and needs no case.
		case EAGAIN: return B_WOULD_BLOCK;
		case EBUSY: return B_BUSY;
		case ENOENT: return B_ENTRY_NOT_FOUND;
		// Reading a missing extended attribute fails with ENODATA.
		case ENODATA: return B_ENTRY_NOT_FOUND;
		case EEXIST: return B_FILE_EXISTS;
		case ENAMETOOLONG: return B_NAME_TOO_LONG;
		case ENOTDIR: return B_NOT_A_DIRECTORY;
		case ENOTEMPTY: return B_DIRECTORY_NOT_EMPTY;
		case ENOSPC: return B_DEVICE_FULL;
		case EDQUOT: return B_DEVICE_FULL;
		case EROFS: return B_READ_ONLY_DEVICE;
		case EISDIR: return B_IS_A_DIRECTORY;
		case EMFILE: return B_NO_MORE_FDS;
		case ENFILE: return B_NO_MORE_FDS;
		case EXDEV: return B_CROSS_DEVICE_LINK;
		case ELOOP: return B_LINK_LIMIT;
		case EPIPE: return B_BUSTED_PIPE;
		case ENOTSUP: return B_NOT_SUPPORTED;
		case E2BIG: return B_BUFFER_OVERFLOW;
		case ERANGE: return B_BUFFER_OVERFLOW;
		case EOVERFLOW: return B_BUFFER_OVERFLOW;
		case EFBIG: return B_FILE_TOO_LARGE;
		case EBADF: return B_FILE_ERROR;
		default: return B_ERROR;
	}
}
