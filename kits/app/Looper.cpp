#include <Looper.h>

#include <algorithm>
#include <cassert>
#include <future>
#include <string>
#include <system_error>

#include <pthread.h>
#include <unistd.h>

#include <AppDefs.h>
#include <LooperPort.h>
#include <LooperRegistry.h>
#include <Message.h>
#include <MessageQueue.h>

using BPrivate::LooperPort;
using BPrivate::LooperRegistry;
using BPrivate::kNullToken;
using BPrivate::kPreferredToken;

BLooper::BLooper(const char* name)
	:
	BHandler(name),
	fPort(LooperRegistry::Default().CreatePort(this))
{
	fLooper.store(this, std::memory_order_release);
	LooperRegistry::Default().SetHandlerLooper(_Token(), fPort->id);
	// Held by the constructing thread until Run().
	fPort->lock.Lock();
}


BLooper::~BLooper()
{
	_Close();
	LooperRegistry& registry = LooperRegistry::Default();
	for (BHandler* handler : fHandlers) {
		handler->fLooper.store(nullptr, std::memory_order_release);
		registry.SetHandlerLooper(handler->_Token(), -1);
		if (handler->NextHandler() == this)
			handler->SetNextHandler(nullptr);
	}
	fHandlers.clear();
	fLooper.store(nullptr, std::memory_order_release);
	registry.SetHandlerLooper(_Token(), -1);
	fPort->UnlockFully();
}


thread_id
BLooper::Run()
{
	// The lock publishes the thread fields to whoever locks next.
	Lock();
	if (fRunCalled) {
		assert(!"BLooper::Run called twice");
		Unlock();
		return B_BAD_THREAD_STATE;
	}
	std::promise<void> started;
	std::future<void> running = started.get_future();
	try {
		std::thread thread(_ThreadEntry, this, fPort, std::move(started));
		// The thread deletes the looper and ends on its own; Quit waits
		// for it through the port.
		thread.detach();
	} catch (const std::system_error&) {
		Unlock();
		return B_NO_MORE_THREADS;
	}
	running.wait();
	fRunCalled = true;
	if (fConstructionLockHeld) {
		fConstructionLockHeld = false;
		assert(CountLocks() >= 2 && "BLooper::Run from a thread other than the constructing one");
		if (CountLocks() >= 2)
			Unlock();
	}
	thread_id thread = fThread;
	Unlock();
	return thread;
}


void
BLooper::_ThreadEntry(BLooper* looper, std::shared_ptr<LooperPort> port,
	std::promise<void> started)
{
	if (looper->Name() != nullptr) {
		// Thread names are limited to 15 bytes.
		std::string name(looper->Name(), 0, 15);
		pthread_setname_np(pthread_self(), name.c_str());
	}
	looper->fThread = gettid();
	looper->fThreadId = std::this_thread::get_id();
	started.set_value();

	looper->_Loop();
	looper->_Close();
	delete looper;
	port->SignalThreadExit();
}


void
BLooper::_Loop()
{
	for (;;) {
		int32 token = kNullToken;
		std::unique_ptr<BMessage> message = fPort->queue.NextMessage(&token);
		fPort->lock.Lock();
		if (message == nullptr && fPort->queue.IsClosed())
			fTerminating = true;
		if (!fTerminating && message != nullptr)
			_DispatchNext(std::move(message), token);
		if (fTerminating)
			return;
		fPort->lock.Unlock();
	}
}


void
BLooper::_DispatchNext(std::unique_ptr<BMessage> message, int32 token)
{
	BHandler* handler = _ResolveTarget(token);
	if (handler == nullptr)
		return;
	fDispatched = std::move(message);
	DispatchMessage(fDispatched.get(), handler);
	fDispatched.reset();
}


BHandler*
BLooper::_ResolveTarget(int32 token)
{
	if (token == kPreferredToken)
		return fPreferredHandler != nullptr ? fPreferredHandler : this;
	if (token == kNullToken || token == _Token())
		return this;
	// A handler that left the looper since the message was sent gets nothing.
	return LooperRegistry::Default().HandlerFor(token, fPort->id);
}


void
BLooper::Quit()
{
	bool lockedHere = false;
	if (!IsLocked()) {
		assert(!"BLooper::Quit: the calling thread must hold the looper's lock");
		if (!Lock())
			return;
		lockedHere = true;
	}

	if (fLoopThread == LoopThread::Caller) {
		// The application: its loop ends and Run returns; the object stays.
		fTerminating = true;
		if (!_IsLoopThread())
			fPort->queue.Wake();
		if (lockedHere)
			Unlock();
		return;
	}
	if (!fRunCalled) {
		_Close();
		delete this;
		return;
	}
	fTerminating = true;
	if (_IsLoopThread())
		return;

	// From the last unlock on, the looper's thread may delete this object.
	std::shared_ptr<LooperPort> port = fPort;
	port->queue.Wake();
	port->UnlockFully();
	port->WaitForThreadExit();
}


bool
BLooper::QuitRequested()
{
	return true;
}


