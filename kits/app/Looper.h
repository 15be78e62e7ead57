#pragma once

// A handler with a thread, a message queue and a recursive lock.
//
// Contract:
// - Create loopers with new. Construction locks the looper for the
//   constructing thread and Run() gives that lock up again, so the thread
//   that constructs a looper is the one that calls Run (from another thread
//   Run would wait for the constructing thread to unlock).
// - Run() starts the looper's thread. That thread takes the lock around
//   each message's dispatch, so a thread that holds the lock knows the
//   looper is between messages.
// - PostMessage may be called from any thread while the looper exists and
//   never waits for the looper: the queue is unbounded and only guarded by
//   a short mutex of its own. From a thread that cannot be sure the looper
//   still exists, use a BMessenger.
// - Lock, LockWithTimeout, Unlock and IsLocked: any thread. The lock nests.
//   Lock and LockWithTimeout find the looper by its address, so locking one
//   that has quit and been deleted fails (B_BAD_PORT_ID) without touching
//   it, as on the platform.
// - AddHandler, RemoveHandler, SetPreferredHandler and Quit need the lock.
// - Lock order: the application may lock a window while holding its own
//   lock; a window thread never waits on another looper's lock (it posts
//   instead), and nothing run at quit time (QuitRequested, the destructor)
//   may wait on a lock held by the thread that called Quit.
//
// Quit():
// - from the looper's own thread (while dispatching): the looper stops after
//   the current message and is deleted;
// - from another thread, which must hold the lock: the looper's thread is
//   told to stop, the caller's hold on the lock is released, and Quit
//   returns once that thread has deleted the looper and ended;
// - before Run(): the looper is deleted in the calling thread.
// A looper that ran is therefore always destroyed in its own thread, with
// its lock held by that thread and messengers to it already invalid:
// subclasses release thread-bound resources (a window's display resources)
// in their destructor. Messages still queued are deleted unread.
//
// BApplication runs its loop in the thread that calls Run() and is never
// deleted by Quit(); see Application.h.

#include <future>
#include <memory>
#include <thread>
#include <vector>

#include <Handler.h>
#include <SupportDefs.h>

class BMessage;
class BMessageQueue;

namespace BPrivate {
struct LooperPort;
}

class BLooper : public BHandler {
public:
	explicit BLooper(const char* name = nullptr);
	~BLooper() override;

	// The id of the looper's thread (a Linux thread id), or an error:
	// B_BAD_THREAD_STATE when Run was called before, B_NO_MORE_THREADS
	// when no thread could be started.
	virtual thread_id Run();
	virtual void Quit();
	// Asked by a B_QUIT_REQUESTED message; true lets the looper quit.
	virtual bool QuitRequested();

	// Queue a copy of message (the caller keeps the original) for handler,
	// which must belong to this looper; nullptr means the looper itself.
	// B_OK, B_BAD_VALUE (no message), B_MISMATCHED_VALUES (a handler of
	// another looper) or B_BAD_PORT_ID (the looper is quitting).
	status_t PostMessage(uint32 command);
	status_t PostMessage(uint32 command, BHandler* handler);
	status_t PostMessage(BMessage* message, BHandler* handler = nullptr);

	// Called in the looper's thread, lock held, for every message. The
	// default runs the QuitRequested protocol for B_QUIT_REQUESTED aimed at
	// the looper and otherwise calls handler->MessageReceived(message).
	// The message is deleted after this returns unless it was detached.
	virtual void DispatchMessage(BMessage* message, BHandler* handler);

	// The message being dispatched (looper thread only), and a way to keep
	// it: after DetachCurrentMessage the caller owns and deletes it.
	BMessage* CurrentMessage() const { return fDispatched.get(); }
	BMessage* DetachCurrentMessage();

	// The looper does not own its handlers: whoever adds a handler deletes
	// it. AddHandler sets the handler's next handler to the looper; a
	// handler that belongs to another looper is not added.
	void AddHandler(BHandler* handler);
	bool RemoveHandler(BHandler* handler);
	int32 CountHandlers() const { return static_cast<int32>(fHandlers.size()); }
	BHandler* HandlerAt(int32 index) const;
	int32 IndexOf(BHandler* handler) const;

	// Where messages sent through a messenger without a handler go;
	// nullptr (the default) means the looper itself.
	BHandler* PreferredHandler() const { return fPreferredHandler; }
	void SetPreferredHandler(BHandler* handler);

	bool Lock();
	// B_OK, B_TIMED_OUT, or B_BAD_PORT_ID once the looper is quitting.
	status_t LockWithTimeout(bigtime_t timeout);
	void Unlock();
	// True when the calling thread holds the lock.
	bool IsLocked() const;
	int32 CountLocks() const;

	thread_id Thread() const { return fThread; }
	// The queue, for looking ahead from the looper's thread (for example
	// to skip a mouse move when a newer one waits).
	BMessageQueue* MessageQueue() const;

private:
	friend class BApplication;
	friend class BMessenger;
	friend class BWindow;

	enum class LoopThread { Own, Caller };

	static void _ThreadEntry(BLooper* looper,
		std::shared_ptr<BPrivate::LooperPort> port, std::promise<void> started);
	void _Loop();
	void _DispatchNext(std::unique_ptr<BMessage> message, int32 token);
	BHandler* _ResolveTarget(int32 token);
	status_t _Post(std::unique_ptr<BMessage> message, int32 token);
	// Ahead of everything queued, for the looper itself.
	status_t _PostFirst(std::unique_ptr<BMessage> message);
	// What PostMessage(message) queues, for the looper itself, taking the
	// message instead of a copy of it.
	status_t _PostOwned(std::unique_ptr<BMessage> message);
	void _Close();
	bool _IsLoopThread() const;
	int32 _Id() const;

	std::shared_ptr<BPrivate::LooperPort> fPort;
	std::vector<BHandler*> fHandlers;
	BHandler* fPreferredHandler = nullptr;
	std::unique_ptr<BMessage> fDispatched;
	// Set under the lock, read under the lock.
	bool fTerminating = false;
	bool fRunCalled = false;
	bool fConstructionLockHeld = true;
	LoopThread fLoopThread = LoopThread::Own;
	thread_id fThread = -1;
	std::thread::id fThreadId;
};
