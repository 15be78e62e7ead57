#include <LaunchSocket.h>
#include <LaunchSocketListener.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace BPrivate {

namespace {

// Long enough that a peer busy for a moment is not taken for dead, short
// enough that a stuck one does not hold a start up for long.
const bigtime_t kLockWait = 3000000;
const bigtime_t kDefaultTimeout = 5000000;
// Names longer than this are cut and given a hash of the whole.
const size_t kMaxReadableName = 80;
// Distinct suffixes, so that no socket name is another one's lock name.
const char kSocketSuffix[] = ".sock";
const char kLockSuffix[] = ".lock";

std::string
Escaped(const char* text, bool lowerCase)
{
	std::string escaped;
	for (const char* c = text; *c != '\0'; c++) {
		unsigned char byte = static_cast<unsigned char>(*c);
		// ASCII by hand: every start must spell the name alike, whatever
		// its locale.
		bool upper = byte >= 'A' && byte <= 'Z';
		if (upper || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')
			|| strchr("._+-:", byte) != nullptr) {
			escaped += static_cast<char>(upper && lowerCase ? byte - 'A' + 'a' : byte);
		} else {
			char hex[4];
			snprintf(hex, sizeof(hex), "%%%02x", byte);
			escaped += hex;
		}
	}
	return escaped;
}

uint64
Fnv1a(const std::string& text)
{
	uint64 hash = 14695981039346656037ull;
	for (unsigned char byte : text) {
		hash ^= byte;
		hash *= 1099511628211ull;
	}
	return hash;
}

status_t
SetTimeout(int fd, int option, bigtime_t timeout)
{
	timeval value{};
	value.tv_sec = timeout / 1000000;
	value.tv_usec = timeout % 1000000;
	if (setsockopt(fd, SOL_SOCKET, option, &value, sizeof(value)) != 0)
		return status_from_errno(errno);
	return B_OK;
}

bool
MakeAddress(const std::string& path, sockaddr_un* address)
{
	*address = sockaddr_un{};
	address->sun_family = AF_UNIX;
	if (path.size() >= sizeof(address->sun_path))
		return false;
	memcpy(address->sun_path, path.c_str(), path.size() + 1);
	return true;
}

}	// namespace


LaunchSocket::~LaunchSocket()
{
	_RemoveSocket();
}


std::string
LaunchSocket::DirectoryPath()
{
	const char* runtime = getenv("XDG_RUNTIME_DIR");
	// A relative runtime directory is invalid and to be ignored.
	if (runtime != nullptr && runtime[0] == '/') {
		std::string path(runtime);
		while (path.size() > 1 && path.back() == '/')
			path.pop_back();
		return (path == "/" ? "" : path) + "/kestrine";
	}
	return "/tmp/kestrine-" + std::to_string(geteuid());
}


bigtime_t
LaunchSocket::Timeout()
{
	const char* text = getenv("KESTRINE_LAUNCH_TIMEOUT_MS");
	if (text != nullptr && text[0] != '\0') {
		char* end = nullptr;
		errno = 0;
		long long milliseconds = strtoll(text, &end, 10);
		if (errno == 0 && *end == '\0' && milliseconds > 0
			&& milliseconds <= 24LL * 3600 * 1000)
			return static_cast<bigtime_t>(milliseconds) * 1000;
	}
	return kDefaultTimeout;
}


std::string
LaunchSocket::DisplayKey(const char* display)
{
	if (display == nullptr || display[0] == '\0')
		return "headless";
	std::string key(display);
	size_t colon = key.rfind(':');
	if (colon == std::string::npos)
		return key;
	std::string host = key.substr(0, colon);
	std::string number = key.substr(colon + 1);
	auto digits = [](const std::string& text) {
		return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
	};
	// A screen of the display: ".digits" after the display number.
	if (size_t dot = number.rfind('.'); dot != std::string::npos && dot > 0
		&& digits(number.substr(dot + 1)))
		number.erase(dot);
	if (digits(number))
		number.erase(0, std::min(number.find_first_not_of('0'), number.size() - 1));

	for (char& c : host) {
		if (c >= 'A' && c <= 'Z')
			c = static_cast<char>(c - 'A' + 'a');
	}
	size_t slash = host.find('/');
	std::string protocol = slash == std::string::npos ? "" : host.substr(0, slash);
	if (slash != std::string::npos)
		host.erase(0, slash + 1);
	bool known = protocol.empty() || protocol == "unix" || protocol == "tcp"
		|| protocol == "inet" || protocol == "inet6";
	if (!known)
		return key;
	if (host.empty() || host == "unix" || host == "localhost" || host == "127.0.0.1"
		|| host == "::1" || host == "[::1]")
		host.clear();
	return host + ":" + number;
}


