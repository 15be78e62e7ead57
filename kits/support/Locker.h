#pragma once

// A recursive lock: the thread that holds it may take it again, and must
// release it as many times as it took it. Any thread may call any member.

#include <condition_variable>
#include <mutex>
#include <thread>

#include <SupportDefs.h>

class BLocker {
public:
	BLocker() = default;
	explicit BLocker(const char* name);
	BLocker(const BLocker&) = delete;
	BLocker& operator=(const BLocker&) = delete;

	bool Lock();
	// B_OK, or B_TIMED_OUT when the lock was not obtained within timeout
	// microseconds (B_INFINITE_TIMEOUT waits for ever).
	status_t LockWithTimeout(bigtime_t timeout);
	void Unlock();

	// True when the calling thread holds the lock.
	bool IsLocked() const;
	int32 CountLocks() const;

private:
	mutable std::mutex fMutex;
	std::condition_variable fReleased;
	std::thread::id fOwner;
	int32 fCount = 0;
};
