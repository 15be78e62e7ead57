/*
 * Connects callers on any thread with a clipboard transport that may have to run on the server
 * thread. Requests go through _Run, and blocking ones wait on a shared Reply that the transport's
 * callback fills in. A generation number, raised by Publish and by ClipboardChanged, tells whether
 * the offer held here is still the current content. fStateLock guards the offer and its
 * generation, fListenerLock the listeners.
 */
#include "ClipboardService.h"

#include <condition_variable>
#include <cstdlib>

#include "ClipboardKeeper.h"
#include "DisplayServer.h"

namespace kserver {

namespace {

// Shared with the transport's callback, which may come after the waiter
// gave up.
struct Reply {
	std::mutex lock;
	std::condition_variable done;
	// What every wait tests; it is set under the lock, so an answer that comes before the wait
	// begins is not missed.
	bool finished = false;
	status_t status = B_ERROR;
	ClipboardContent content;
};

}	// namespace


ClipboardService::ClipboardService(ClipboardTransport* transport, Executor executor,
	HeadlessClipboard* headless)
	:
	fTransport(transport),
	fExecutor(std::move(executor)),
	fHeadless(headless)
{
	_Run([this] { fTransport->SetEvents(this); });
}


ClipboardService::~ClipboardService()
{
	// A transport thread that outlives the service must not report to it:
	// wait until the transport has forgotten us (or its thread is gone).
	auto reply = std::make_shared<Reply>();
	ClipboardTransport* transport = fTransport;
	// The task holds the transport and the reply by value, not this, as it may run after the wait
	// below has timed out.
	bool queued = _Run([transport, reply] {
		transport->SetEvents(nullptr);
		std::lock_guard<std::mutex> lock(reply->lock);
		reply->finished = true;
		reply->done.notify_all();
	});
	if (queued) {
		std::unique_lock<std::mutex> lock(reply->lock);
		reply->done.wait_for(lock, std::chrono::seconds(5), [&] { return reply->finished; });
	}
}


ClipboardService&
ClipboardService::Default()
{
	static std::once_flag started;
	static ClipboardService* service = nullptr;
	std::call_once(started, [] {
		service = _Open(ClipboardSelection::Clipboard);
		// Handlers registered later run earlier: this one before the
		// display server's shutdown, registered when it started, so the
		// server thread still serves the clipboard manager.
		std::atexit([] { service->HandOver(); });
	});
	return *service;
}


ClipboardService&
ClipboardService::Primary()
{
	static std::once_flag started;
	static ClipboardService* service = nullptr;
	// Unlike Default, this registers no hand-over at exit.
	std::call_once(started, [] { service = _Open(ClipboardSelection::Primary); });
	return *service;
}


ClipboardService*
ClipboardService::_Open(ClipboardSelection selection)
{
	DisplayServer& server = DisplayServer::Default();
	ClipboardAccess access = server.Clipboard(selection);
	Executor executor;
	// Otherwise the executor stays empty, and _Run calls the transport on the caller's own thread.
	if (access.onServerThread) {
		executor = [&server](std::function<void()> task) {
			return server.RunOnServerThread(std::move(task));
		};
	}
	// Never destroyed: kit threads may still use it while the process exits.
	return new ClipboardService(access.transport, std::move(executor), access.headless);
}


bool
ClipboardService::_Run(std::function<void()> task)
{
	if (!fExecutor) {
		// The task finishes before _Run returns, and so runs under any lock the caller holds.
		task();
		return true;
	}
	return fExecutor(std::move(task));
}


std::shared_ptr<const ClipboardOffer>
ClipboardService::LocalOffer(uint64_t generation) const
{
	std::lock_guard<std::mutex> lock(fStateLock);
	// Both tests are needed. If Publish made generation 5 and ClipboardChanged then made 6, asking
	// for 5 fails as outdated and asking for 6 fails as not ours.
	if (generation != fOwnedGeneration || generation != Generation())
		return nullptr;
	return fOffer;
}


uint64_t
ClipboardService::Publish(std::shared_ptr<const ClipboardOffer> offer)
{
	uint64_t generation;
	{
		// Held while the claim is queued, so claims reach the transport in
		// the order of their generations.
		std::lock_guard<std::mutex> lock(fStateLock);
		generation = fGeneration.fetch_add(1, std::memory_order_acq_rel) + 1;
		fOwnedGeneration = generation;
		fOffer = offer;
		ClipboardTransport* transport = fTransport;
		// Without an executor, Claim runs right here with fStateLock held, so it must not call
		// ClipboardChanged from inside.
		_Run([transport, offer] { transport->Claim(offer); });
	}
	// Called after fStateLock is released, so a listener may ask for LocalOffer.
	_Notify();
	return generation;
}


void
ClipboardService::ClipboardChanged()
{
	{
		std::lock_guard<std::mutex> lock(fStateLock);
		// fOwnedGeneration stays behind at the older number, which is what marks the content as
		// foreign.
		fGeneration.fetch_add(1, std::memory_order_acq_rel);
		fOffer.reset();
	}
	_Notify();
}


void
ClipboardService::KeepAfterExit()
{
	EnableClipboardKeeper();
}


const char*
ClipboardService::KeeperFlag()
{
	return ClipboardKeeperFlag();
}


int
ClipboardService::RunKeeper()
{
	return RunClipboardKeeper();
}


void
ClipboardService::Probe(ProbeDone done)
{
	// Our own content is answered at once on the calling thread. Should it change between the two
	// calls, LocalOffer gives null and the transport is asked.
	if (auto offer = LocalOffer(Generation())) {
		done(B_OK, offer->HoldsAttributes());
		return;
	}
	// Kept here too, for a task the executor refuses.
	auto shared = std::make_shared<ProbeDone>(std::move(done));
	ClipboardTransport* transport = fTransport;
	if (!_Run([transport, shared] { transport->Probe(*shared); }))
		(*shared)(B_NO_INIT, false);
}


status_t
ClipboardService::Fetch(ClipboardContent* content, bigtime_t timeout)
{
	// Microseconds: two seconds beyond the fetch deadline, so a transport that gives up at that
	// deadline can still report its own status.
	if (timeout < 0)
		timeout = ClipboardDeadlines::Get().fetch + 2000000;
	auto reply = std::make_shared<Reply>();
	ClipboardTransport* transport = fTransport;
	bool queued = _Run([transport, reply] {
		transport->Fetch([reply](status_t status, ClipboardContent fetched) {
			std::lock_guard<std::mutex> lock(reply->lock);
			// Only the first answer counts. One that comes after the waiter timed out lands in the
			// Reply, which the callback keeps alive.
			if (reply->finished)
				return;
			reply->status = status;
			reply->content = std::move(fetched);
			reply->finished = true;
			reply->done.notify_all();
		});
	});
	if (!queued)
		return B_NO_INIT;
	// Locked only after _Run, since a callback made directly from it takes the same lock.
	std::unique_lock<std::mutex> lock(reply->lock);
	if (!reply->done.wait_for(lock, std::chrono::microseconds(timeout),
			[&] { return reply->finished; }))
		return B_TIMED_OUT;
	*content = std::move(reply->content);
	// The content is replaced even when this status is an error; after a timeout it is left
	// untouched.
	return reply->status;
}


status_t
ClipboardService::HandOver(bigtime_t timeout)
{
	if (timeout < 0)
		timeout = 2 * ClipboardDeadlines::Get().handOver + 1000000;
	auto reply = std::make_shared<Reply>();
	ClipboardTransport* transport = fTransport;
	bool queued = _Run([transport, reply] {
		transport->HandOver([reply] {
			std::lock_guard<std::mutex> lock(reply->lock);
			reply->finished = true;
			reply->done.notify_all();
		});
	});
	if (!queued)
		return B_NO_INIT;
	std::unique_lock<std::mutex> lock(reply->lock);
	// B_OK says only that the transport called back, not what became of the content.
	return reply->done.wait_for(lock, std::chrono::microseconds(timeout),
		[&] { return reply->finished; }) ? B_OK : B_TIMED_OUT;
}


int32
ClipboardService::AddListener(std::function<void()> listener)
{
	std::lock_guard<std::mutex> lock(fListenerLock);
	int32 id = fNextListener++;
	fListeners.emplace_back(id, std::move(listener));
	return id;
}


void
ClipboardService::RemoveListener(int32 id)
{
	std::lock_guard<std::mutex> lock(fListenerLock);
	// Waits for a running _Notify to finish, so once this returns the listener is not called
	// again.
	std::erase_if(fListeners, [id](const auto& entry) { return entry.first == id; });
}


void
ClipboardService::_Notify()
{
	// The lock is held during the calls, so a listener must not add or remove listeners itself.
	std::lock_guard<std::mutex> lock(fListenerLock);
	for (const auto& [id, listener] : fListeners)
		listener();
}

}	// namespace kserver
