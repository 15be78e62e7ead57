#include <AppDefs.h>
#include <Looper.h>
#include <Message.h>
#include <MessageQueue.h>
#include <Messenger.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "Wait.h"

namespace {

const uint32 kIndexed = 'INDX';
const uint32 kBlock = 'BLCK';
const uint32 kQuitNow = 'QNOW';
const uint32 kDetach = 'DTCH';

// What outlives the looper: when and in which thread it was destroyed.
struct Lifetime {
	Gate destroyed;
	pid_t destroyedIn = -1;
	// A slow teardown shows whether Quit really waits for it.
	std::chrono::milliseconds teardown{0};
};

class TestLooper : public BLooper {
public:
	TestLooper(EventLog* log, std::shared_ptr<Lifetime> lifetime = nullptr)
		:
		BLooper("test looper"),
		fLog(log),
		fLifetime(std::move(lifetime))
	{
	}

	~TestLooper() override
	{
		if (fLifetime != nullptr) {
			std::this_thread::sleep_for(fLifetime->teardown);
			fLifetime->destroyedIn = gettid();
			fLifetime->destroyed.Open();
		}
		delete fDetached;
	}

	void MessageReceived(BMessage* message) override
	{
		switch (message->what) {
			case kIndexed:
				fLog->Add(std::to_string(message->GetInt32("sender", 0)) + ":"
					+ std::to_string(message->GetInt32("index", -1)));
				break;
			case kBlock:
				// Holds the looper busy until the test lets it go.
				fLog->Add("blocking");
				fRelease.Wait();
				fLog->Add("released");
				break;
			case kQuitNow:
				Quit();
				// The looper lives until this message is done.
				fLog->Add(std::string("quit, still ") + Name());
				break;
			case kDetach:
				fDetached = DetachCurrentMessage();
				fLog->Add(fDetached == message && CurrentMessage() == nullptr
					? "detached" : "not detached");
				break;
			default:
				fLog->Add(std::string("locked ") + (IsLocked() ? "yes" : "no")
					+ ", own thread " + (gettid() == Thread() ? "yes" : "no"));
				break;
		}
	}

	bool QuitRequested() override
	{
		fLog->Add("asked to quit");
		return fAgreeToQuit;
	}

	Gate fRelease;
	bool fAgreeToQuit = true;

private:
	EventLog* fLog;
	std::shared_ptr<Lifetime> fLifetime;
	BMessage* fDetached = nullptr;
};

// The state letter of /proc/self/task/TID/stat, or 0 once the thread is gone.
char
ThreadState(thread_id thread)
{
	// Plain reads: one that fails because the thread has just ended is an
	// answer too.
	const std::string path = "/proc/self/task/" + std::to_string(thread) + "/stat";
	const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
	if (file < 0)
		return 0;
	char buffer[512];
	const ssize_t got = read(file, buffer, sizeof(buffer));
	close(file);
	if (got <= 0)
		return 0;
	const std::string text(buffer, static_cast<size_t>(got));
	const size_t end = text.rfind(')');
	return end != std::string::npos && end + 2 < text.size() ? text[end + 2] : 0;
}

BMessage
Indexed(int32 sender, int32 index)
{
	BMessage message(kIndexed);
	message.AddInt32("sender", sender);
	message.AddInt32("index", index);
	return message;
}

void
QuitLooper(BLooper* looper)
{
	ASSERT_TRUE(looper->Lock());
	looper->Quit();
}

// Each sender's indexed messages, posted from a thread of its own; back
// once all are posted.
void
PostFromSenders(BLooper* looper, int32 senders, int32 each)
{
	std::vector<std::thread> threads;
	for (int32 sender = 0; sender < senders; sender++) {
		threads.emplace_back([looper, sender, each] {
			for (int32 i = 0; i < each; i++) {
				BMessage message = Indexed(sender, i);
				looper->PostMessage(&message);
			}
		});
	}
	for (std::thread& thread : threads)
		thread.join();
}

// How many indexed messages of each sender (0 to 9) the log holds,
// expecting each sender's in its order.
std::vector<int32>
CountInSendersOrder(EventLog& log)
{
	std::vector<int32> next(10, 0);
	for (const std::string& event : log.Events()) {
		int32 sender = std::stoi(event.substr(0, event.find(':')));
		int32 index = std::stoi(event.substr(event.find(':') + 1));
		EXPECT_EQ(index, next[sender]) << "sender " << sender;
		next[sender] = index + 1;
	}
	return next;
}

}	// namespace


