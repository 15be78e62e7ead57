#include <LaunchSocketListener.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace BPrivate {

namespace {

// Read in pieces, so that a peer can make us hold at most what it sent.
const size_t kChunk = 64 * 1024;

}	// namespace


LaunchSocketListener::LaunchSocketListener(int listeningFd, Receiver receiver,
	LaunchSocketLimits limits)
	:
	fListeningFd(listeningFd),
	fReceiver(std::move(receiver)),
	fLimits(limits)
{
	fLimits.maxConnections = std::max<size_t>(fLimits.maxConnections, 1);
}


LaunchSocketListener::~LaunchSocketListener()
{
	if (fThread.joinable()) {
		uint64 one = 1;
		while (write(fWake.Get(), &one, sizeof(one)) < 0 && errno == EINTR) {
		}
		fThread.join();
	}
	// Unanswered senders see the stream end without an answer.
	std::lock_guard<std::mutex> guard(fPendingLock);
	fPending.clear();
}


status_t
LaunchSocketListener::Start()
{
	if (fThread.joinable() || fListeningFd < 0)
		return B_BAD_VALUE;
	// Accepting must never block the loop: a peer may give up in between.
	int flags = fcntl(fListeningFd, F_GETFL);
	if (flags < 0 || fcntl(fListeningFd, F_SETFL, flags | O_NONBLOCK) != 0)
		return status_from_errno(errno);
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
LaunchSocketListener::Take(uint64 id)
{
	std::lock_guard<std::mutex> guard(fPendingLock);
	auto found = fPending.find(id);
	if (found == fPending.end())
		return false;
	// The sender ended its half long ago; a hang-up means it closed all.
	pollfd fd = {found->second.Get(), POLLIN, 0};
	if (poll(&fd, 1, 0) > 0 && (fd.revents & (POLLHUP | POLLERR)) != 0) {
		fPending.erase(found);
		return false;
	}
	return true;
}


void
LaunchSocketListener::Answer(uint64 id, bool accepted)
{
	FileDescriptor fd;
	{
		std::lock_guard<std::mutex> guard(fPendingLock);
		auto found = fPending.find(id);
		if (found == fPending.end())
			return;
		fd = std::move(found->second);
		fPending.erase(found);
	}
	_Reply(fd.Get(), accepted ? kAccepted : kRefused);
}


void
LaunchSocketListener::_Reply(int fd, char answer)
{
	// Non-blocking, and a sender that left is no error of ours.
	while (send(fd, &answer, 1, MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno == EINTR) {
	}
}


void
LaunchSocketListener::_Loop()
{
	std::vector<pollfd> fds;
	for (;;) {
		fds.clear();
		fds.push_back({fWake.Get(), POLLIN, 0});
		fds.push_back({fListeningFd, POLLIN, 0});
		bigtime_t nearest = B_INFINITE_TIMEOUT;
		for (const Reading& reading : fReading) {
			fds.push_back({reading.fd.Get(), POLLIN, 0});
			nearest = std::min(nearest, reading.deadline);
		}
		int timeout = -1;
		if (nearest != B_INFINITE_TIMEOUT) {
			// Rounded up, so that a wait never ends just short of it.
			bigtime_t left = std::max<bigtime_t>(nearest - system_time(), 0);
			timeout = static_cast<int>(std::min<bigtime_t>((left + 999) / 1000, 60000));
		}
		int ready = poll(fds.data(), fds.size(), timeout);
		if (ready < 0 && errno != EINTR)
			return;
		if (ready > 0 && fds[0].revents != 0)
			return;

		// Readable ones first, then the deadlines, then newcomers: a
		// newcomer may push out the oldest, whose poll result is stale.
		bigtime_t now = system_time();
		std::vector<Reading> still;
		still.reserve(fReading.size());
		for (size_t i = 0; i < fReading.size(); i++) {
			Reading& reading = fReading[i];
			bool keep = true;
			if (ready > 0 && fds[i + 2].revents != 0)
				keep = _Read(reading);
			if (keep && now >= reading.deadline)
				keep = false;
			if (keep)
				still.push_back(std::move(reading));
		}
		fReading = std::move(still);
		if (ready > 0 && fds[1].revents != 0)
			_Accept();
	}
}


void
LaunchSocketListener::_Accept()
{
	// All that wait, so that a burst is taken in one round.
	for (;;) {
		int connection = accept4(fListeningFd, nullptr, nullptr,
			SOCK_CLOEXEC | SOCK_NONBLOCK);
		if (connection < 0) {
			// EAGAIN: none left. Anything else (a peer gone before we took
			// it, short of descriptors): keep listening; the next poll
			// retries, bounded by the peers' own deadlines.
			if (errno == EINTR)
				continue;
			if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
				// Make room: the oldest reader is the likeliest idle one.
				if (!fReading.empty())
					fReading.erase(fReading.begin());
				else
					usleep(10000);
			}
			return;
		}
		FileDescriptor owned(connection);
		ucred peer{};
		socklen_t length = sizeof(peer);
		if (getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0
			|| length != sizeof(peer) || peer.uid != geteuid())
			continue;
		if (fReading.size() >= fLimits.maxConnections)
			fReading.erase(fReading.begin());
		fReading.push_back(Reading{std::move(owned), system_time() + fLimits.timeout, {}});
		// Most requests are in already: read at once, not a round later.
		if (!_Read(fReading.back()))
			fReading.pop_back();
	}
}


bool
LaunchSocketListener::_Read(Reading& reading)
{
	for (;;) {
		size_t offset = reading.bytes.size();
		reading.bytes.resize(offset + kChunk);
		ssize_t got = read(reading.fd.Get(), reading.bytes.data() + offset, kChunk);
		if (got < 0) {
			reading.bytes.resize(offset);
			if (errno == EINTR)
				continue;
			return errno == EAGAIN || errno == EWOULDBLOCK;
		}
		reading.bytes.resize(offset + static_cast<size_t>(got));
		if (got == 0) {
			if (!reading.bytes.empty())
				_HandOn(reading);
			return false;
		}
		if (reading.bytes.size() > fLimits.maxBytes)
			return false;
	}
}


void
LaunchSocketListener::_HandOn(Reading& reading)
{
	uint64 id = fNextId++;
	int fd = reading.fd.Get();
	{
		std::lock_guard<std::mutex> guard(fPendingLock);
		if (fPending.size() >= fLimits.maxPending) {
			_Reply(fd, kRefused);
			return;
		}
		fPending.emplace(id, std::move(reading.fd));
	}
	Outcome outcome = fReceiver(std::move(reading.bytes), id);
	if (outcome != Outcome::kPending)
		Answer(id, outcome == Outcome::kHandled);
}

}	// namespace BPrivate
