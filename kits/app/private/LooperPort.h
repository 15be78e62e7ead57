#pragma once

// What outlives a looper object: its queue, its lock and the signal that its
// thread has ended. Messengers and the registry hold it by shared_ptr, so a
// sender or a locker never touches a deleted looper; they see the port
// closed instead.
//
// Contract: looper and id never change. The port is open while the looper
// lives; it is closed (by BLooper, under the looper's lock) before the
// looper is deleted, so whoever obtains the lock and finds the port open
// may use the looper until it unlocks.

#include <condition_variable>
#include <mutex>

#include <Locker.h>
#include <MessageQueue.h>
#include <SupportDefs.h>

class BLooper;

namespace BPrivate {

struct LooperPort {
	LooperPort(BLooper* looper, int32 id) : looper(looper), id(id) {}

	bool IsOpen() const { return !queue.IsClosed(); }

	// Lock for the looper, failing (and holding nothing) once it is closed.
	status_t Lock(bigtime_t timeout);

	// Releases every hold the calling thread has on the lock.
	void UnlockFully();

	// Called last by the looper's thread, and waited for by Quit.
	void SignalThreadExit();
	void WaitForThreadExit();

	BLooper* const looper;
	const int32 id;
	BMessageQueue queue;
	BLocker lock;

private:
	std::mutex fExitMutex;
	std::condition_variable fExited;
	bool fThreadExited = false;
};

}	// namespace BPrivate
