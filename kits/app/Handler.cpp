/*
 * Ties a handler to the registry through a token taken at construction, and locks its looper for
 * callers in any thread by rechecking membership after the wait.
 */
#include <Handler.h>

#include <Looper.h>
#include <LooperRegistry.h>

using BPrivate::LooperRegistry;

BHandler::BHandler(const char* name)
	:
	fName(name != nullptr ? name : ""),
	fToken(LooperRegistry::Default().AddHandler(this))
{
}


BHandler::~BHandler()
{
	// A looper is its own looper, so it must not be removed from itself here.
	BLooper* looper = Looper();
	if (looper != nullptr && looper != this)
		looper->RemoveHandler(this);
	LooperRegistry::Default().RemoveHandler(fToken);
}


void
BHandler::MessageReceived(BMessage* message)
{
	if (fNextHandler != nullptr)
		fNextHandler->MessageReceived(message);
}


void
BHandler::SetNextHandler(BHandler* handler)
{
	fNextHandler = handler;
}


void
BHandler::SetName(const char* name)
{
	fName.SetTo(name != nullptr ? name : "");
}


bool
BHandler::LockLooper()
{
	return LockLooperWithTimeout(B_INFINITE_TIMEOUT) == B_OK;
}


status_t
BHandler::LockLooperWithTimeout(bigtime_t timeout)
{
	BLooper* looper = Looper();
	if (looper == nullptr)
		return B_BAD_VALUE;
	status_t status = looper->LockWithTimeout(timeout);
	if (status != B_OK)
		return status;
	// The handler may have moved while we waited.
	if (Looper() != looper) {
		// If the handler went from looper A to B meanwhile, A is released and the caller holds
		// neither lock.
		looper->Unlock();
		return B_MISMATCHED_VALUES;
	}
	return B_OK;
}


void
BHandler::UnlockLooper()
{
	BLooper* looper = Looper();
	if (looper != nullptr)
		looper->Unlock();
}
