/*
 * Builds a recursive lock from an owner and a count, guarded by a mutex that is held only while
 * these are read or changed. Waiters sleep on the condition variable until Unlock brings the count
 * to zero.
 */
#include <Locker.h>

#include <cassert>
#include <chrono>

BLocker::BLocker(const char*)
{
}


bool
BLocker::Lock()
{
	return LockWithTimeout(B_INFINITE_TIMEOUT) == B_OK;
}


status_t
BLocker::LockWithTimeout(bigtime_t timeout)
{
	std::thread::id self = std::this_thread::get_id();
	std::unique_lock<std::mutex> guard(fMutex);
	// The owner never waits for itself; it only adds a level that Unlock must take off.
	if (fCount > 0 && fOwner == self) {
		fCount++;
		return B_OK;
	}
	auto available = [this] { return fCount == 0; };
	if (timeout == B_INFINITE_TIMEOUT) {
		fReleased.wait(guard, available);
	} else if (!fReleased.wait_for(guard,
			std::chrono::microseconds(timeout < 0 ? 0 : timeout), available)) {
		return B_TIMED_OUT;
	}
	fOwner = self;
	fCount = 1;
	return B_OK;
}


void
BLocker::Unlock()
{
	std::unique_lock<std::mutex> guard(fMutex);
	assert(fCount > 0 && fOwner == std::this_thread::get_id()
		&& "BLocker::Unlock by a thread that does not hold the lock");
	// Where assert is compiled out, a wrong caller changes nothing.
	if (fCount <= 0 || fOwner != std::this_thread::get_id())
		return;
	if (--fCount == 0) {
		fOwner = std::thread::id();
		// Under the mutex: the next holder may delete the locker as soon
		// as it has it.
		fReleased.notify_one();
	}
}


bool
BLocker::IsLocked() const
{
	std::lock_guard<std::mutex> guard(fMutex);
	return fCount > 0 && fOwner == std::this_thread::get_id();
}


int32
BLocker::CountLocks() const
{
	std::lock_guard<std::mutex> guard(fMutex);
	return fCount;
}
