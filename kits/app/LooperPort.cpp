#include <LooperPort.h>

namespace BPrivate {

status_t
LooperPort::Lock(bigtime_t timeout)
{
	status_t status = lock.LockWithTimeout(timeout);
	if (status != B_OK)
		return status;
	if (!IsOpen()) {
		lock.Unlock();
		return B_BAD_PORT_ID;
	}
	return B_OK;
}


void
LooperPort::UnlockFully()
{
	while (lock.IsLocked())
		lock.Unlock();
}


void
LooperPort::SignalThreadExit()
{
	std::lock_guard<std::mutex> guard(fExitMutex);
	fThreadExited = true;
	// Under the mutex: a waiter that has seen the flag may drop the port.
	fExited.notify_all();
}


void
LooperPort::WaitForThreadExit()
{
	std::unique_lock<std::mutex> guard(fExitMutex);
	fExited.wait(guard, [this] { return fThreadExited; });
}

}	// namespace BPrivate
