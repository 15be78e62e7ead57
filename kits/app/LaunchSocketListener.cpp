#include <LaunchSocketListener.h>

#include <cerrno>
#include <system_error>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace BPrivate {

LaunchSocketListener::LaunchSocketListener(int listeningFd, Receiver receiver,
	LaunchSocketLimits limits)
	:
	fListeningFd(listeningFd),
	fReceiver(std::move(receiver)),
	fLimits(limits)
{
}


LaunchSocketListener::~LaunchSocketListener()
{
	if (fThread.joinable()) {
		uint64 one = 1;
		while (write(fWake.Get(), &one, sizeof(one)) < 0 && errno == EINTR) {
		}
		fThread.join();
	}
}


status_t
LaunchSocketListener::Start()
{
	if (fThread.joinable() || fListeningFd < 0)
		return B_BAD_VALUE;
	fWake.Reset(eventfd(0, EFD_CLOEXEC));
	if (!fWake.IsValid())
		return status_from_errno(errno);
	try {
		fThread = std::thread(&LaunchSocketListener::_Loop, this);
	} catch (const std::system_error&) {
		return B_NO_MORE_THREADS;
	}
	return B_OK;
}


bool
LaunchSocketListener::_WaitReadable(int fd, bigtime_t deadline)
{
	for (;;) {
		int timeout = -1;
		if (deadline != B_INFINITE_TIMEOUT) {
			bigtime_t left = deadline - system_time();
			if (left <= 0)
				return false;
			// Rounded up, so that a wait never ends just short of it.
			timeout = static_cast<int>((left + 999) / 1000);
		}
		pollfd fds[2] = {{fd, POLLIN, 0}, {fWake.Get(), POLLIN, 0}};
		int ready = poll(fds, 2, timeout);
		if (ready < 0 && errno != EINTR)
			return false;
		if (ready <= 0)
			continue;
		if (fds[1].revents != 0)
			return false;
		if (fds[0].revents != 0)
			return true;
	}
}


void
LaunchSocketListener::_Loop()
{
	while (_WaitReadable(fListeningFd, B_INFINITE_TIMEOUT)) {
		int connection = accept4(fListeningFd, nullptr, nullptr,
			SOCK_CLOEXEC | SOCK_NONBLOCK);
		if (connection < 0) {
			// The peer gave up before we took it, or we are short of
			// descriptors for a moment: keep listening either way.
			if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
				usleep(10000);
			continue;
		}
		FileDescriptor owned(connection);
		_Serve(connection);
	}
}


void
LaunchSocketListener::_Serve(int connection)
{
	ucred peer{};
	socklen_t length = sizeof(peer);
	if (getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0
		|| length != sizeof(peer) || peer.uid != geteuid())
		return;

	bigtime_t deadline = system_time() + fLimits.timeout;
	std::vector<uint8> bytes;
	// Read in pieces, so that a peer can make us hold at most what it sent.
	const size_t kChunk = 64 * 1024;
	for (;;) {
		if (!_WaitReadable(connection, deadline))
			return;
		size_t offset = bytes.size();
		bytes.resize(offset + kChunk);
		ssize_t got = read(connection, bytes.data() + offset, kChunk);
		if (got < 0) {
			bytes.resize(offset);
			if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
				continue;
			return;
		}
		bytes.resize(offset + static_cast<size_t>(got));
		if (got == 0)
			break;
		if (bytes.size() > fLimits.maxBytes)
			return;
	}
	if (!bytes.empty())
		fReceiver(std::move(bytes));
}

}	// namespace BPrivate