std::string
LaunchSocket::SocketName(const char* signature, const char* display)
{
	std::string name = Escaped(signature != nullptr ? signature : "", true) + "@"
		+ Escaped(DisplayKey(display).c_str(), false);
	if (name.size() > kMaxReadableName) {
		char hash[20];
		snprintf(hash, sizeof(hash), "~%016llx",
			static_cast<unsigned long long>(Fnv1a(name)));
		name = name.substr(0, kMaxReadableName - strlen(hash)) + hash;
	}
	return name + kSocketSuffix;
}


status_t
LaunchSocket::OpenPrivateDirectory(const std::string& path, FileDescriptor* directory)
{
	if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
		return status_from_errno(errno);
	int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
	if (fd < 0) {
		int error = errno;
		struct stat status;
		if (lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode))
			return B_NOT_ALLOWED;
		return error == ENOTDIR ? B_NOT_A_DIRECTORY : status_from_errno(error);
	}
	FileDescriptor opened(fd);
	struct stat status;
	if (fstat(fd, &status) != 0)
		return status_from_errno(errno);
	if (!S_ISDIR(status.st_mode))
		return B_NOT_A_DIRECTORY;
	if (status.st_uid != geteuid() || (status.st_mode & 077) != 0)
		return B_NOT_ALLOWED;
	*directory = std::move(opened);
	return B_OK;
}


status_t
LaunchSocket::Claim(const char* signature, const char* display)
{
	if (fDirectory.IsValid())
		return B_BAD_VALUE;
	status_t status = OpenPrivateDirectory(DirectoryPath(), &fDirectory);
	if (status != B_OK)
		return status;

	std::string name = SocketName(signature, display);
	FileDescriptor lock;
	status = _Lock(name, &lock);
	if (status == B_OK)
		status = _ClaimLocked(name);
	if (status != B_OK && status != B_ALREADY_RUNNING)
		fDirectory.Reset();
	// Closing the lock file releases the lock.
	return status;
}