status_t
BLooper::PostMessage(uint32 command)
{
	return _PostOwned(std::make_unique<BMessage>(command));
}


status_t
BLooper::PostMessage(uint32 command, BHandler* handler)
{
	BMessage message(command);
	return PostMessage(&message, handler);
}


status_t
BLooper::PostMessage(BMessage* message, BHandler* handler)
{
	if (message == nullptr)
		return B_BAD_VALUE;
	int32 token = _Token();
	if (handler != nullptr && handler != this) {
		if (LooperRegistry::Default().LooperIdOf(handler->_Token()) != fPort->id)
			return B_MISMATCHED_VALUES;
		token = handler->_Token();
	}
	return _Post(std::make_unique<BMessage>(*message), token);
}


status_t
BLooper::_Post(std::unique_ptr<BMessage> message, int32 token)
{
	// The looper may take the message, quit and be deleted before this
	// returns; the copy keeps its queue alive till then.
	std::shared_ptr<LooperPort> port = fPort;
	return port->queue.AddMessage(std::move(message), token);
}


status_t
BLooper::_PostOwned(std::unique_ptr<BMessage> message)
{
	return _Post(std::move(message), _Token());
}


status_t
BLooper::_PostFirst(std::unique_ptr<BMessage> message)
{
	std::shared_ptr<LooperPort> port = fPort;
	return port->queue.AddMessage(std::move(message), _Token(),
		BMessageQueue::Position::Front);
}


void
BLooper::DispatchMessage(BMessage* message, BHandler* handler)
{
	if (message->what == B_QUIT_REQUESTED && handler == this) {
		if (QuitRequested())
			Quit();
		return;
	}
	handler->MessageReceived(message);
}


BMessage*
BLooper::DetachCurrentMessage()
{
	return fDispatched.release();
}


void
BLooper::AddHandler(BHandler* handler)
{
	assert(IsLocked() && "BLooper::AddHandler without the looper's lock");
	if (handler == nullptr || handler->Looper() != nullptr)
		return;
	handler->fLooper.store(this, std::memory_order_release);
	LooperRegistry::Default().SetHandlerLooper(handler->_Token(), fPort->id);
	fHandlers.push_back(handler);
	handler->SetNextHandler(this);
}


bool
BLooper::RemoveHandler(BHandler* handler)
{
	assert(IsLocked() && "BLooper::RemoveHandler without the looper's lock");
	auto found = std::find(fHandlers.begin(), fHandlers.end(), handler);
	if (handler == nullptr || found == fHandlers.end())
		return false;
	fHandlers.erase(found);
	handler->fLooper.store(nullptr, std::memory_order_release);
	LooperRegistry::Default().SetHandlerLooper(handler->_Token(), -1);
	if (handler->NextHandler() == this)
		handler->SetNextHandler(nullptr);
	if (fPreferredHandler == handler)
		fPreferredHandler = nullptr;
	return true;
}


BHandler*
BLooper::HandlerAt(int32 index) const
{
	if (index < 0 || index >= CountHandlers())
		return nullptr;
	return fHandlers[index];
}


int32
BLooper::IndexOf(BHandler* handler) const
{
	auto found = std::find(fHandlers.begin(), fHandlers.end(), handler);
	return found != fHandlers.end() ? static_cast<int32>(found - fHandlers.begin()) : -1;
}


void
BLooper::SetPreferredHandler(BHandler* handler)
{
	if (handler != nullptr && handler != this && IndexOf(handler) < 0)
		handler = nullptr;
	fPreferredHandler = handler == this ? nullptr : handler;
}


bool
BLooper::Lock()
{
	return LockWithTimeout(B_INFINITE_TIMEOUT) == B_OK;
}


status_t
BLooper::LockWithTimeout(bigtime_t timeout)
{
	// Found by address, not read from this object: as on the platform,
	// locking a looper that has already quit and been deleted fails instead
	// of touching it (a window can quit itself between WindowAt and Lock).
	// A waiter keeps the port alive even if the looper quits meanwhile.
	std::shared_ptr<LooperPort> port = LooperRegistry::Default().PortForLooper(this);
	if (port == nullptr)
		return B_BAD_PORT_ID;
	return port->Lock(timeout);
}


void
BLooper::Unlock()
{
	// Once released, the looper's thread may delete this object before the
	// lock has finished waking it; the copy keeps the lock alive till then.
	std::shared_ptr<LooperPort> port = fPort;
	port->lock.Unlock();
}


bool
BLooper::IsLocked() const
{
	return fPort->lock.IsLocked();
}


int32
BLooper::CountLocks() const
{
	return fPort->lock.CountLocks();
}


BMessageQueue*
BLooper::MessageQueue() const
{
	return &fPort->queue;
}


void
BLooper::_Close()
{
	LooperRegistry::Default().RemovePort(fPort->id);
	fPort->queue.Close();
}


bool
BLooper::_IsLoopThread() const
{
	return fRunCalled && std::this_thread::get_id() == fThreadId;
}


int32
BLooper::_Id() const
{
	return fPort->id;
}
