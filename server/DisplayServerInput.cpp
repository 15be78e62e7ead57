#include "DisplayServerWaiter.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace kserver {

namespace {

// The tags of a set's two descriptors.
constexpr uint64_t kWakeTag = 0;
constexpr uint64_t kConnectionTag = 1;

bool
WatchConnection(int epollFd, int connection)
{
	epoll_event event{};
	event.events = EPOLLIN | EPOLLEXCLUSIVE;
	event.data.u64 = kConnectionTag;
	return epoll_ctl(epollFd, EPOLL_CTL_ADD, connection, &event) == 0;
}

}	// namespace


DisplayServer::Waiter::Waiter(DisplayServer& server, int epollFd, int wakeFd)
	:
	fServer(server),
	fEpollFd(epollFd),
	fWakeFd(wakeFd)
{
}


DisplayServer::Waiter::~Waiter()
{
	// Closing the set takes its watch off the connection's queue.
	close(fEpollFd);
	close(fWakeFd);
}


void
DisplayServer::Waiter::Wait()
{
	fServer._WaitForInput(*this);
}


void
DisplayServer::Waiter::Notify()
{
	uint64_t one = 1;
	// A full counter wakes the thread all the same.
	(void)!write(fWakeFd, &one, sizeof(one));
}


std::unique_ptr<InputWaiter>
DisplayServer::MakeInputWaiter()
{
	if ((fCapabilities & kInputOnAnyThread) == 0)
		return nullptr;
	int epollFd = epoll_create1(EPOLL_CLOEXEC);
	int wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
	epoll_event event{};
	event.events = EPOLLIN;
	event.data.u64 = kWakeTag;
	if (epollFd < 0 || wakeFd < 0 || epoll_ctl(epollFd, EPOLL_CTL_ADD, wakeFd, &event) != 0) {
		if (epollFd >= 0)
			close(epollFd);
		if (wakeFd >= 0)
			close(wakeFd);
		return nullptr;
	}
	auto waiter = std::make_unique<Waiter>(*this, epollFd, wakeFd);
	std::lock_guard<std::mutex> backendLock(fBackendLock);
	if (fBackendLost || fBackendClosed || fConnectionFd < 0 || fEpollFd < 0)
		return nullptr;
	waiter->fWatching = WatchConnection(epollFd, fConnectionFd);
	if (!waiter->fWatching)
		return nullptr;
	if (fConnectionWatched)
		_WatchConnectionLast();
	return waiter;
}


void
DisplayServer::_WatchConnectionLast()
{
	// Under fBackendLock. An exclusive watch joins the end of the
	// connection's queue; taking this one out and back puts it behind the
	// windows'. Input that came meanwhile is found when it is added.
	if (fConnectionFd < 0)
		fConnectionFd = fBackend->PollDescriptor();
	if (fConnectionWatched)
		epoll_ctl(fEpollFd, EPOLL_CTL_DEL, fConnectionFd, nullptr);
	fConnectionWatched = WatchConnection(fEpollFd, fConnectionFd);
}


void
DisplayServer::_WaitForInput(Waiter& waiter)
{
	{
		std::lock_guard<std::mutex> backendLock(fBackendLock);
		if (waiter.fWatching && (fBackendLost || fBackendClosed)) {
			// The descriptor stays readable once lost (or may be another
			// file's once closed): this thread sleeps on its queue alone.
			_StopWatching(waiter);
		}
		if (waiter.fWatching && fBackend->InputQueued()) {
			// Read off the connection by a present meanwhile: the
			// descriptor no longer tells of it. What is left is the server
			// thread's, and this one sleeps.
			InputDispatch dispatched = fBackend->DispatchInput();
			if (dispatched == InputDispatch::Lost)
				_StopWatching(waiter);
			if (dispatched == InputDispatch::Done)
				return;
			_WakeIfSleeping();
		}
		if (waiter.fWatching && fIdleWaiters++ == 0 && fConnectionWatched && !fBackendClosed) {
			// An idle window's thread is woken for input instead: the
			// server thread is woken for it only while none is idle. So the
			// second half of a burst (a wheel click's release), which comes
			// while the window's thread is busy with the first, wakes nobody.
			epoll_ctl(fEpollFd, EPOLL_CTL_DEL, fConnectionFd, nullptr);
			fConnectionWatched = false;
		}
	}
	epoll_event events[2];
	int count = epoll_wait(waiter.fEpollFd, events, 2, -1);
	bool input = false;
	bool hangUp = false;
	for (int i = 0; i < count; i++) {
		if (events[i].data.u64 == kWakeTag) {
			uint64_t value;
			(void)!read(waiter.fWakeFd, &value, sizeof(value));
		} else {
			input = input || (events[i].events & EPOLLIN) != 0;
			hangUp = hangUp || (events[i].events & (EPOLLERR | EPOLLHUP)) != 0;
		}
	}
	std::lock_guard<std::mutex> backendLock(fBackendLock);
	if (!waiter.fWatching)
		return;
	InputDispatch dispatched = InputDispatch::Done;
	if (fBackendLost || fBackendClosed || hangUp)
		dispatched = InputDispatch::Lost;
	else if (input)
		dispatched = fBackend->DispatchInput();
	if (dispatched == InputDispatch::Lost)
		_StopWatching(waiter);
	// After the read, so that what it took wakes no one else.
	if (--fIdleWaiters == 0 && !fConnectionWatched && !fBackendLost && !fBackendClosed)
		_WatchConnectionLast();
	if (dispatched != InputDispatch::Done)
		_WakeIfSleeping();
}


void
DisplayServer::_StopWatching(Waiter& waiter)
{
	epoll_ctl(waiter.fEpollFd, EPOLL_CTL_DEL, fConnectionFd, nullptr);
	waiter.fWatching = false;
}

}	// namespace kserver
