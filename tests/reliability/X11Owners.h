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
#include <thread>

#include <SupportDefs.h>

// Xlib's own type, without its macros in every test that uses these.
typedef struct _XDisplay Display;

namespace reliability_test {

// Ignores X errors in this process (requestors that went away are
// routine); only for a process without a display server of its own.
void IgnoreXErrors();

class HalfwayOwner {
public:
	~HalfwayOwner() { Stop(); }

	status_t Start(const std::string& display, std::string payload, int chunksBeforeQuitting);
	void Stop();
	// True once it has quit in the middle of a transfer.
	bool Vanished() const { return fVanished.load(); }

private:
	void _Run();

	Display* fDisplay = nullptr;
	unsigned long fWindow = 0;
	std::string fPayload;
	int fChunks = 0;
	std::thread fThread;
	std::atomic<bool> fQuit{false};
	std::atomic<bool> fVanished{false};
};

class ThrashingOwner {
public:
	~ThrashingOwner() { Stop(); }

	// attributeData: the flattened data message it offers under the
	// private target; changes: how many times it takes the clipboard.
	status_t Start(const std::string& display, std::string attributeData, int changes);
	// Waits until every change is made (the last one offers attributes).
	bool WaitChanged(int timeoutMs);
	void Stop();

private:
	void _Run();

	Display* fDisplay = nullptr;
	unsigned long fWindow = 0;
	std::string fData;
	int fChanges = 0;
	std::thread fThread;
	std::atomic<bool> fQuit{false};
	std::atomic<bool> fDone{false};
};

class SilentReclaimer {
public:
	~SilentReclaimer() { Stop(); }

	status_t Start(const std::string& display, std::chrono::milliseconds period);
	// How many times it has taken the clipboard so far.
	int Claims() const { return fClaims.load(); }
	void Stop();

private:
	void _Run();

	Display* fDisplay = nullptr;
	unsigned long fWindow = 0;
	std::chrono::milliseconds fPeriod{0};
	std::thread fThread;
	std::atomic<bool> fQuit{false};
	std::atomic<int> fClaims{0};
};

}	// namespace reliability_test
