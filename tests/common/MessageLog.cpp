/*
 * Keeps copies of messages under a lock, so that one thread can add them while others count, copy
 * or wait for them. RecordingLooper feeds its log from MessageReceived, and Drain sends a marker
 * through the same queue, which is counted instead of logged.
 */
#include "MessageLog.h"

namespace kestrine_test {

void
MessageLog::Add(const BMessage& message)
{
	{
		std::lock_guard<std::mutex> lock(fLock);
		fMessages.push_back(message);
	}
	fChanged.notify_all();
}


std::vector<BMessage>
MessageLog::Messages() const
{
	std::lock_guard<std::mutex> lock(fLock);
	return fMessages;
}


std::vector<BMessage>
MessageLog::Of(uint32 what) const
{
	std::lock_guard<std::mutex> lock(fLock);
	std::vector<BMessage> found;
	for (const BMessage& message : fMessages) {
		if (message.what == what)
			found.push_back(message);
	}
	return found;
}


size_t
MessageLog::Count(uint32 what) const
{
	std::lock_guard<std::mutex> lock(fLock);
	return _Count(what);
}


bool
MessageLog::WaitFor(uint32 what, size_t count, std::chrono::milliseconds limit) const
{
	std::unique_lock<std::mutex> lock(fLock);
	return fChanged.wait_for(lock, limit, [&] { return _Count(what) >= count; });
}


void
MessageLog::Clear()
{
	std::lock_guard<std::mutex> lock(fLock);
	fMessages.clear();
}


size_t
MessageLog::_Count(uint32 what) const
{
	size_t found = 0;
	for (const BMessage& message : fMessages)
		found += message.what == what ? 1 : 0;
	return found;
}


void
RecordingLooper::MessageReceived(BMessage* message)
{
	if (message->what == kDrained) {
		{
			std::lock_guard<std::mutex> lock(fDrainLock);
			fMarkersSeen++;
		}
		fDrainChanged.notify_all();
		return;
	}
	log.Add(*message);
}


bool
RecordingLooper::Drain(std::chrono::milliseconds limit)
{
	std::unique_lock<std::mutex> lock(fDrainLock);
	// Markers are numbered so that a late one can't satisfy a later call: if marker 1 timed out,
	// the next Drain waits until 2 have been seen. The lock is dropped while posting, so the
	// looper's thread can take it to count markers.
	uint64_t marker = ++fMarkersSent;
	lock.unlock();
	if (PostMessage(kDrained) != B_OK)
		return false;
	lock.lock();
	return fDrainChanged.wait_for(lock, limit, [&] { return fMarkersSeen >= marker; });
}

}	// namespace kestrine_test