TEST(LooperTest, DeliversFirstInFirstOutAcrossRun)
{
	Watchdog watchdog;
	EventLog log;
	auto looper = new TestLooper(&log);
	for (int32 i = 0; i < 50; i++) {
		BMessage message = Indexed(0, i);
		ASSERT_EQ(looper->PostMessage(&message), B_OK);
	}
	thread_id thread = looper->Run();
	EXPECT_GT(thread, 0);
	EXPECT_NE(thread, gettid());
	for (int32 i = 50; i < 100; i++) {
		BMessage message = Indexed(0, i);
		ASSERT_EQ(looper->PostMessage(&message), B_OK);
	}
	ASSERT_TRUE(log.WaitFor(100));
	std::vector<std::string> events = log.Events();
	for (int32 i = 0; i < 100; i++)
		EXPECT_EQ(events[i], "0:" + std::to_string(i));
	QuitLooper(looper);
}


TEST(LooperTest, KeepsEachSendersOrderUnderConcurrentPosting)
{
	Watchdog watchdog;
	EventLog log;
	auto looper = new TestLooper(&log);
	looper->Run();
	const int32 kSenders = 4;
	const int32 kEach = 500;
	PostFromSenders(looper, kSenders, kEach);
	ASSERT_TRUE(log.WaitFor(kSenders * kEach));

	std::vector<int32> counts = CountInSendersOrder(log);
	for (int32 sender = 0; sender < kSenders; sender++)
		EXPECT_EQ(counts[sender], kEach);
	QuitLooper(looper);
}


TEST(LooperTest, DispatchesInItsOwnThreadOnlyWhileNobodyElseHoldsTheLock)
{
	Watchdog watchdog;
	EventLog log;
	auto looper = new TestLooper(&log);

	// Construction locks the looper for its creator; Run gives that up.
	std::thread([looper] {
		EXPECT_EQ(looper->LockWithTimeout(10000), B_TIMED_OUT);
	}).join();
	const thread_id thread = looper->Run();
	EXPECT_FALSE(looper->IsLocked());

	ASSERT_TRUE(looper->Lock());
	looper->PostMessage('PING');
	// Taken from the queue and asleep: the looper's thread waits for the lock.
	ASSERT_TRUE(kestrine_test::WaitUntil([&] {
		return looper->MessageQueue()->IsEmpty() && ThreadState(thread) == 'S';
	}));
	EXPECT_EQ(log.Count(), 0u) << "dispatched while another thread held the lock";
	looper->Unlock();

	ASSERT_TRUE(log.WaitFor(1));
	EXPECT_EQ(log.Events()[0], "locked yes, own thread yes");
	QuitLooper(looper);
}


TEST(LooperTest, LockNestsAndExcludesOtherThreads)
{
	Watchdog watchdog;
	EventLog log;
	auto looper = new TestLooper(&log);
	looper->Run();

	auto otherThreadLocks = [looper](bigtime_t timeout) {
		status_t status = B_ERROR;
		std::thread([&] {
			status = looper->LockWithTimeout(timeout);
			if (status == B_OK)
				looper->Unlock();
		}).join();
		return status;
	};

	ASSERT_TRUE(looper->Lock());
	ASSERT_TRUE(looper->Lock());
	EXPECT_EQ(looper->CountLocks(), 2);
	looper->Unlock();
	EXPECT_TRUE(looper->IsLocked());
	EXPECT_EQ(otherThreadLocks(10000), B_TIMED_OUT);
	looper->Unlock();
	EXPECT_FALSE(looper->IsLocked());
	EXPECT_EQ(otherThreadLocks(5000000), B_OK);
	QuitLooper(looper);
}


