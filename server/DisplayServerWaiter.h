#pragma once

// A window's thread's sleep on the display connection (InputWaiter): its
// own epoll set holds its wake descriptor and the connection's, the latter
// exclusive, so that the kernel wakes one sleeper for input, the first in
// the connection's queue that sleeps: an idle window's thread, else the
// server thread, whose watch is kept last (_WatchConnectionLast).

#include "DisplayServer.h"

namespace kserver {

class DisplayServer::Waiter : public InputWaiter {
public:
	Waiter(DisplayServer& server, int epollFd, int wakeFd);
	~Waiter() override;

	Waiter(const Waiter&) = delete;
	Waiter& operator=(const Waiter&) = delete;

	void Wait() override;
	void Notify() override;

private:
	friend class DisplayServer;

	DisplayServer& fServer;
	const int fEpollFd;
	const int fWakeFd;
	// The connection is in the set; on the window's thread (or before it
	// first waits) under the backend lock.
	bool fWatching = false;
};

}	// namespace kserver
