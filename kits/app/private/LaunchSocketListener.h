#pragma once

// Takes launch requests from a listening socket in a thread of its own.
//
// Contract: construct, Start and destroy from one thread; Take and Answer
// from any thread. The listener thread serves many connections at once,
// none of them blocking: a peer that is not this user (SO_PEERCRED) is
// closed unread; from any other it reads to the end of the stream, at most
// limits.maxBytes within limits.timeout of the connection's start, and then
// calls the receiver, in the listener thread, with what came and the
// request's id. A connection that sends more, or is not done in time, is
// dropped without a call. At most limits.maxConnections are read at once;
// a new one then pushes out the one that has been reading longest, so idle
// or trickling peers never keep a real request waiting.
//
// Answers, by what the receiver returns: kRefused tells the sender at once
// that nothing was done, kHandled that its request was taken; kPending
// leaves the connection waiting for Answer(id, accepted), one byte to the
// sender (senders that do not wait for it are not harmed). Take(id) is
// asked just before a pending request is carried out: false when its
// sender has given up on it (hung up), so that it is not carried out
// behind the sender's back. Destroying the listener
// hangs up on every connection not yet answered: their senders learn that
// nothing was done. The destructor wakes the thread and waits for it: at
// most as long as a receiver call that is under way.

#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <FileDescriptor.h>
#include <SupportDefs.h>

namespace BPrivate {

struct LaunchSocketLimits {
	size_t maxBytes = 1024 * 1024;
	bigtime_t timeout = 2000000;
	size_t maxConnections = 32;
	// Requests handed on and not yet answered; beyond, new ones are refused.
	size_t maxPending = 64;
};

class LaunchSocketListener {
public:
	// What a sender reads back: one byte.
	static constexpr char kAccepted = 'A';
	static constexpr char kRefused = 'R';

	enum class Outcome { kRefused, kHandled, kPending };
	using Receiver = std::function<Outcome(std::vector<uint8>&& bytes, uint64 id)>;

	// listeningFd stays the caller's and must outlive this object.
	LaunchSocketListener(int listeningFd, Receiver receiver,
		LaunchSocketLimits limits = LaunchSocketLimits());
	~LaunchSocketListener();
	LaunchSocketListener(const LaunchSocketListener&) = delete;
	LaunchSocketListener& operator=(const LaunchSocketListener&) = delete;

	// B_OK, or the failure to make the wake-up descriptor or the thread.
	status_t Start();

	// False when id is not waiting or its sender hung up (it is then
	// forgotten); true leaves it waiting for Answer.
	bool Take(uint64 id);
	void Answer(uint64 id, bool accepted);

private:
	struct Reading {
		FileDescriptor fd;
		bigtime_t deadline;
		std::vector<uint8> bytes;
	};

	void _Loop();
	void _Accept();
	// False when the connection is done with (dropped or handed on).
	bool _Read(Reading& reading);
	void _HandOn(Reading& reading);
	static void _Reply(int fd, char answer);

	int fListeningFd;
	Receiver fReceiver;
	LaunchSocketLimits fLimits;
	FileDescriptor fWake;
	std::thread fThread;
	// The listener thread's own.
	std::vector<Reading> fReading;
	uint64 fNextId = 1;

	std::mutex fPendingLock;
	std::map<uint64, FileDescriptor> fPending;
};

}	// namespace BPrivate
