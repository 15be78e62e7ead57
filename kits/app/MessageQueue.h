#pragma once

// The queue of one looper: first in, first out and unbounded, so that adding
// never waits for the looper.
//
// Contract: any thread may add, Wake and Close; only the looper's thread
// takes messages and looks at queued ones (FindMessage), so a pointer
// FindMessage returns stays good until that thread takes the message.
// Once closed, adding fails with B_BAD_PORT_ID and what was queued is
// deleted. With a Waiter the looper sleeps in it instead of on the
// queue's own condition (a window's thread on the display connection).

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include <SupportDefs.h>

class BMessage;

class BMessageQueue {
public:
	enum class Position { Back, Front };

	class Waiter {
	public:
		virtual ~Waiter() = default;
		// On the looper's thread with the queue unlocked, while it is
		// empty; may return early.
		virtual void Wait() = 0;
		// From any thread but the waiting one, after the queue changed.
		virtual void Notify() = 0;
	};

	BMessageQueue();
	~BMessageQueue();

	BMessageQueue(const BMessageQueue&) = delete;
	BMessageQueue& operator=(const BMessageQueue&) = delete;

	// token names the handler the message is for (kept for the looper).
	// The caller keeps the queue alive until AddMessage and Wake return,
	// also when the message lets its looper quit.
	status_t AddMessage(std::unique_ptr<BMessage> message, int32 token,
		Position position = Position::Back);

	// Waits until a message is queued, Wake is called or the queue is
	// closed. Returns the oldest message and its token, or nullptr when
	// woken or closed with nothing to take.
	std::unique_ptr<BMessage> NextMessage(int32* token);
	void Wake();
	void Close();
	// Before the looper first takes a message; kept until the queue goes.
	void SetWaiter(std::unique_ptr<Waiter> waiter);
	bool IsClosed() const;

	int32 CountMessages() const;
	bool IsEmpty() const { return CountMessages() == 0; }
	// The index-th queued message with that code, or nullptr; still queued.
	BMessage* FindMessage(uint32 what, int32 index = 0) const;

private:
	struct Entry {
		std::unique_ptr<BMessage> message;
		int32 token;
	};

	// What to wake after a change (outside the mutex).
	Waiter* _ToNotify() const;
	void _Notify(Waiter* waiter);

	mutable std::mutex fMutex;
	std::condition_variable fChanged;
	std::unique_ptr<Waiter> fWaiter;
	// The looper's thread is in fWaiter->Wait().
	bool fInWaiter = false;
	std::thread::id fWaiterThread;
	std::deque<Entry> fEntries;
	bool fWakePending = false;
	bool fClosed = false;
};
