/*
 * Pairs an owned message with a messenger and sends the one through the other. Message and target
 * are set independently, in either order. Invoke uses whatever is current, unless the caller
 * passes a message to send instead.
 */
#include <Invoker.h>

#include <Looper.h>
#include <Message.h>

BInvoker::BInvoker() = default;


BInvoker::BInvoker(BMessage* message, const BHandler* handler, const BLooper* looper)
	:
	fMessage(message)
{
	SetTarget(handler, looper);
}


BInvoker::BInvoker(BMessage* message, BMessenger target)
	:
	fMessage(message),
	fMessenger(target)
{
}


BInvoker::~BInvoker() = default;


status_t
BInvoker::SetMessage(BMessage* message)
{
	// Resetting to the pointer already held would delete the message and leave it dangling.
	if (message != fMessage.get())
		fMessage.reset(message);
	return B_OK;
}


uint32
BInvoker::Command() const
{
	return fMessage != nullptr ? fMessage->what : 0;
}


status_t
BInvoker::SetTarget(const BHandler* handler, const BLooper* looper)
{
	// Neither handler nor looper means no target, which counts as success.
	if (handler == nullptr && looper == nullptr) {
		fMessenger = BMessenger();
		return B_OK;
	}
	status_t status = B_OK;
	// The messenger is replaced even if status reports a failure.
	fMessenger = BMessenger(handler, looper, &status);
	return status;
}


status_t
BInvoker::SetTarget(BMessenger messenger)
{
	fMessenger = messenger;
	return B_OK;
}


bool
BInvoker::IsTargetLocal() const
{
	// Every looper lives in this process.
	return fMessenger.IsValid();
}


BHandler*
BInvoker::Target(BLooper** looper) const
{
	return fMessenger.Target(looper);
}


status_t
BInvoker::Invoke(BMessage* message)
{
	if (message == nullptr)
		message = fMessage.get();
	if (message == nullptr)
		return B_BAD_VALUE;
	return fMessenger.SendMessage(message);
}