status_t
LaunchSocket::Forward(const void* data, size_t size, bigtime_t deadline)
{
	if (!fConnection.IsValid())
		return B_NO_INIT;
	// The connection goes whatever happens: a second use has nothing to say.
	FileDescriptor connection = std::move(fConnection);
	int fd = connection.Get();
	auto wait = [&](short events) -> status_t {
		for (;;) {
			bigtime_t left = deadline - system_time();
			if (left <= 0)
				return B_TIMED_OUT;
			pollfd poller = {fd, events, 0};
			int ready = poll(&poller, 1, static_cast<int>(std::min<bigtime_t>(
				(left + 999) / 1000, 60000)));
			if (ready > 0)
				return B_OK;
			if (ready < 0 && errno != EINTR)
				return status_from_errno(errno);
		}
	};

	const char* bytes = static_cast<const char*>(data);
	while (size > 0) {
		ssize_t sent = send(fd, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
		if (sent < 0) {
			if (errno == EINTR)
				continue;
			if (errno != EAGAIN && errno != EWOULDBLOCK)
				return errno == EPIPE || errno == ECONNRESET ? B_CANCELED
					: status_from_errno(errno);
			if (status_t status = wait(POLLOUT); status != B_OK)
				return status;
			continue;
		}
		bytes += sent;
		size -= static_cast<size_t>(sent);
	}
	shutdown(fd, SHUT_WR);

	for (;;) {
		if (status_t status = wait(POLLIN); status != B_OK)
			return status;
		char answer = 0;
		ssize_t got = recv(fd, &answer, 1, MSG_DONTWAIT);
		if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
			continue;
		return got == 1 && answer == LaunchSocketListener::kAccepted ? B_OK : B_CANCELED;
	}
}


std::string
LaunchSocket::_PathInDirectory(const std::string& name) const
{
	return "/proc/self/fd/" + std::to_string(fDirectory.Get()) + "/" + name;
}


status_t
LaunchSocket::_Lock(const std::string& name, FileDescriptor* lock) const
{
	std::string lockName = name.substr(0, name.size() - strlen(kSocketSuffix)) + kLockSuffix;
	int fd = openat(fDirectory.Get(), lockName.c_str(),
		O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
	if (fd < 0)
		return status_from_errno(errno);
	lock->Reset(fd);
	// Bounded: a start must not hang on a stuck peer.
	bigtime_t deadline = system_time() + kLockWait;
	while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
		if (errno != EWOULDBLOCK && errno != EINTR)
			return status_from_errno(errno);
		if (system_time() >= deadline)
			return B_TIMED_OUT;
		usleep(5000);
	}
	return B_OK;
}


status_t
LaunchSocket::_ClaimLocked(const std::string& name)
{
	sockaddr_un address;
	if (!MakeAddress(_PathInDirectory(name), &address))
		return B_NAME_TOO_LONG;
	const sockaddr* generic = reinterpret_cast<const sockaddr*>(&address);

	// Twice at most: a stale socket is removed once, then bound.
	for (int attempt = 0; attempt < 2; attempt++) {
		FileDescriptor listening(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
		if (!listening.IsValid())
			return status_from_errno(errno);
		if (bind(listening.Get(), generic, sizeof(address)) == 0) {
			struct stat status;
			if (listen(listening.Get(), 64) != 0
				|| fstatat(fDirectory.Get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
				status_t error = status_from_errno(errno);
				unlinkat(fDirectory.Get(), name.c_str(), 0);
				return error;
			}
			fchmodat(fDirectory.Get(), name.c_str(), 0600, 0);
			fListening = std::move(listening);
			fName = name;
			fSocketInode = status.st_ino;
			return B_OK;
		}
		if (errno != EADDRINUSE)
			return status_from_errno(errno);

		// Taken: find out whether anyone listens.
		FileDescriptor probe(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
		if (!probe.IsValid())
			return status_from_errno(errno);
		// Also bounds a connect to an instance whose backlog is full.
		status_t status = SetTimeout(probe.Get(), SO_SNDTIMEO, Timeout());
		if (status != B_OK)
			return status;
		if (connect(probe.Get(), generic, sizeof(address)) == 0) {
			fConnection = std::move(probe);
			return B_ALREADY_RUNNING;
		}
		if (errno == EAGAIN || errno == EINPROGRESS)
			return B_TIMED_OUT;
		if (errno != ECONNREFUSED && errno != ENOENT)
			return status_from_errno(errno);

		// Nobody listens: a socket left by an instance that died. Only a
		// socket is removed; anything else there is not ours to delete.
		struct stat stale;
		if (fstatat(fDirectory.Get(), name.c_str(), &stale, AT_SYMLINK_NOFOLLOW) == 0) {
			if (!S_ISSOCK(stale.st_mode))
				return B_FILE_EXISTS;
			if (unlinkat(fDirectory.Get(), name.c_str(), 0) != 0 && errno != ENOENT)
				return status_from_errno(errno);
		}
	}
	return B_BUSY;
}


void
LaunchSocket::_RemoveSocket()
{
	if (!fListening.IsValid())
		return;
	fListening.Reset();
	// Under the lock, so as not to remove the socket of an instance that
	// is replacing this one right now. Without the lock, leave it: the
	// next start finds it stale.
	FileDescriptor lock;
	if (_Lock(fName, &lock) != B_OK)
		return;
	struct stat status;
	if (fstatat(fDirectory.Get(), fName.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0
		&& S_ISSOCK(status.st_mode) && status.st_ino == fSocketInode)
		unlinkat(fDirectory.Get(), fName.c_str(), 0);
}

}	// namespace BPrivate
