#pragma once

// The system clipboard and the primary selection as the kits see them: a
// count of changes, this process's own offer, fetches from another owner
// with a bounded wait, and change listeners. ClipboardService implements
// it over the backend's transport.
//
// Thread contract: any thread may call any member. Listeners are called
// on whichever thread saw the change, with the listener lock held: they
// must not block and must not add or remove listeners.

#include <functional>
#include <memory>

#include <SupportDefs.h>

#include "ClipboardContent.h"
#include "ClipboardOffer.h"

namespace kserver {

class SystemClipboard {
public:
	// Both live as long as the process.
	static SystemClipboard& Clipboard();
	// The text selected last (PRIMARY on X11): nothing of it is handed
	// over or kept after exit.
	static SystemClipboard& Primary();

	// Moves on every publish and every change by others.
	virtual uint64_t Generation() const = 0;
	// This process's offer when it is what the clipboard held at
	// generation, else nullptr.
	virtual std::shared_ptr<const ClipboardOffer> LocalOffer(uint64_t generation) const = 0;
	// Makes offer the clipboard's content and returns the new generation;
	// never waits for another program.
	virtual uint64_t Publish(std::shared_ptr<const ClipboardOffer> offer) = 0;
	// What the current owner offers, or B_TIMED_OUT when it did not answer
	// within timeout (negative: the fetch deadline and a margin).
	virtual status_t Fetch(ClipboardContent* content, bigtime_t timeout = -1) = 0;
	// Whether the clipboard offers attribute data, without waiting; done
	// runs exactly once, perhaps on another thread.
	virtual void Probe(ProbeDone done) = 0;

	virtual int32 AddListener(std::function<void()> listener) = 0;
	virtual void RemoveListener(int32 id) = 0;

	// At exit, what this process still owns with no clipboard manager to
	// take it goes on being served by a fresh start of this program's
	// executable with KeeperFlag() as its only argument, for which main
	// must return RunKeeper().
	static void KeepAfterExit();
	static const char* KeeperFlag();
	static int RunKeeper();

protected:
	~SystemClipboard() = default;
};

}	// namespace kserver
