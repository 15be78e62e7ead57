/*
 * Checks BLocker as a counted lock: its owning thread may take it again, and it comes free only
 * when each Lock() has been matched by an Unlock(). Other threads block or time out meanwhile.
 * BAutolock ties one such pair to a scope.
 */
#include <Autolock.h>
#include <Locker.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

TEST(LockerTest, NestsInTheOwningThread)
{
	BLocker locker;
	EXPECT_FALSE(locker.IsLocked());
	ASSERT_TRUE(locker.Lock());
	ASSERT_TRUE(locker.Lock());
	EXPECT_EQ(locker.CountLocks(), 2);
	EXPECT_TRUE(locker.IsLocked());
	locker.Unlock();
	EXPECT_TRUE(locker.IsLocked());
	locker.Unlock();
	EXPECT_FALSE(locker.IsLocked());
	EXPECT_EQ(locker.CountLocks(), 0);
}

TEST(LockerTest, OtherThreadsWaitOrTimeOut)
{
	BLocker locker;
	ASSERT_TRUE(locker.Lock());
	status_t timedOut = B_OK;
	bool otherSeesLocked = true;
	std::thread other([&] {
		otherSeesLocked = locker.IsLocked();
		// The timeout is in microseconds: this waits 20 ms and gives up, since the main thread
		// keeps the lock until after join().
		timedOut = locker.LockWithTimeout(20000);
	});
	other.join();
	EXPECT_FALSE(otherSeesLocked);
	EXPECT_EQ(timedOut, B_TIMED_OUT);

	std::atomic<bool> got{false};
	std::thread waiter([&] {
		if (locker.Lock()) {
			got = true;
			locker.Unlock();
		}
	});
	std::this_thread::sleep_for(std::chrono::milliseconds(20));
	EXPECT_FALSE(got);
	locker.Unlock();
	waiter.join();
	EXPECT_TRUE(got);
}

TEST(LockerTest, AutolockReleasesAtScopeEnd)
{
	BLocker locker;
	{
		BAutolock hold(locker);
		EXPECT_TRUE(hold.IsLocked());
		EXPECT_TRUE(locker.IsLocked());
	}
	EXPECT_FALSE(locker.IsLocked());
}

TEST(LockerTest, ManyThreadsExcludeEachOther)
{
	BLocker locker;
	int counter = 0;
	std::vector<std::thread> threads;
	for (int t = 0; t < 4; t++) {
		threads.emplace_back([&] {
			for (int i = 0; i < 10000; i++) {
				BAutolock hold(locker);
				// The second hold nests in the first, so a pass counts 1, 2, 1, 0, and the plain
				// int is raised only under the lock.
				BAutolock again(locker);
				counter++;
			}
		});
	}
	for (std::thread& thread : threads)
		thread.join();
	EXPECT_EQ(counter, 40000);
}
