#pragma once

// Waiting for something another thread or process brings about: checks
// the condition until it holds or the bound passes. The bound is a
// failure's deadline, never a pause a test relies on. The checks start
// close together and back off to 50 ms, so a condition that holds soon is
// seen at once and one that runs other programs (xdotool, xclip) to find
// out does not swamp a busy machine.

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

namespace kestrine_test {

inline bool
WaitUntil(const std::function<bool()>& condition,
	std::chrono::milliseconds limit = std::chrono::seconds(10))
{
	auto deadline = std::chrono::steady_clock::now() + limit;
	std::chrono::milliseconds pause(1);
	while (!condition()) {
		if (std::chrono::steady_clock::now() > deadline)
			return false;
		std::this_thread::sleep_for(pause);
		pause = std::min(pause * 2, std::chrono::milliseconds(50));
	}
	return true;
}

}	// namespace kestrine_test
