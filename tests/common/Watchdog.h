#pragma once

// Fails a test that hangs: if the watchdog is still alive after its
// timeout, it names itself on stderr and aborts the test process, which
// ctest reports as a failure instead of waiting for its own timeout.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace kestrine_test {

class Watchdog {
public:
	explicit Watchdog(std::chrono::seconds timeout = std::chrono::seconds(20),
		std::string what = "test")
		:
		fWhat(std::move(what)),
		fThread([this, timeout] {
			std::unique_lock<std::mutex> lock(fMutex);
			if (!fDone.wait_for(lock, timeout, [this] { return fStopped; })) {
				std::fprintf(stderr, "watchdog: %s hung\n", fWhat.c_str());
				std::abort();
			}
		})
	{
	}

	~Watchdog()
	{
		{
			std::lock_guard<std::mutex> lock(fMutex);
			fStopped = true;
		}
		fDone.notify_all();
		fThread.join();
	}

	Watchdog(const Watchdog&) = delete;
	Watchdog& operator=(const Watchdog&) = delete;

private:
	std::string fWhat;
	std::mutex fMutex;
	std::condition_variable fDone;
	bool fStopped = false;
	std::thread fThread;
};

}	// namespace kestrine_test
