/*
 * Checks how a looper routes messages to its handlers: to a named one, along the chain of next
 * handlers, to the preferred one, or to the looper itself. The recording classes write what they
 * receive to a shared EventLog, and the tests wait on its count before comparing. Loopers are on
 * the heap because Quit deletes them, while most handlers are on the stack and are removed first.
 * Once a looper runs, its handlers are changed only under its lock.
 */
#include <Handler.h>
#include <Looper.h>
#include <Message.h>
#include <Messenger.h>

#include <unistd.h>

#include <gtest/gtest.h>

#include "AppTestSupport.h"

namespace {

// Records every message it gets, with whether it ran in its looper's thread.
class RecordingHandler : public BHandler {
public:
	RecordingHandler(const char* name, EventLog* log) : BHandler(name), fLog(log) {}

	void MessageReceived(BMessage* message) override
	{
		// Null while the handler belongs to no looper; the text then says "elsewhere".
		BLooper* looper = Looper();
		bool inLooperThread = looper != nullptr && looper->Thread() == gettid();
		fLog->Add(std::string(Name()) + " got " + std::to_string(message->what)
			+ (inLooperThread ? " in looper thread" : " elsewhere"));
	}

private:
	EventLog* fLog;
};

// A looper that reports what reaches it, so stray deliveries show.
class RecordingLooper : public BLooper {
public:
	explicit RecordingLooper(EventLog* log) : BLooper("recording"), fLog(log) {}

	void MessageReceived(BMessage* message) override
	{
		fLog->Add("looper got " + std::to_string(message->what));
	}

private:
	EventLog* fLog;
};

// The code is written in decimal, so Got("last", 'PASS') is "last got 1346458451 in looper
// thread".
std::string
Got(const char* who, uint32 what)
{
	return std::string(who) + " got " + std::to_string(what) + " in looper thread";
}

// Quit must be called with the lock held and deletes the looper, so the caller's pointer is dead
// afterwards.
void
QuitLooper(BLooper* looper)
{
	ASSERT_TRUE(looper->Lock());
	looper->Quit();
}

}	// namespace


TEST(HandlerTest, MessagesForAHandlerReachItInItsLooperThread)
{
	Watchdog watchdog;
	EventLog log;
	auto looper = new RecordingLooper(&log);
	RecordingHandler handler("handler", &log);
	EXPECT_EQ(handler.Looper(), nullptr);
	// No Lock call is needed here: the creating thread holds the looper's lock from construction
	// until Run.
	looper->AddHandler(&handler);
	EXPECT_EQ(handler.Looper(), looper);
	EXPECT_EQ(handler.NextHandler(), looper);
	EXPECT_EQ(looper->Looper(), looper);
	EXPECT_EQ(looper->CountHandlers(), 1);
	EXPECT_EQ(looper->IndexOf(&handler), 0);
	looper->Run();

	BMessage message('HNDL');
	// A named handler, a messenger and the looper itself are three routes into one queue, so the
	// events come in posting order.
	EXPECT_EQ(looper->PostMessage(&message, &handler), B_OK);
	EXPECT_EQ(BMessenger(&handler).SendMessage('MSGR'), B_OK);
	looper->PostMessage('LOOP');
	ASSERT_TRUE(log.WaitFor(3));
	EXPECT_EQ(log.Events(), (std::vector<std::string>{Got("handler", 'HNDL'),
		Got("handler", 'MSGR'), "looper got " + std::to_string('LOOP')}));

	ASSERT_TRUE(looper->Lock());
	// The handler is a local, so it is taken out before Quit destroys the looper.
	EXPECT_TRUE(looper->RemoveHandler(&handler));
	looper->Quit();
}


TEST(HandlerTest, PostingForAHandlerOfAnotherLooperIsRefused)
{
	Watchdog watchdog;
	EventLog log;
	auto looper = new RecordingLooper(&log);
	auto other = new RecordingLooper(&log);
	RecordingHandler stray("stray", &log);
	RecordingHandler elsewhere("elsewhere", &log);
	other->AddHandler(&elsewhere);
	// A looper can't join another looper, and a handler joins only one.
	looper->AddHandler(other);
	looper->AddHandler(&elsewhere);
	EXPECT_EQ(looper->CountHandlers(), 0);
	EXPECT_EQ(elsewhere.Looper(), other);

	// Three wrong targets: a handler without a looper, one that belongs to another looper, and
	// another looper itself.
	for (BHandler* handler : {static_cast<BHandler*>(&stray),
			static_cast<BHandler*>(&elsewhere), static_cast<BHandler*>(other)}) {
		BMessage message('NOPE');
		EXPECT_EQ(looper->PostMessage(&message, handler), B_MISMATCHED_VALUES)
			<< handler->Name();
	}
	EXPECT_EQ(looper->PostMessage(nullptr), B_BAD_VALUE);
	EXPECT_TRUE(other->RemoveHandler(&elsewhere));
	// Neither looper was run, so this thread still holds both locks and Quit deletes them right
	// here.
	looper->Quit();
	other->Quit();
	EXPECT_EQ(log.Count(), 0u);
}


