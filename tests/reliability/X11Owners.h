#pragma once

// Other programs owning the desktop clipboard, for the fault and load
// tests, each on an X connection and a thread of its own:
// - HalfwayOwner offers the private target honestly in TARGETS, starts an
//   INCR transfer of a whole flattened message, sends a few chunks and
//   then exits in the middle;
// - ThrashingOwner takes the clipboard again and again, alternating
//   between attribute data under the private target and plain text, and
//   answers every request about what it holds at that moment; after the
//   last change it keeps serving attribute data until stopped;
// - SilentReclaimer takes the clipboard again every period and never
//   answers a request.

#include <atomic>
#include <chrono>
#include <string>

#include <SupportDefs.h>

#include "X11TestOwner.h"

namespace reliability_test {

using kestrine_test::IgnoreXErrors;

class HalfwayOwner : public kestrine_test::X11TestOwner {
public:
	~HalfwayOwner() override { Stop(); }

	status_t Start(const std::string& display, std::string payload, int chunksBeforeQuitting);
	// True once it has quit in the middle of a transfer.
	bool Vanished() const { return fVanished.load(); }

private:
	void HandleEvent(const _XEvent& event) override;

	std::string fPayload;
	int fChunks = 0;
	unsigned long fRequestor = 0;
	unsigned long fProperty = 0;
	size_t fSent = 0;
	int fChunksSent = 0;
	std::atomic<bool> fVanished{false};
};

class ThrashingOwner : public kestrine_test::X11TestOwner {
public:
	~ThrashingOwner() override { Stop(); }

	// attributeData: the flattened data message it offers under the
	// private target; changes: how many times it takes the clipboard.
	status_t Start(const std::string& display, std::string attributeData, int changes);
	// Waits until every change is made (the last one offers attributes).
	bool WaitChanged(int timeoutMs);

private:
	void HandleEvent(const _XEvent& event) override;
	void Idle() override;

	std::string fData;
	int fChanges = 0;
	int fMade = 0;
	bool fAttributes = true;
	long long fNextChangeUs = 0;
	std::atomic<bool> fDone{false};
};

class SilentReclaimer : public kestrine_test::X11TestOwner {
public:
	~SilentReclaimer() override { Stop(); }

	status_t Start(const std::string& display, std::chrono::milliseconds period);
	// How many times it has taken the clipboard so far.
	int Claims() const { return fClaims.load(); }

private:
	// Requests are read and left unanswered.
	void HandleEvent(const _XEvent&) override {}
	void Idle() override;

	std::chrono::milliseconds fPeriod{0};
	std::chrono::steady_clock::time_point fNextClaim;
	std::atomic<int> fClaims{0};
};

}	// namespace reliability_test
