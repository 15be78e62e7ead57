/*
 * Resolves a stored looper id and handler token through the registry each time a messenger is
 * used, and keeps no pointer to either object. SetTo turns live objects into that pair; the other
 * calls first look up the looper's port, and hold it by shared_ptr while they work. The special
 * preferred token stands for no particular handler, so it skips the handler lookup.
 */
#include <Messenger.h>

#include <memory>

#include <Handler.h>
#include <Looper.h>
#include <LooperPort.h>
#include <LooperRegistry.h>
#include <Message.h>

using BPrivate::LooperPort;
using BPrivate::LooperRegistry;
using BPrivate::kNullToken;
using BPrivate::kPreferredToken;

BMessenger::BMessenger(const BHandler* handler, const BLooper* looper,
	status_t* result)
{
	status_t status = SetTo(handler, looper);
	if (result != nullptr)
		*result = status;
}


// Clears the target first, so each error return leaves the messenger invalid, even one that had a
// target before. Both objects must be alive during the call, as they are asked for their token and
// id.
status_t
BMessenger::SetTo(const BHandler* handler, const BLooper* looper)
{
	fLooperId = -1;
	fHandlerToken = kNullToken;
	if (handler != nullptr) {
		int32 looperId = LooperRegistry::Default().LooperIdOf(handler->_Token());
		if (looperId < 0)
			return B_BAD_HANDLER;
		if (looper != nullptr && looper->_Id() != looperId)
			return B_MISMATCHED_VALUES;
		fLooperId = looperId;
		fHandlerToken = handler->_Token();
		return B_OK;
	}
	if (looper == nullptr)
		return B_BAD_VALUE;
	fLooperId = looper->_Id();
	fHandlerToken = kPreferredToken;
	return B_OK;
}


bool
BMessenger::IsValid() const
{
	LooperRegistry& registry = LooperRegistry::Default();
	std::shared_ptr<LooperPort> port = registry.PortFor(fLooperId);
	if (port == nullptr || !port->IsOpen())
		return false;
	// A handler that has moved to another looper does not count, since the lookup takes the looper
	// id as well.
	return fHandlerToken == kPreferredToken
		|| registry.HandlerFor(fHandlerToken, fLooperId) != nullptr;
}


// For the preferred handler the result is null but *looper is set; when the target is gone both
// are null.
BHandler*
BMessenger::Target(BLooper** looper) const
{
	LooperRegistry& registry = LooperRegistry::Default();
	std::shared_ptr<LooperPort> port = registry.PortFor(fLooperId);
	BHandler* handler = nullptr;
	BLooper* targetLooper = nullptr;
	if (port != nullptr && port->IsOpen()) {
		if (fHandlerToken == kPreferredToken) {
			targetLooper = port->looper;
		} else {
			handler = registry.HandlerFor(fHandlerToken, fLooperId);
			if (handler != nullptr)
				targetLooper = port->looper;
		}
	}
	if (looper != nullptr)
		*looper = targetLooper;
	return handler;
}


bool
BMessenger::LockTarget() const
{
	return LockTargetWithTimeout(B_INFINITE_TIMEOUT) == B_OK;
}


// Looks only at the port, so a lock can succeed although the handler has left the looper.
status_t
BMessenger::LockTargetWithTimeout(bigtime_t timeout) const
{
	std::shared_ptr<LooperPort> port = LooperRegistry::Default().PortFor(fLooperId);
	if (port == nullptr)
		return B_BAD_PORT_ID;
	return port->Lock(timeout);
}


status_t
BMessenger::SendMessage(uint32 command, BHandler* replyTo) const
{
	BMessage message(command);
	return SendMessage(&message, replyTo);
}


// The reply handler and the timeout are unnamed because nothing here uses them.
status_t
BMessenger::SendMessage(BMessage* message, BHandler*, bigtime_t) const
{
	if (message == nullptr)
		return B_BAD_VALUE;
	LooperRegistry& registry = LooperRegistry::Default();
	std::shared_ptr<LooperPort> port = registry.PortFor(fLooperId);
	if (port == nullptr)
		return B_BAD_PORT_ID;
	if (fHandlerToken != kPreferredToken
		&& registry.HandlerFor(fHandlerToken, fLooperId) == nullptr) {
		// A dying looper closes its port before it lets its handlers go.
		return port->IsOpen() ? status_t(B_BAD_HANDLER) : status_t(B_BAD_PORT_ID);
	}
	// Queues a copy along with the token, so the caller may change or delete its message right
	// afterwards.
	return port->queue.AddMessage(std::make_unique<BMessage>(*message), fHandlerToken);
}