TEST(HandlerTest, DefaultMessageReceivedPassesAlongTheNextHandlers)
{
	Watchdog watchdog;
	EventLog log;
	auto looper = new RecordingLooper(&log);
	BHandler first("first");
	BHandler second("second");
	RecordingHandler last("last", &log);
	looper->AddHandler(&first);
	looper->AddHandler(&second);
	looper->AddHandler(&last);
	// Set after AddHandler, which makes the looper the next handler. PASS now travels from first
	// over second to last, the only one that records it.
	first.SetNextHandler(&second);
	second.SetNextHandler(&last);
	looper->Run();

	looper->PostMessage('PASS', &first);
	ASSERT_TRUE(log.WaitFor(1));
	EXPECT_EQ(log.Events()[0], Got("last", 'PASS'));

	// A plain handler whose next handler is the looper hands it on there.
	ASSERT_TRUE(looper->Lock());
	// The chain becomes first, second, looper, so BACK bypasses last although that is still
	// attached.
	second.SetNextHandler(looper);
	looper->Unlock();
	looper->PostMessage('BACK', &first);
	ASSERT_TRUE(log.WaitFor(2));
	EXPECT_EQ(log.Events()[1], "looper got " + std::to_string('BACK'));

	ASSERT_TRUE(looper->Lock());
	for (BHandler* handler : {&first, &second, static_cast<BHandler*>(&last)})
		looper->RemoveHandler(handler);
	looper->Quit();
}


TEST(HandlerTest, RemovedOrDeletedHandlerGetsNothingMore)
{
	Watchdog watchdog;
	EventLog log;
	auto looper = new RecordingLooper(&log);
	RecordingHandler removed("removed", &log);
	auto deleted = new RecordingHandler("deleted", &log);
	looper->AddHandler(&removed);
	looper->AddHandler(deleted);
	looper->Run();

	// Without the lock the looper could deliver LOST before the handlers are gone.
	ASSERT_TRUE(looper->Lock());
	// Queued while the looper is held, then the handlers leave.
	looper->PostMessage('LOST', &removed);
	looper->PostMessage('LOST', deleted);
	EXPECT_TRUE(looper->RemoveHandler(&removed));
	EXPECT_FALSE(looper->RemoveHandler(&removed));
	EXPECT_EQ(removed.Looper(), nullptr);
	EXPECT_EQ(removed.NextHandler(), nullptr);
	// Deleting a handler also detaches it, hence the count of 0 below; this too needs the looper's
	// lock.
	delete deleted;
	EXPECT_EQ(looper->CountHandlers(), 0);
	// Queued behind both LOST messages, so once it is logged they have been dealt with and the
	// exact comparison shows they were dropped.
	looper->PostMessage('DONE');
	looper->Unlock();

	ASSERT_TRUE(log.WaitFor(1));
	EXPECT_EQ(log.Events(), std::vector<std::string>{"looper got " + std::to_string('DONE')});
	QuitLooper(looper);
}


TEST(HandlerTest, PreferredHandlerGetsMessengerMessagesWithoutAHandler)
{
	Watchdog watchdog;
	EventLog log;
	auto looper = new RecordingLooper(&log);
	RecordingHandler focus("focus", &log);
	looper->AddHandler(&focus);
	looper->SetPreferredHandler(&focus);
	EXPECT_EQ(looper->PreferredHandler(), &focus);
	looper->Run();

	// A null handler with a looper addresses whichever handler is preferred. The same messenger is
	// used again after focus has left, so the target is not fixed when it is built.
	BMessenger preferred(nullptr, looper);
	EXPECT_EQ(preferred.SendMessage('PREF'), B_OK);
	// PostMessage without a handler is for the looper itself.
	looper->PostMessage('SELF');
	ASSERT_TRUE(log.WaitFor(2));
	EXPECT_EQ(log.Events(), (std::vector<std::string>{Got("focus", 'PREF'),
		"looper got " + std::to_string('SELF')}));

	// Once the preferred handler leaves, the looper takes its place.
	ASSERT_TRUE(looper->Lock());
	looper->RemoveHandler(&focus);
	EXPECT_EQ(looper->PreferredHandler(), nullptr);
	looper->Unlock();
	EXPECT_EQ(preferred.SendMessage('PREF'), B_OK);
	ASSERT_TRUE(log.WaitFor(3));
	EXPECT_EQ(log.Events()[2], "looper got " + std::to_string('PREF'));
	QuitLooper(looper);
}
