#pragma once

// What carries the system clipboard between this process and the others:
// the X11 CLIPBOARD selection, or the headless backend's in-process
// clipboard. ClipboardService (any thread) drives a transport; the
// transport reports changes made by others through ClipboardEvents.
//
// Thread contract: every member of a transport is called on the
// transport's own thread (the display server's thread for X11; any thread
// for the headless one, which locks itself), and a transport calls its
// ClipboardEvents and the done callbacks from there. A transport with
// timeouts keeps its own deadlines on that thread (the X11 one is a
// DeadlineSource of the display server).

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <SupportDefs.h>

#include "ClipboardOffer.h"

namespace kserver {

// What the current owner offered, as fetched. Bytes from another program:
// untrusted.
struct ClipboardContent {
	bool hasAttributeData = false;
	std::vector<uint8_t> attributeData;	// the private target's bytes
	bool hasText = false;
	std::string text;					// UTF-8
};

// status: B_OK (content holds what the owner offered, possibly nothing),
// B_ENTRY_NOT_FOUND (nobody owns the clipboard), B_TIMED_OUT (the owner
// did not answer in time), B_BAD_TYPE (it answered under another type),
// B_NO_MEMORY (more than kMaxFetchBytes), B_ERROR (it refused or went away
// mid-transfer), B_NO_INIT (the transport is closed).
using FetchDone = std::function<void(status_t status, ClipboardContent content)>;

// Whether the owner offers attribute data (the private target), asked
// without fetching it; status as for FetchDone.
using ProbeDone = std::function<void(status_t status, bool offersAttributes)>;

// How long exchanges with other programs may take.
struct ClipboardDeadlineValues {
	// One step of a fetch (an answer, one chunk).
	bigtime_t step = 2000000;
	// A whole fetch, however the owner drips its chunks.
	bigtime_t fetch = 10000000;
	// The clipboard manager taking our contents at exit; the process that
	// keeps them taking the selection.
	bigtime_t handOver = 3000000;
	// A requestor taking each chunk of an INCR transfer from us.
	bigtime_t requestor = 5000000;
};

// Process-wide settings, read when an exchange starts; tests shorten them
// rather than wait them out.
class ClipboardDeadlines {
public:
	using Values = ClipboardDeadlineValues;

	static Values Get()
	{
		return {sStep.load(), sFetch.load(), sHandOver.load(), sRequestor.load()};
	}
	static void Set(const Values& values)
	{
		sStep = values.step;
		sFetch = values.fetch;
		sHandOver = values.handOver;
		sRequestor = values.requestor;
	}

private:
	static inline std::atomic<bigtime_t> sStep{Values().step};
	static inline std::atomic<bigtime_t> sFetch{Values().fetch};
	static inline std::atomic<bigtime_t> sHandOver{Values().handOver};
	static inline std::atomic<bigtime_t> sRequestor{Values().requestor};
};

class ClipboardEvents {
public:
	virtual ~ClipboardEvents() = default;
	// The clipboard changed by another program's doing: a new owner, the
	// owner went away, or our own claim failed.
	virtual void ClipboardChanged() = 0;
};

class ClipboardTransport {
public:
	virtual ~ClipboardTransport() = default;

	// Where changes by others are reported; nullptr stops the reports.
	virtual void SetEvents(ClipboardEvents* events) = 0;
	// This process becomes the owner and offers offer until another owner
	// takes over. Not reported as a change (the service already counted it);
	// a claim that fails is.
	virtual void Claim(std::shared_ptr<const ClipboardOffer> offer) = 0;
	// Fetches what the current owner offers: the private target, or text
	// when that is not offered. done is called exactly once, possibly before
	// Fetch returns. When this process is the owner, its own offer answers.
	virtual void Fetch(FetchDone done) = 0;
	// Whether the current owner offers attribute data, without taking it
	// where the transport can tell (TARGETS); same deadlines as Fetch.
	virtual void Probe(ProbeDone done) = 0;
	// At exit: hands what this process owns to a running clipboard manager,
	// going on serving until it has taken it; done is called once, when it
	// has, or when there is nothing to hand over or nobody to take it, or
	// after the hand-over deadline.
	virtual void HandOver(std::function<void()> done) = 0;

	// Largest transfer taken from another program.
	static constexpr size_t kMaxFetchBytes = 64 * 1024 * 1024;
};

class HeadlessClipboard;

// The selections a backend carries: the clipboard, and the text selected
// last (PRIMARY on X11), which offers text only and outlives nothing.
enum class ClipboardSelection { Clipboard, Primary };

// A backend's transport for one selection and how it is to be driven.
struct ClipboardAccess {
	ClipboardTransport* transport = nullptr;
	// Its members run on the display server's thread; otherwise on any
	// thread (it locks itself).
	bool onServerThread = false;
	// The in-process clipboard's test API, when that is what carries it.
	HeadlessClipboard* headless = nullptr;
};

}	// namespace kserver