TEST(LooperTest, LockWithTimeoutOnABusyLooperTimesOut)
{
	Watchdog watchdog;
	EventLog log;
	auto looper = new TestLooper(&log);
	looper->Run();
	looper->PostMessage(kBlock);
	ASSERT_TRUE(log.WaitFor(1));

	bigtime_t start = system_time();
	EXPECT_EQ(looper->LockWithTimeout(20000), B_TIMED_OUT);
	EXPECT_GE(system_time() - start, 20000);

	looper->fRelease.Open();
	ASSERT_EQ(looper->LockWithTimeout(5000000), B_OK);
	EXPECT_EQ(log.Events().back(), "released");
	looper->Quit();
}


TEST(LooperTest, QuitFromAnotherThreadWaitsForTheLooperThreadToDeleteIt)
{
	Watchdog watchdog;
	EventLog log;
	auto lifetime = std::make_shared<Lifetime>();
	lifetime->teardown = std::chrono::milliseconds(30);
	auto looper = new TestLooper(&log, lifetime);
	thread_id looperThread = looper->Run();
	BMessenger messenger(looper);

	ASSERT_TRUE(looper->Lock());
	for (int32 i = 0; i < 3; i++) {
		BMessage message = Indexed(0, i);
		looper->PostMessage(&message);
	}
	looper->Quit();

	// Quit returned: the object is gone, deleted by its own thread, and
	// what was still queued was dropped unread.
	EXPECT_TRUE(lifetime->destroyed.IsOpen());
	EXPECT_EQ(lifetime->destroyedIn, looperThread);
	EXPECT_EQ(log.Count(), 0u);
	EXPECT_FALSE(messenger.IsValid());
}


TEST(LooperTest, QuitFromItsOwnThreadStopsAfterTheCurrentMessage)
{
	Watchdog watchdog;
	EventLog log;
	auto lifetime = std::make_shared<Lifetime>();
	auto looper = new TestLooper(&log, lifetime);
	ASSERT_TRUE(looper->Lock());
	thread_id looperThread = looper->Run();
	looper->PostMessage(kQuitNow);
	looper->PostMessage('PING');
	looper->Unlock();

	ASSERT_TRUE(lifetime->destroyed.Wait());
	EXPECT_EQ(lifetime->destroyedIn, looperThread);
	EXPECT_EQ(log.Events(), std::vector<std::string>{"quit, still test looper"});
}


// The call itself is what is tested, so the sanitizer's own check of the
// object behind a member call stays out of it; the address sanitizer still
// sees any touch inside Lock.
__attribute__((no_sanitize("vptr"))) status_t
LockGoneLooper(BLooper* looper, bigtime_t timeout)
{
	return looper->LockWithTimeout(timeout);
}


TEST(LooperTest, LockingALooperThatIsGoneFailsWithoutTouchingIt)
{
	// A window can quit itself between the moment another thread takes its
	// pointer and the moment it locks it; the lock must then fail.
	Watchdog watchdog;
	EventLog log;
	auto lifetime = std::make_shared<Lifetime>();
	auto looper = new TestLooper(&log, lifetime);
	looper->Run();
	const thread_id thread = looper->Thread();
	looper->PostMessage(kQuitNow);
	ASSERT_TRUE(lifetime->destroyed.Wait());
	// Past the base destructor too (its thread has ended), so that the
	// sanitizers see any touch.
	const std::string task = "/proc/self/task/" + std::to_string(thread);
	ASSERT_TRUE(kestrine_test::WaitUntil([&] { return access(task.c_str(), F_OK) != 0; }))
		<< "the looper's thread did not end";
	EXPECT_EQ(LockGoneLooper(looper, B_INFINITE_TIMEOUT), B_BAD_PORT_ID);
	EXPECT_EQ(LockGoneLooper(looper, 1000), B_BAD_PORT_ID);
}


