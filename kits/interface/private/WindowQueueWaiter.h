#pragma once

// Kit-internal: a window's queue sleeps on the display connection through
// the display server's InputWaiter, so that pointer input for the window
// wakes its thread alone.

#include <memory>
#include <utility>

#include <MessageQueue.h>
#include <ServerDoor.h>

namespace BPrivate {

class WindowQueueWaiter : public BMessageQueue::Waiter {
public:
	explicit WindowQueueWaiter(std::unique_ptr<kserver::InputWaiter> waiter)
		: fWaiter(std::move(waiter)) {}

	void Wait() override { fWaiter->Wait(); }
	void Notify() override { fWaiter->Notify(); }

private:
	std::unique_ptr<kserver::InputWaiter> fWaiter;
};

}	// namespace BPrivate
