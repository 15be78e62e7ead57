#pragma once

// Helpers for the looper tests: the toolkit's watchdog, a thread-safe event
// log that a test can wait on, and a gate.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Watchdog.h"

// Ends the process with a message when the scope is not left in time, so a
// deadlocked looper fails the test instead of stalling the run.
using kestrine_test::Watchdog;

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