TEST(LooperTest, QuitRequestedDecidesWhetherQuitRequestedQuits)
{
	for (bool agree : {false, true}) {
		SCOPED_TRACE(agree ? "agrees" : "refuses");
		Watchdog watchdog;
		EventLog log;
		auto lifetime = std::make_shared<Lifetime>();
		auto looper = new TestLooper(&log, lifetime);
		looper->fAgreeToQuit = agree;
		BMessenger messenger(looper);
		// Both queued before the looper can act on the first.
		looper->PostMessage(B_QUIT_REQUESTED);
		looper->PostMessage('PING');
		looper->Run();

		if (agree) {
			ASSERT_TRUE(lifetime->destroyed.Wait());
			EXPECT_EQ(log.Events(), std::vector<std::string>{"asked to quit"});
			EXPECT_FALSE(messenger.IsValid());
		} else {
			ASSERT_TRUE(log.WaitFor(2));
			EXPECT_EQ(log.Events()[1], "locked yes, own thread yes");
			EXPECT_TRUE(messenger.IsValid());
			EXPECT_FALSE(lifetime->destroyed.IsOpen());
			QuitLooper(looper);
		}
	}
}


TEST(LooperTest, QuitBeforeRunDeletesInTheCallingThread)
{
	EventLog log;
	auto lifetime = std::make_shared<Lifetime>();
	auto looper = new TestLooper(&log, lifetime);
	looper->PostMessage('PING');
	EXPECT_TRUE(looper->IsLocked());
	looper->Quit();
	EXPECT_TRUE(lifetime->destroyed.IsOpen());
	EXPECT_EQ(lifetime->destroyedIn, gettid());
	EXPECT_EQ(log.Count(), 0u);
}


TEST(LooperTest, CurrentMessageCanBeDetachedAndKept)
{
	Watchdog watchdog;
	EventLog log;
	auto looper = new TestLooper(&log);
	looper->Run();
	looper->PostMessage(kDetach);
	ASSERT_TRUE(log.WaitFor(1));
	EXPECT_EQ(log.Events()[0], "detached");
	QuitLooper(looper);
}



namespace {

// Sleeps on a descriptor, as a window's thread does on the display; its
// first sleeps each hand out one message of its own instead, as input read
// off the display inside the sleep is.
class DescriptorWaiter : public BMessageQueue::Waiter {
public:
	DescriptorWaiter(BLooper* looper, int32 own)
		: fLooper(looper), fOwn(own), fFd(eventfd(0, EFD_CLOEXEC)) {}
	~DescriptorWaiter() override { close(fFd); }

	void Wait() override
	{
		if (fNext < fOwn) {
			BMessage message = Indexed(9, fNext++);
			fLooper->PostMessage(&message);
			return;
		}
		uint64_t count;
		(void)!read(fFd, &count, sizeof(count));
	}

	void Notify() override
	{
		uint64_t one = 1;
		(void)!write(fFd, &one, sizeof(one));
	}

private:
	BLooper* fLooper;
	const int32 fOwn;
	int32 fNext = 0;
	const int fFd;
};

}	// namespace


TEST(LooperTest, AQueueSleepingInAWaiterTakesWhatAnyThreadAndTheSleepItselfPost)
{
	Watchdog watchdog;
	EventLog log;
	auto looper = new TestLooper(&log);
	const int32 kOwn = 50;
	looper->MessageQueue()->SetWaiter(std::make_unique<DescriptorWaiter>(looper, kOwn));
	looper->Run();
	const int32 kSenders = 4;
	const int32 kEach = 500;
	PostFromSenders(looper, kSenders, kEach);
	ASSERT_TRUE(log.WaitFor(size_t(kSenders * kEach + kOwn)));

	std::vector<int32> counts = CountInSendersOrder(log);
	for (int32 sender = 0; sender < kSenders; sender++)
		EXPECT_EQ(counts[sender], kEach);
	EXPECT_EQ(counts[9], kOwn);
	// Quitting wakes the sleep too.
	QuitLooper(looper);
}
