#pragma once

// Waiting for something another thread or process brings about: polls the
// condition until it holds or the bound passes. The bound is a failure's
// deadline, never a pause a test relies on.

#include <chrono>
#include <functional>
#include <thread>

namespace kestrine_test {

inline bool
WaitUntil(const std::function<bool()>& condition,
	std::chrono::milliseconds limit = std::chrono::seconds(10),
	std::chrono::milliseconds poll = std::chrono::milliseconds(2))
{
	auto deadline = std::chrono::steady_clock::now() + limit;
	while (!condition()) {
		if (std::chrono::steady_clock::now() > deadline)
			return false;
		std::this_thread::sleep_for(poll);
	}
	return true;
}

}	// namespace kestrine_test
