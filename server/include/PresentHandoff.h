#pragma once

// A frame presented with WindowServer::PresentLater that the server thread
// may not have taken yet: the window leaves the frame as it is (and alive)
// until Wait returns. By the time a window draws again the pixels are
// nearly always taken, and Wait costs one atomic load.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace kserver {

class PresentHandoff {
public:
	bool IsTaken() const { return fTaken.load(std::memory_order_acquire); }

	// Returns once the pixels are taken or will never be: bounded, after
	// which the server thread leaves the frame alone.
	void Wait(std::chrono::milliseconds bound = std::chrono::seconds(10))
	{
		if (IsTaken())
			return;
		std::unique_lock<std::mutex> lock(fLock);
		if (!fDone.wait_for(lock, bound,
				[this] { return fTaken.load(std::memory_order_relaxed); }))
			fGivenUp = true;
	}

	// On the server thread: take copies the pixels, unless the window has
	// given up waiting; either way the window may go on.
	template<typename Copy>
	void Take(Copy&& take)
	{
		{
			std::lock_guard<std::mutex> lock(fLock);
			if (fTaken.load(std::memory_order_relaxed))
				return;
			if (!fGivenUp)
				take();
			fTaken.store(true, std::memory_order_release);
		}
		// After the unlock: the woken window need not wait for it.
		fDone.notify_all();
	}

	// The request will never run (the server stopped): lets the window on.
	void Drop() { Take([] {}); }

private:
	std::mutex fLock;
	std::condition_variable fDone;
	std::atomic<bool> fTaken{false};
	bool fGivenUp = false;
};

}	// namespace kserver
