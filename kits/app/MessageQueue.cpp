#include <MessageQueue.h>

#include <Message.h>

BMessageQueue::BMessageQueue() = default;


BMessageQueue::~BMessageQueue() = default;


status_t
BMessageQueue::AddMessage(std::unique_ptr<BMessage> message, int32 token,
	Position position)
{
	if (message == nullptr)
		return B_BAD_VALUE;
	Waiter* waiter;
	{
		std::lock_guard<std::mutex> guard(fMutex);
		if (fClosed)
			return B_BAD_PORT_ID;
		Entry entry{std::move(message), token};
		if (position == Position::Front)
			fEntries.push_front(std::move(entry));
		else
			fEntries.push_back(std::move(entry));
		waiter = _ToNotify();
	}
	// After the unlock, so that the woken looper does not block at once on
	// the mutex still held here. The looper may take the message, quit and
	// be deleted meanwhile: every poster holds the queue's port, which
	// keeps the queue alive until this returns.
	_Notify(waiter);
	return B_OK;
}


std::unique_ptr<BMessage>
BMessageQueue::NextMessage(int32* token)
{
	std::unique_lock<std::mutex> guard(fMutex);
	auto ready = [this] { return !fEntries.empty() || fWakePending || fClosed; };
	if (fWaiter == nullptr)
		fChanged.wait(guard, ready);
	while (!ready()) {
		fInWaiter = true;
		fWaiterThread = std::this_thread::get_id();
		guard.unlock();
		fWaiter->Wait();
		guard.lock();
		fInWaiter = false;
	}
	if (fClosed || fEntries.empty()) {
		fWakePending = false;
		return nullptr;
	}
	Entry entry = std::move(fEntries.front());
	fEntries.pop_front();
	*token = entry.token;
	return std::move(entry.message);
}


void
BMessageQueue::Wake()
{
	Waiter* waiter;
	{
		std::lock_guard<std::mutex> guard(fMutex);
		fWakePending = true;
		waiter = _ToNotify();
	}
	// After the unlock, as in AddMessage.
	_Notify(waiter);
}


void
BMessageQueue::SetWaiter(std::unique_ptr<Waiter> waiter)
{
	std::lock_guard<std::mutex> guard(fMutex);
	fWaiter = std::move(waiter);
}


BMessageQueue::Waiter*
BMessageQueue::_ToNotify() const
{
	// What the waiting thread queues for itself while it hands out input
	// in Wait is seen when Wait returns.
	if (fInWaiter && fWaiterThread != std::this_thread::get_id())
		return fWaiter.get();
	return nullptr;
}


void
BMessageQueue::_Notify(Waiter* waiter)
{
	if (waiter != nullptr)
		waiter->Notify();
	else
		fChanged.notify_one();
}


void
BMessageQueue::Close()
{
	std::deque<Entry> dropped;
	Waiter* waiter;
	{
		std::lock_guard<std::mutex> guard(fMutex);
		fClosed = true;
		dropped.swap(fEntries);
		fChanged.notify_all();
		waiter = _ToNotify();
	}
	if (waiter != nullptr)
		waiter->Notify();
	// The messages are deleted here, outside the mutex.
}


bool
BMessageQueue::IsClosed() const
{
	std::lock_guard<std::mutex> guard(fMutex);
	return fClosed;
}


int32
BMessageQueue::CountMessages() const
{
	std::lock_guard<std::mutex> guard(fMutex);
	return static_cast<int32>(fEntries.size());
}


BMessage*
BMessageQueue::FindMessage(uint32 what, int32 index) const
{
	std::lock_guard<std::mutex> guard(fMutex);
	for (const Entry& entry : fEntries) {
		if (entry.message->what == what && index-- == 0)
			return entry.message.get();
	}
	return nullptr;
}
