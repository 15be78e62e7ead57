/*
 * Tables that turn looper ids, looper addresses and handler tokens into live objects, with one
 * mutex around every lookup and change. A looper gets its port from CreatePort; after RemovePort
 * neither id nor address finds it, though holders of the shared pointer keep it alive. Handlers
 * are entered on their own and tied to a looper by SetHandlerLooper.
 */
#include <LooperRegistry.h>

#include <LooperPort.h>

namespace BPrivate {

LooperRegistry&
LooperRegistry::Default()
{
	// Never destroyed: a detached looper thread may still be finishing while
	// static destructors run.
	static LooperRegistry* registry = new LooperRegistry;
	return *registry;
}


std::shared_ptr<LooperPort>
LooperRegistry::CreatePort(BLooper* looper)
{
	std::lock_guard<std::mutex> guard(fMutex);
	auto port = std::make_shared<LooperPort>(looper, fNextLooperId++);
	fPorts.emplace(port->id, port);
	// Assigned, not emplaced: a new looper may reuse an old one's address, and its port must win.
	fPortsByLooper[looper] = port;
	return port;
}


void
LooperRegistry::RemovePort(int32 id)
{
	std::shared_ptr<LooperPort> port;
	{
		std::lock_guard<std::mutex> guard(fMutex);
		auto found = fPorts.find(id);
		// Normal on a second call: a looper's thread closes it before deleting it, and the
		// destructor closes again.
		if (found == fPorts.end())
			return;
		port = std::move(found->second);
		fPorts.erase(found);
		auto byLooper = fPortsByLooper.find(port->looper);
		// Compared, so that a newer looper at the same address keeps its entry.
		if (byLooper != fPortsByLooper.end() && byLooper->second == port)
			fPortsByLooper.erase(byLooper);
	}
	// The port may die here, outside the registry's mutex.
}


std::shared_ptr<LooperPort>
LooperRegistry::PortFor(int32 id) const
{
	std::lock_guard<std::mutex> guard(fMutex);
	auto found = fPorts.find(id);
	return found != fPorts.end() ? found->second : nullptr;
}


std::shared_ptr<LooperPort>
LooperRegistry::PortForLooper(const BLooper* looper) const
{
	std::lock_guard<std::mutex> guard(fMutex);
	auto found = fPortsByLooper.find(looper);
	return found != fPortsByLooper.end() ? found->second : nullptr;
}


int32
LooperRegistry::AddHandler(BHandler* handler)
{
	std::lock_guard<std::mutex> guard(fMutex);
	int32 token = fNextToken++;
	// -1 means no looper yet.
	fHandlers.emplace(token, HandlerEntry{handler, -1});
	return token;
}


void
LooperRegistry::RemoveHandler(int32 token)
{
	std::lock_guard<std::mutex> guard(fMutex);
	fHandlers.erase(token);
}


void
LooperRegistry::SetHandlerLooper(int32 token, int32 looperId)
{
	std::lock_guard<std::mutex> guard(fMutex);
	auto found = fHandlers.find(token);
	if (found != fHandlers.end())
		found->second.looperId = looperId;
}


int32
LooperRegistry::LooperIdOf(int32 token) const
{
	std::lock_guard<std::mutex> guard(fMutex);
	auto found = fHandlers.find(token);
	return found != fHandlers.end() ? found->second.looperId : -1;
}


BHandler*
LooperRegistry::HandlerFor(int32 token, int32 looperId) const
{
	std::lock_guard<std::mutex> guard(fMutex);
	auto found = fHandlers.find(token);
	// Both must match: a handler moved from looper 3 to 5 is not found for a message still queued
	// at 3.
	if (found == fHandlers.end() || found->second.looperId != looperId)
		return nullptr;
	return found->second.handler;
}

}	// namespace BPrivate
