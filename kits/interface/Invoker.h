#pragma once

// Something that sends a message to a target when it is invoked: the base
// of controls, menu items and list views.
//
// The invoker owns its message (SetMessage deletes the one it replaces).
// The target is held as a messenger, so invoking is safe from any thread
// and fails cleanly (B_BAD_PORT_ID) once the target's looper has gone.

#include <memory>

#include <Message.h>
#include <Messenger.h>
#include <SupportDefs.h>

class BHandler;
class BLooper;

class BInvoker {
public:
	BInvoker();
	// Takes message.
	BInvoker(BMessage* message, const BHandler* handler, const BLooper* looper = nullptr);
	BInvoker(BMessage* message, BMessenger target);
	virtual ~BInvoker();

	BInvoker(const BInvoker&) = delete;
	BInvoker& operator=(const BInvoker&) = delete;

	// Takes message (nullptr: none).
	virtual status_t SetMessage(BMessage* message);
	BMessage* Message() const { return fMessage.get(); }
	uint32 Command() const;

	// A handler (in its looper) or, with only a looper, that looper's
	// preferred handler; see BMessenger for the statuses. Both nullptr
	// clears the target.
	virtual status_t SetTarget(const BHandler* handler, const BLooper* looper = nullptr);
	virtual status_t SetTarget(BMessenger messenger);
	bool IsTargetLocal() const;
	BHandler* Target(BLooper** looper = nullptr) const;
	BMessenger Messenger() const { return fMessenger; }

	// Sends a copy of message, or of Message() when message is nullptr:
	// B_OK, B_BAD_VALUE when there is no message, or the messenger's error.
	virtual status_t Invoke(BMessage* message = nullptr);

private:
	std::unique_ptr<BMessage> fMessage;
	BMessenger fMessenger;
};
