#pragma once

// A way to reach a handler in a looper that may have gone away.
//
// A messenger names its looper by an id in the process-wide registry of
// live loopers, never by pointer, so every call is safe from any thread at
// any time: once the looper has quit, IsValid() is false and SendMessage
// fails with B_BAD_PORT_ID. Copyable and comparable; a default-constructed
// messenger is invalid.
//
// Sending is asynchronous: the message is queued and no reply is awaited.
// The queue is unbounded, so sending never waits and the timeout and the
// reply handler are accepted for the platform's signatures only.

#include <SupportDefs.h>

class BHandler;
class BLooper;
class BMessage;

class BMessenger {
public:
	BMessenger() = default;
	// handler given: that handler, in its looper (which looper must match,
	// if given too; B_MISMATCHED_VALUES otherwise; B_BAD_HANDLER when the
	// handler belongs to no looper). Only looper given: the looper's
	// preferred handler. Neither: B_BAD_VALUE. The messenger is left
	// invalid on failure.
	BMessenger(const BHandler* handler, const BLooper* looper = nullptr,
		status_t* result = nullptr);

	status_t SetTo(const BHandler* handler, const BLooper* looper = nullptr);

	// The looper is alive and, for a messenger to a given handler, that
	// handler still belongs to it.
	bool IsValid() const;

	// The target handler (nullptr for the preferred handler or when invalid)
	// and, through looper, its looper. The pointers are only as good as the
	// caller's knowledge that the objects still exist; prefer LockTarget.
	BHandler* Target(BLooper** looper) const;
	// Locks the target's looper, failing cleanly when it is gone.
	bool LockTarget() const;
	status_t LockTargetWithTimeout(bigtime_t timeout) const;

	// B_OK, B_BAD_PORT_ID (the looper is gone or quitting), B_BAD_HANDLER
	// (the handler left its looper) or B_BAD_VALUE (no message). A copy of
	// message is sent; the caller keeps the original.
	status_t SendMessage(uint32 command, BHandler* replyTo = nullptr) const;
	status_t SendMessage(BMessage* message, BHandler* replyTo = nullptr,
		bigtime_t timeout = B_INFINITE_TIMEOUT) const;

	bool operator==(const BMessenger& other) const
	{
		return fLooperId == other.fLooperId && fHandlerToken == other.fHandlerToken;
	}
	bool operator!=(const BMessenger& other) const { return !(*this == other); }
	bool operator<(const BMessenger& other) const
	{
		return fLooperId != other.fLooperId ? fLooperId < other.fLooperId
			: fHandlerToken < other.fHandlerToken;
	}

private:
	int32 fLooperId = -1;
	int32 fHandlerToken = -1;
};
