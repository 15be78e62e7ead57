#pragma once

// An object that receives messages in a looper's thread.
//
// Contract: a handler belongs to at most one looper (BLooper::AddHandler).
// Its looper's thread calls MessageReceived; everything that changes the
// handler (SetName, SetNextHandler, deleting it) happens with that looper
// locked. Looper() and the LockLooper calls may be used from any thread
// while the handler exists. Deleting a handler that still belongs to a
// looper removes it from that looper first.

#include <atomic>

#include <String.h>
#include <SupportDefs.h>

class BLooper;
class BMessage;

class BHandler {
public:
	explicit BHandler(const char* name = nullptr);
	virtual ~BHandler();

	BHandler(const BHandler&) = delete;
	BHandler& operator=(const BHandler&) = delete;

	// The default passes the message on to the next handler, if there is
	// one, and otherwise does nothing.
	virtual void MessageReceived(BMessage* message);

	// The looper this handler belongs to; a looper belongs to itself.
	BLooper* Looper() const { return fLooper.load(std::memory_order_acquire); }

	// Set to the looper by AddHandler. Not owned.
	void SetNextHandler(BHandler* handler);
	BHandler* NextHandler() const { return fNextHandler; }

	void SetName(const char* name);
	const char* Name() const { return fName.Length() > 0 ? fName.String() : nullptr; }

	// Lock the handler's looper; false / an error when it has none or it
	// went away meanwhile.
	bool LockLooper();
	status_t LockLooperWithTimeout(bigtime_t timeout);
	void UnlockLooper();

private:
	friend class BLooper;
	friend class BMessenger;

	int32 _Token() const { return fToken; }

	BString fName;
	std::atomic<BLooper*> fLooper{nullptr};
	BHandler* fNextHandler = nullptr;
	// Names the handler in messengers and queued messages, never reused.
	const int32 fToken;
};
