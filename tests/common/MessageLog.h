#pragma once

// Recording messages: a log of copies that any thread adds to and waits
// on, and a looper that logs everything it gets.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include <Looper.h>
#include <Message.h>

namespace kestrine_test {

class MessageLog {
public:
	void Add(const BMessage& message);
	std::vector<BMessage> Messages() const;
	// The messages with that code.
	std::vector<BMessage> Of(uint32 what) const;
	size_t Count(uint32 what) const;
	// Waits (bounded) until at least count messages with that code came.
	bool WaitFor(uint32 what, size_t count,
		std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
	void Clear();

private:
	size_t _Count(uint32 what) const;

	mutable std::mutex fLock;
	mutable std::condition_variable fChanged;
	std::vector<BMessage> fMessages;
};

// A looper that logs a copy of every message it gets. Delete it with
// Lock() and Quit().
class RecordingLooper : public BLooper {
public:
	explicit RecordingLooper(const char* name = "recording looper") : BLooper(name) {}
	void MessageReceived(BMessage* message) override;

	// Everything posted to the looper before this call has been handled;
	// false when it did not get there within limit.
	bool Drain(std::chrono::milliseconds limit = std::chrono::seconds(10));

	MessageLog log;

private:
	static constexpr uint32 kDrained = 'drnL';

	std::mutex fDrainLock;
	std::condition_variable fDrainChanged;
	uint64_t fMarkersSent = 0;
	uint64_t fMarkersSeen = 0;
};

}	// namespace kestrine_test
