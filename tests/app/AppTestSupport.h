#pragma once

// Helpers for the looper tests: a watchdog that turns a hang into a failure,
// and a thread-safe event log that a test can wait on.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Ends the process with a message when the scope is not left in time, so a
// deadlocked looper fails the test instead of stalling the run.
class Watchdog {
public:
	explicit Watchdog(std::chrono::seconds limit = std::chrono::seconds(20))
		:
		fThread([this, limit] {
			std::unique_lock<std::mutex> guard(fMutex);
			if (!fDone.wait_for(guard, limit, [this] { return fFinished; })) {
				fprintf(stderr, "watchdog: the test hung for %lld s\n",
					static_cast<long long>(limit.count()));
				std::abort();
			}
		})
	{
	}

	~Watchdog()
	{
		{
			std::lock_guard<std::mutex> guard(fMutex);
			fFinished = true;
		}
		fDone.notify_all();
		fThread.join();
	}

private:
	std::mutex fMutex;
	std::condition_variable fDone;
	bool fFinished = false;
	std::thread fThread;
};

// Strings recorded from any thread, in the order they happened.
class EventLog {
public:
	// Notifies under the mutex: a woken waiter may destroy the log.
	void Add(std::string event)
	{
		std::lock_guard<std::mutex> guard(fMutex);
		fEvents.push_back(std::move(event));
		fChanged.notify_all();
	}

	// Waits (bounded) until at least count events are there.
	bool WaitFor(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10))
	{
		std::unique_lock<std::mutex> guard(fMutex);
		return fChanged.wait_for(guard, limit, [&] { return fEvents.size() >= count; });
	}

	std::vector<std::string> Events() const
	{
		std::lock_guard<std::mutex> guard(fMutex);
		return fEvents;
	}

	size_t Count() const
	{
		std::lock_guard<std::mutex> guard(fMutex);
		return fEvents.size();
	}

private:
	mutable std::mutex fMutex;
	std::condition_variable fChanged;
	std::vector<std::string> fEvents;
};

// A one-shot gate: threads wait until it is opened.
class Gate {
public:
	// Notifies under the mutex: a woken waiter may destroy the gate.
	void Open()
	{
		std::lock_guard<std::mutex> guard(fMutex);
		fOpen = true;
		fChanged.notify_all();
	}

	bool Wait(std::chrono::milliseconds limit = std::chrono::seconds(10))
	{
		std::unique_lock<std::mutex> guard(fMutex);
		return fChanged.wait_for(guard, limit, [this] { return fOpen; });
	}

	bool IsOpen() const
	{
		std::lock_guard<std::mutex> guard(fMutex);
		return fOpen;
	}

private:
	mutable std::mutex fMutex;
	std::condition_variable fChanged;
	bool fOpen = false;
};
