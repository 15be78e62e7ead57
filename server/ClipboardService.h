#pragma once

// The system clipboard as the kits see it: a count of changes, this
// process's own offer while it is the clipboard's content, fetches from
// another owner with a bounded wait, change listeners and the hand-over at
// exit. It drives one ClipboardTransport on the transport's thread.
//
// Thread contract:
// - Any thread may call any public member, except that Fetch and HandOver
//   wait for the transport's thread and so must never be called from it.
// - Listeners are called on whichever thread saw the change (the one that
//   published, or the transport's), with the listener lock held: they must
//   not block and must not add or remove listeners.
// - Generation counts changes: it moves on every publish and every change
//   by others, so a caller that remembers it knows whether its copy of the
//   contents is still current without asking anybody.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <SupportDefs.h>

#include "ClipboardTransport.h"

namespace kserver {

class HeadlessClipboard;

class ClipboardService : private ClipboardEvents {
public:
	// Runs a task on the transport's thread; false when it will never run.
	using Executor = std::function<bool(std::function<void()>)>;

	// transport must outlive the service, or the executor must refuse tasks
	// once it is gone. With no executor, tasks run in the calling thread
	// (for a transport that locks itself).
	// headless: the in-process clipboard's test API when that is the
	// transport.
	explicit ClipboardService(ClipboardTransport* transport, Executor executor = nullptr,
		HeadlessClipboard* headless = nullptr);
	~ClipboardService() override;
	ClipboardService(const ClipboardService&) = delete;
	ClipboardService& operator=(const ClipboardService&) = delete;

	// The process's clipboard: the transport the display server's backend
	// carries it with (driven on the server thread), else the in-process
	// one. Never destroyed. HandOver runs at exit (atexit), before the
	// display server stops.
	static ClipboardService& Default();
	// The text selected last (PRIMARY on X11; an in-process one headless),
	// through the same kind of transport. Nothing of it is handed over or
	// kept after exit. Never destroyed.
	static ClipboardService& Primary();
	// The headless clipboard behind the service (its test API), or nullptr.
	HeadlessClipboard* Headless() const { return fHeadless; }

	uint64_t Generation() const { return fGeneration.load(std::memory_order_acquire); }
	// This process's offer when it is what the clipboard held at
	// generation, else nullptr.
	std::shared_ptr<const ClipboardOffer> LocalOffer(uint64_t generation) const;
	// Makes offer the clipboard's content, tells the listeners and returns
	// the new generation. Never waits for the transport.
	uint64_t Publish(std::shared_ptr<const ClipboardOffer> offer);
	// What the current owner offers (see FetchDone for the statuses), or
	// B_TIMED_OUT when the transport did not finish within timeout.
	// With a negative timeout, the fetch deadline and a margin.
	status_t Fetch(ClipboardContent* content, bigtime_t timeout = -1);
	// Whether the clipboard offers attribute data, without waiting: our own
	// offer answers at once in the calling thread, another owner's TARGETS
	// later on the transport's thread (the data is fetched only when
	// pasted). done runs exactly once.
	void Probe(ProbeDone done);
	// The transport's hand-over to a clipboard manager, or to the process
	// that keeps the clipboard when none takes it; for the end of the
	// process. With a negative timeout, both steps' deadlines and a margin.
	status_t HandOver(bigtime_t timeout = -1);

	// At exit, what this process still owns with no clipboard manager to
	// take it goes on being served by a fresh start of this program's
	// executable with kKeeperFlag as its only argument, for which main must
	// return RunKeeper(). Only for the program itself (a test binary would
	// run its tests). No effect without X11.
	static void KeepAfterExit();
	static const char* KeeperFlag();
	static int RunKeeper();

	int32 AddListener(std::function<void()> listener);
	void RemoveListener(int32 id);

private:
	void ClipboardChanged() override;
	static ClipboardService* _Open(ClipboardSelection selection);
	bool _Run(std::function<void()> task);
	void _Notify();

	ClipboardTransport* fTransport;
	Executor fExecutor;
	HeadlessClipboard* fHeadless = nullptr;

	std::atomic<uint64_t> fGeneration{1};
	mutable std::mutex fStateLock;
	uint64_t fOwnedGeneration = 0;
	std::shared_ptr<const ClipboardOffer> fOffer;

	std::mutex fListenerLock;
	std::vector<std::pair<int32, std::function<void()>>> fListeners;
	int32 fNextListener = 1;
};

}	// namespace kserver
