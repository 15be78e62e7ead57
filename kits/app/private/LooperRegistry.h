#pragma once

// The process-wide registry of live loopers (id -> port) and of handlers
// (token -> handler and the id of its looper). Ids and tokens are never
// reused, so a stale messenger can only miss, never hit another object.
//
// Contract: every member is safe from any thread. The registry's mutex is
// held only for table lookups, never while waiting for anything.

#include <memory>
#include <mutex>
#include <unordered_map>

#include <SupportDefs.h>

class BHandler;
class BLooper;

namespace BPrivate {

struct LooperPort;

// Tokens that name no handler of their own.
constexpr int32 kNullToken = -1;
constexpr int32 kPreferredToken = -2;

class LooperRegistry {
public:
	// Lives until the process ends (looper threads may outlive main).
	static LooperRegistry& Default();

	std::shared_ptr<LooperPort> CreatePort(BLooper* looper);
	void RemovePort(int32 id);
	// The open port with that id, or nullptr.
	std::shared_ptr<LooperPort> PortFor(int32 id) const;
	// The open port of the looper at that address, or nullptr; the address
	// is only compared, never followed, so a looper that is gone is missed.
	std::shared_ptr<LooperPort> PortForLooper(const BLooper* looper) const;

	int32 AddHandler(BHandler* handler);
	void RemoveHandler(int32 token);
	// looperId -1: the handler belongs to no looper.
	void SetHandlerLooper(int32 token, int32 looperId);
	// The looper id the handler belongs to (-1 for none or unknown).
	int32 LooperIdOf(int32 token) const;
	// The handler, when it still belongs to that looper; nullptr otherwise.
	BHandler* HandlerFor(int32 token, int32 looperId) const;

private:
	LooperRegistry() = default;

	struct HandlerEntry {
		BHandler* handler;
		int32 looperId;
	};

	mutable std::mutex fMutex;
	std::unordered_map<int32, std::shared_ptr<LooperPort>> fPorts;
	std::unordered_map<const BLooper*, std::shared_ptr<LooperPort>> fPortsByLooper;
	std::unordered_map<int32, HandlerEntry> fHandlers;
	int32 fNextLooperId = 1;
	int32 fNextToken = 1;
};

}	// namespace BPrivate
