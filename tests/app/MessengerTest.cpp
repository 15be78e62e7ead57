/*
 * Checks BMessenger against loopers that are unstarted, running, blocked in a message or already
 * gone. CountingLooper is the target in each test: it counts ordinary messages, quits on kQuitNow,
 * and on kBlock holds its thread between two gates so that a test can act while the looper's lock
 * is taken. A looper deletes itself when it quits, so its members may be read only before that;
 * what is needed later lives in the test's own atomics or in a shared gate.
 */
#include <Handler.h>
#include <Looper.h>
#include <Message.h>
#include <Messenger.h>

#include <atomic>
#include <memory>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "Wait.h"

namespace {

const uint32 kQuitNow = 'QNOW';
const uint32 kBlock = 'BLCK';

class CountingLooper : public BLooper {
public:
	explicit CountingLooper(std::shared_ptr<Gate> destroyed = nullptr)
		:
		BLooper("counting"),
		fDestroyed(std::move(destroyed))
	{
	}

	~CountingLooper() override
	{
		// The gate is shared with the test because a gate held as a plain member would vanish with
		// the object whose end it reports.
		if (fDestroyed != nullptr)
			fDestroyed->Open();
	}

	void MessageReceived(BMessage* message) override
	{
		if (message->what == kQuitNow) {
			Quit();
		} else if (message->what == kBlock) {
			// Opening fBlocking first tells the test that dispatch has begun; the thread then
			// stays here, lock held, until the test opens fRelease.
			fBlocking.Open();
			fRelease.Wait();
			Quit();
		} else {
			fReceived.fetch_add(1);
		}
	}

	std::atomic<int32> fReceived{0};
	Gate fBlocking;
	Gate fRelease;

private:
	std::shared_ptr<Gate> fDestroyed;
};

void
QuitLooper(BLooper* looper)
{
	// Quit needs the lock. A failed ASSERT leaves only this helper, so the calling test goes on
	// with the looper still running.
	ASSERT_TRUE(looper->Lock());
	looper->Quit();
}

}	// namespace


TEST(MessengerTest, ConstructionChecksItsTarget)
{
	auto looper = new CountingLooper;
	auto other = new CountingLooper;
	BHandler member("member");
	BHandler loose("loose");
	// The looper is never run, so the constructing thread still holds its lock; AddHandler,
	// RemoveHandler and Quit below depend on that.
	looper->AddHandler(&member);

	struct Case {
		const char* name;
		const BHandler* handler;
		const BLooper* looper;
		status_t status;
	};
	const Case cases[] = {
		{"looper itself", looper, nullptr, B_OK},
		{"looper and itself", looper, looper, B_OK},
		{"preferred handler", nullptr, looper, B_OK},
		{"member handler", &member, nullptr, B_OK},
		{"member in its looper", &member, looper, B_OK},
		{"member in another looper", &member, other, B_MISMATCHED_VALUES},
		{"handler of no looper", &loose, nullptr, B_BAD_HANDLER},
		{"nothing", nullptr, nullptr, B_BAD_VALUE},
	};
	for (const Case& test : cases) {
		SCOPED_TRACE(test.name);
		// No row expects B_ERROR, so a constructor that leaves status unwritten fails the
		// comparison.
		status_t status = B_ERROR;
		BMessenger messenger(test.handler, test.looper, &status);
		EXPECT_EQ(status, test.status);
		EXPECT_EQ(messenger.IsValid(), test.status == B_OK);
		if (test.status != B_OK) {
			EXPECT_EQ(messenger, BMessenger());
		}
	}
	EXPECT_FALSE(BMessenger().IsValid());
	EXPECT_EQ(BMessenger().SendMessage('NONE'), B_BAD_PORT_ID);

	// member lives on the stack and must leave the looper before either goes away.
	EXPECT_TRUE(looper->RemoveHandler(&member));
	looper->Quit();
	other->Quit();
}


TEST(MessengerTest, CopiesCompareEqualAndNameTheirTarget)
{
	auto looper = new CountingLooper;
	BHandler member("member");
	looper->AddHandler(&member);

	BMessenger toLooper(looper);
	BMessenger toMember(&member);
	BMessenger toPreferred(nullptr, looper);
	BMessenger copy = toMember;
	EXPECT_EQ(copy, toMember);
	EXPECT_NE(toLooper, toMember);
	EXPECT_NE(toLooper, toPreferred);
	// Four messengers go in and three remain: copy and toMember are equivalent under the set's
	// ordering, while toLooper and toPreferred stay apart though they share a looper.
	std::set<BMessenger> distinct{toLooper, toMember, toPreferred, copy};
	EXPECT_EQ(distinct.size(), 3u);

	BLooper* targetLooper = nullptr;
	EXPECT_EQ(toMember.Target(&targetLooper), &member);
	EXPECT_EQ(targetLooper, looper);
	EXPECT_EQ(toLooper.Target(nullptr), looper);
	// For a preferred target a null handler is normal; only the looper that comes back tells it
	// from a lost target.
	EXPECT_EQ(toPreferred.Target(&targetLooper), nullptr);
	EXPECT_EQ(targetLooper, looper);

	// A handler that left its looper is no longer a target.
	EXPECT_TRUE(looper->RemoveHandler(&member));
	EXPECT_FALSE(toMember.IsValid());
	EXPECT_EQ(toMember.SendMessage('GONE'), B_BAD_HANDLER);
	EXPECT_EQ(toMember.Target(&targetLooper), nullptr);
	EXPECT_EQ(targetLooper, nullptr);
	EXPECT_TRUE(toLooper.IsValid());
	looper->Quit();
}


