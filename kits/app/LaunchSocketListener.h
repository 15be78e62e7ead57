#pragma once

// Takes launch requests from a listening socket in a thread of its own.
//
// Contract: construct, Start and destroy from one thread. The listener
// thread serves one connection at a time: a peer that is not this user
// (SO_PEERCRED) is closed unread; from any other it reads to the end of
// the stream, at most limits.maxBytes within limits.timeout, and then calls
// the receiver, in the listener thread, with what came. A connection that
// sends more, or is not done in time, is dropped without a call, so a
// silent or trickling peer holds the others up for one timeout at most.
// The destructor wakes the thread and waits for it: at most as long as a
// receiver call that is under way.

#include <functional>
#include <thread>
#include <vector>

#include <FileDescriptor.h>
#include <SupportDefs.h>

namespace BPrivate {

struct LaunchSocketLimits {
	size_t maxBytes = 1024 * 1024;
	bigtime_t timeout = 2000000;
};

class LaunchSocketListener {
public:
	using Receiver = std::function<void(std::vector<uint8>&& bytes)>;

	// listeningFd stays the caller's and must outlive this object.
	LaunchSocketListener(int listeningFd, Receiver receiver,
		LaunchSocketLimits limits = LaunchSocketLimits());
	~LaunchSocketListener();
	LaunchSocketListener(const LaunchSocketListener&) = delete;
	LaunchSocketListener& operator=(const LaunchSocketListener&) = delete;

	// B_OK, or the failure to make the wake-up descriptor or the thread.
	status_t Start();

private:
	void _Loop();
	void _Serve(int connection);
	// Waits for fd to be readable; false when woken to stop or timed out.
	bool _WaitReadable(int fd, bigtime_t deadline);

	int fListeningFd;
	Receiver fReceiver;
	LaunchSocketLimits fLimits;
	FileDescriptor fWake;
	std::thread fThread;
};

}	// namespace BPrivate