TEST(MessengerTest, ALooperThatIsGoneFailsCleanly)
{
	Watchdog watchdog;
	auto looper = new CountingLooper;
	looper->Run();
	BMessenger messenger(looper);
	ASSERT_EQ(messenger.SendMessage('ONE '), B_OK);
	ASSERT_TRUE(messenger.LockTarget());
	looper->Quit();

	BMessage message('LATE');
	EXPECT_FALSE(messenger.IsValid());
	EXPECT_EQ(messenger.SendMessage(&message), B_BAD_PORT_ID);
	EXPECT_EQ(messenger.SendMessage('LATE'), B_BAD_PORT_ID);
	EXPECT_FALSE(messenger.LockTarget());
	EXPECT_EQ(messenger.LockTargetWithTimeout(1000), B_BAD_PORT_ID);
	// The old pointer is never followed. It is just a non-null start value, so the null check
	// below proves that Target overwrote it.
	BLooper* targetLooper = looper;
	EXPECT_EQ(messenger.Target(&targetLooper), nullptr);
	EXPECT_EQ(targetLooper, nullptr);
}


TEST(MessengerTest, SendersRacingAQuitEitherDeliverOrFailCleanly)
{
	Watchdog watchdog;
	auto destroyed = std::make_shared<Gate>();
	auto looper = new CountingLooper(destroyed);
	looper->Run();
	BMessenger messenger(looper);

	const int32 kSenders = 4;
	std::atomic<int32> unexpected{0};
	std::atomic<int32> sent{0};
	std::atomic<bool> go{false};
	std::vector<std::thread> senders;
	for (int32 i = 0; i < kSenders; i++) {
		senders.emplace_back([&] {
			while (!go.load())
				std::this_thread::yield();
			// Send until the looper is gone; it quits while we are at it.
			for (;;) {
				status_t status = messenger.SendMessage('SPAM');
				// This is the only way out of the loop; other errors are counted and the sending
				// goes on.
				if (status == B_BAD_PORT_ID)
					return;
				if (status != B_OK)
					unexpected++;
				else
					sent++;
			}
		});
	}
	go = true;
	while (sent.load() < 1000)
		std::this_thread::yield();
	EXPECT_EQ(messenger.SendMessage(kQuitNow), B_OK);
	for (std::thread& sender : senders)
		sender.join();
	// The joined senders prove only that sending fails, so the destructor is waited for
	// separately.
	EXPECT_TRUE(destroyed->Wait());
	EXPECT_EQ(unexpected.load(), 0);
	EXPECT_FALSE(messenger.IsValid());
}


TEST(MessengerTest, LockTargetWaitingOnAQuittingLooperFails)
{
	Watchdog watchdog;
	auto destroyed = std::make_shared<Gate>();
	auto looper = new CountingLooper(destroyed);
	looper->Run();
	BMessenger messenger(looper);
	messenger.SendMessage(kBlock);
	ASSERT_TRUE(looper->fBlocking.Wait());

	// The looper holds its lock while it dispatches; the waiter gets it
	// only after the looper has quit from its own thread.
	std::atomic<int> locked{-1};
	std::thread waiter([&] { locked = messenger.LockTarget() ? 1 : 0; });
	std::this_thread::sleep_for(std::chrono::milliseconds(30));
	// -1 means LockTarget has not returned; 0 will mean refused and 1 locked.
	EXPECT_EQ(locked.load(), -1);
	looper->fRelease.Open();
	waiter.join();
	EXPECT_EQ(locked.load(), 0);
	EXPECT_TRUE(destroyed->Wait());
}


TEST(MessengerTest, SendsACopyToARunningLooper)
{
	Watchdog watchdog;
	auto looper = new CountingLooper;
	looper->Run();
	BMessenger messenger(looper);
	BMessage message('DATA');
	message.AddInt32("n", 1);
	for (int32 i = 0; i < 10; i++)
		ASSERT_EQ(messenger.SendMessage(&message, nullptr, 0), B_OK);
	// Ten sends of the same object must leave the caller's n at 1.
	EXPECT_EQ(message.GetInt32("n", 0), 1);
	EXPECT_EQ(messenger.SendMessage(nullptr), B_BAD_VALUE);

	// Waiting for at least 10 lets a surplus end the wait too, and the exact check then catches
	// it. Both reads come before the quit, which destroys the counter.
	kestrine_test::WaitUntil([&] { return looper->fReceived.load() >= 10; });
	EXPECT_EQ(looper->fReceived.load(), 10);
	QuitLooper(looper);
}
