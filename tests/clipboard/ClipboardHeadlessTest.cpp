// be_clipboard on the headless in-process clipboard: what a commit offers
// other programs, what other programs' changes give the data message and
// the watchers, the lock's rules, and several threads at once.

#include <atomic>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <Clipboard.h>
#include <ClipboardService.h>
#include <DisplayServer.h>
#include <headless/HeadlessClipboard.h>
#include <x11/X11ClipboardKeeper.h>

#include "ClipboardTestSupport.h"
#include "Wait.h"
#include "Watchdog.h"

using namespace clipboard_test;
using kserver::ClipboardBytes;

namespace {

// Exercises be_clipboard against an in-process clipboard on which fForeign stands for the other
// programs. What a test commits is read back through fForeign, and what fForeign sets or clears
// must show up in Data() and as change messages to the watchers. The clipboard is shared by the
// whole process, so the fixture clears the foreign content and registers a fresh watcher for each
// test. Data is touched between Lock() and Unlock(), and a change is awaited by its count. The
// last test stands apart and checks the form in which the keeper is handed an offer.
ClipboardBytes
Bytes(const std::string& text)
{
	return ClipboardBytes(text.begin(), text.end());
}


class ClipboardHeadlessTest : public testing::Test {
protected:
	// Headless even when the tests run on a desktop.
	static void SetUpTestSuite()
	{
		// Runs before the first SetUp(), which is where the clipboard service is first asked for.
		kserver::DisplayServer::SelectBackend(kserver::BackendChoice::Headless);
	}

	// The foreign content is cleared before watching starts, so that this change is not meant for
	// the new watcher and tests can wait for counts that start from zero.
	void SetUp() override
	{
		fForeign = kserver::ClipboardService::Default().Headless();
		ASSERT_NE(fForeign, nullptr);
		fForeign->ClearForeign();
		fWatcher = new ChangeWatcher;
		ASSERT_EQ(be_clipboard->StartWatching(fWatcher->Messenger()), B_OK);
	}

	// googletest calls this even after a fatal failure in SetUp(), when there may be no watcher
	// yet. The watcher is unregistered first, while its messenger still has a looper behind it.
	void TearDown() override
	{
		if (fWatcher != nullptr) {
			be_clipboard->StopWatching(fWatcher->Messenger());
			fWatcher->Quit();
		}
	}

	// Replaces the whole content under one hold of the lock and publishes it once, so callers
	// count one change per call. A failed ASSERT_TRUE leaves only this helper; the test goes on.
	void Commit(const BMessage& data)
	{
		ASSERT_TRUE(be_clipboard->Lock());
		be_clipboard->Clear();
		*be_clipboard->Data() = data;
		EXPECT_EQ(be_clipboard->Commit(), B_OK);
		be_clipboard->Unlock();
	}

	kestrine_test::Watchdog fDog{std::chrono::seconds(60)};
	// Belongs to the clipboard service, so it is not deleted here.
	kserver::HeadlessClipboard* fForeign = nullptr;
	ChangeWatcher* fWatcher = nullptr;
};

}	// namespace


TEST_F(ClipboardHeadlessTest, CommitOffersTheDataMessageAndItsTextToOtherPrograms)
{
	BMessage data = AttributeData({"one", "two"});
	// The accented letter exists in Latin-1 and the euro sign does not, so one string covers both
	// outcomes of the STRING conversion.
	const std::string text = "h\xc3\xa9llo \xe2\x82\xac";
	data.AddData("text/plain", B_MIME_TYPE, text.data(), static_cast<ssize_t>(text.size()), false);
	// Taken before the commit, so that the wait below ends on this commit's change and not on an
	// earlier one.
	int before = fWatcher->Changes();
	Commit(data);
	ASSERT_TRUE(fWatcher->WaitFor(before + 1));

	EXPECT_TRUE(fForeign->IsOwnedHere());
	std::vector<std::string> targets = fForeign->Targets();
	for (const char* target : {kAttributeField, "UTF8_STRING", "TEXT", "STRING",
			"text/plain;charset=utf-8"})
		EXPECT_NE(std::find(targets.begin(), targets.end(), target), targets.end()) << target;

	// The type answered can differ from the target asked for: TEXT comes back as UTF8_STRING.
	struct Case {
		const char* target;
		std::string bytes;
		const char* type;
	};
	const Case cases[] = {
		{kAttributeField, Flattened(data), kAttributeField},
		{"UTF8_STRING", "h\xc3\xa9llo \xe2\x82\xac", "UTF8_STRING"},
		{"TEXT", "h\xc3\xa9llo \xe2\x82\xac", "UTF8_STRING"},
		{"text/plain;charset=utf-8", "h\xc3\xa9llo \xe2\x82\xac", "text/plain;charset=utf-8"},
		// Latin-1: the euro sign has no place there.
		{"STRING", "h\xe9llo ?", "STRING"},
	};
	for (const Case& c : cases) {
		ClipboardBytes bytes;
		std::string type;
		ASSERT_TRUE(fForeign->Read(c.target, &bytes, &type)) << c.target;
		EXPECT_EQ(bytes, Bytes(c.bytes)) << c.target;
		EXPECT_EQ(type, c.type) << c.target;
	}

	// Our own content reads back without a fetch, also through a second
	// clipboard object that did not commit it.
	int32 fetches = fForeign->Fetches();
	ASSERT_TRUE(be_clipboard->Lock());
	EXPECT_EQ(AttributeNames(be_clipboard->Data()), (std::vector<std::string>{"one", "two"}));
	be_clipboard->Unlock();
	BClipboard other("system");
	ASSERT_TRUE(other.Lock());
	EXPECT_EQ(AttributeNames(other.Data()), (std::vector<std::string>{"one", "two"}));
	EXPECT_EQ(TextField(other.Data()), "h\xc3\xa9llo \xe2\x82\xac");
	other.Unlock();
	// An unchanged count shows that neither lock had to fetch what this process itself owns.
	EXPECT_EQ(fForeign->Fetches(), fetches);

	// Without a text field, no text is offered.
	Commit(AttributeData({"three"}));
	ClipboardBytes bytes;
	// The text of the previous commit must not linger in the new offer.
	EXPECT_FALSE(fForeign->Read("UTF8_STRING", &bytes));
	EXPECT_TRUE(fForeign->Read(kAttributeField, &bytes));
}


TEST_F(ClipboardHeadlessTest, ChangesByOtherProgramsReachTheWatchersAndTheData)
{
	std::string valid = Flattened(AttributeData({"a", "b"}));
	// The names and text are what the data message must hold after the change; "(none)" stands for
	// a message without a text field.
	struct Case {
		const char* what;
		std::map<std::string, ClipboardBytes> targets;	// empty: the owner goes away
		std::vector<std::string> names;
		std::string text;
	};
	// Attribute data wins over text offered beside it, and damaged data leaves nothing behind. The
	// Latin-1 case is converted: its three bytes e9 74 e9 become the five UTF-8 bytes c3 a9 74 c3
	// a9.
	const std::vector<Case> cases = {
		{"a flattened message", {{kAttributeField, Bytes(valid)}}, {"a", "b"}, "(none)"},
		{"garbage", {{kAttributeField, Bytes("not a message at all")}}, {}, "(none)"},
		{"a truncated message", {{kAttributeField, Bytes(valid.substr(0, valid.size() - 3))}},
			{}, "(none)"},
		{"nothing under the private target", {{kAttributeField, {}}}, {}, "(none)"},
		{"attribute data beside text",
			{{kAttributeField, Bytes(valid)}, {"UTF8_STRING", Bytes("text")}}, {"a", "b"},
			"(none)"},
		{"UTF-8 text", {{"UTF8_STRING", Bytes("plain \xc3\xa9")}}, {}, "plain \xc3\xa9"},
		{"Latin-1 text", {{"STRING", Bytes("\xe9t\xe9")}}, {}, "\xc3\xa9t\xc3\xa9"},
		{"an unknown target", {{"image/png", Bytes("\x89PNG")}}, {}, "(none)"},
		{"no owner", {}, {}, "(none)"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		int before = fWatcher->Changes();
		if (c.targets.empty())
			fForeign->ClearForeign();
		else
			fForeign->SetForeign(c.targets);
		ASSERT_TRUE(fWatcher->WaitFor(before + 1));

		ASSERT_TRUE(be_clipboard->Lock());
		BMessage* data = be_clipboard->Data();
		ASSERT_NE(data, nullptr);
		EXPECT_EQ(AttributeNames(data), c.names);
		EXPECT_EQ(TextField(data), c.text);
		// A refused or missing offer must leave the message quite empty, with no fields from the
		// case before.
		if (c.names.empty() && c.text == "(none)") {
			EXPECT_TRUE(data->IsEmpty());
		}
		be_clipboard->Unlock();
	}
}


TEST_F(ClipboardHeadlessTest, AnOwnerThatVanishesMidTransferLeavesNoDataAndTellsTheWatchers)
{
	fForeign->SetForeign(kAttributeField, Flattened(AttributeData({"gone"})));
	ASSERT_TRUE(fWatcher->WaitFor(1));
	// Setting the content transfers nothing yet; the fetch happens at the next lock, and that is
	// when the owner goes.
	fForeign->VanishDuringNextFetch();

	// The lock is still granted when the fetch fails; only the data is missing.
	ASSERT_TRUE(be_clipboard->Lock());
	EXPECT_TRUE(be_clipboard->Data()->IsEmpty());
	be_clipboard->Unlock();
	// The set, then the owner's going away.
	ASSERT_TRUE(fWatcher->WaitFor(2));
	EXPECT_FALSE(fForeign->IsOwnedHere());
	EXPECT_TRUE(fForeign->Targets().empty());

	// Nothing is owned now, and the next lock fetches again and finds that.
	ASSERT_TRUE(be_clipboard->Lock());
	EXPECT_TRUE(be_clipboard->Data()->IsEmpty());
	be_clipboard->Unlock();
}


TEST_F(ClipboardHeadlessTest, UncommittedChangesStayUntilTheClipboardChangesOrRevert)
{
	Commit(AttributeData({"committed"}));

	ASSERT_TRUE(be_clipboard->Lock());
	be_clipboard->Data()->AddString("scratch", "uncommitted");
	be_clipboard->Unlock();
	ASSERT_TRUE(be_clipboard->Lock());
	// Nothing has changed the clipboard in between, so the second lock keeps the edited message
	// instead of loading it afresh.
	EXPECT_TRUE(be_clipboard->Data()->HasData("scratch", B_STRING_TYPE));
	EXPECT_EQ(be_clipboard->Revert(), B_OK);
	EXPECT_FALSE(be_clipboard->Data()->HasData("scratch", B_STRING_TYPE));
	EXPECT_EQ(AttributeNames(be_clipboard->Data()), std::vector<std::string>{"committed"});

	// A change by another program while we hold the lock: a commit that
	// insists on the state it saw fails, a plain one goes through.
	be_clipboard->Data()->AddString("scratch", "uncommitted");
	fForeign->SetForeign("UTF8_STRING", "theirs");
	// The failed commit must not take ownership either, so the other program's text is still what
	// is offered.
	EXPECT_EQ(be_clipboard->Commit(true), B_ERROR);
	EXPECT_FALSE(fForeign->IsOwnedHere());
	EXPECT_EQ(be_clipboard->Commit(false), B_OK);
	EXPECT_TRUE(fForeign->IsOwnedHere());
	be_clipboard->Unlock();

	fForeign->SetForeign("UTF8_STRING", "theirs again");
	ASSERT_TRUE(be_clipboard->Lock());
	// The field was committed by now, but the newer foreign content replaces the message as a
	// whole.
	EXPECT_FALSE(be_clipboard->Data()->HasData("scratch", B_STRING_TYPE));
	EXPECT_EQ(TextField(be_clipboard->Data()), "theirs again");
	be_clipboard->Unlock();
}


TEST_F(ClipboardHeadlessTest, CallsThatNeedTheLockRefuseWithoutIt)
{
	EXPECT_EQ(be_clipboard->Data(), nullptr);
	EXPECT_EQ(be_clipboard->Clear(), B_NOT_ALLOWED);
	EXPECT_EQ(be_clipboard->Commit(), B_NOT_ALLOWED);
	EXPECT_EQ(be_clipboard->Revert(), B_NOT_ALLOWED);
	EXPECT_FALSE(be_clipboard->IsLocked());

	// Held by this thread, twice: no deadlock, and another thread is still
	// kept out until both holds are gone.
	ASSERT_TRUE(be_clipboard->Lock());
	ASSERT_TRUE(be_clipboard->Lock());
	EXPECT_TRUE(be_clipboard->IsLocked());
	// Both flags start at the opposite of what is expected in the end, so a thread that never ran
	// its checks would fail the test.
	std::atomic<bool> otherHasIt{false};
	std::atomic<bool> otherSawData{true};
	std::thread other([&] {
		// The lock is held at this moment, but by the other thread: Data() goes by the calling
		// thread, not by whether the lock is taken.
		otherSawData = be_clipboard->Data() != nullptr;
		ASSERT_TRUE(be_clipboard->Lock());
		otherHasIt = true;
		be_clipboard->Unlock();
	});
	be_clipboard->Unlock();
	// Time for the other thread to get in, should one Unlock() wrongly end both holds.
	std::this_thread::sleep_for(std::chrono::milliseconds(50));
	EXPECT_FALSE(otherHasIt);
	be_clipboard->Unlock();
	other.join();
	EXPECT_TRUE(otherHasIt);
	EXPECT_FALSE(otherSawData);
}


TEST_F(ClipboardHeadlessTest, WatchersAreToldOnceEachUntilTheyStop)
{
	BMessenger invalid;
	EXPECT_EQ(be_clipboard->StartWatching(invalid), B_BAD_VALUE);
	auto* second = new ChangeWatcher;
	// Told last of all: once it has a change, the others have been sent it.
	auto* last = new ChangeWatcher;
	// Stopping a watcher that was never started is an error, not a silent success.
	EXPECT_EQ(be_clipboard->StopWatching(second->Messenger()), B_BAD_VALUE);
	ASSERT_EQ(be_clipboard->StartWatching(second->Messenger()), B_OK);
	// Registering twice must not double the messages: the two changes below have to count as 2,
	// not 4.
	ASSERT_EQ(be_clipboard->StartWatching(second->Messenger()), B_OK);
	ASSERT_EQ(be_clipboard->StartWatching(last->Messenger()), B_OK);

	Commit(AttributeData({"x"}));
	fForeign->SetForeign("UTF8_STRING", "y");
	ASSERT_TRUE(last->WaitFor(2));
	// The changes have been sent by now but perhaps not handled; draining the looper makes the
	// count final.
	second->Drain();
	EXPECT_EQ(second->Changes(), 2);

	// One stop undoes both starts, so the count stays at 2 through the next change.
	EXPECT_EQ(be_clipboard->StopWatching(second->Messenger()), B_OK);
	fForeign->ClearForeign();
	ASSERT_TRUE(last->WaitFor(3));
	second->Drain();
	EXPECT_EQ(second->Changes(), 2);

	// A watcher whose looper has gone is dropped at the next change.
	ASSERT_EQ(be_clipboard->StartWatching(second->Messenger()), B_OK);
	// Kept because the watcher cannot be asked for its messenger once it has quit.
	BMessenger gone = second->Messenger();
	second->Quit();
	Commit(AttributeData({"z"}));
	// The refusal shows that the commit has already dropped the dead watcher from the list.
	EXPECT_EQ(be_clipboard->StopWatching(gone), B_BAD_VALUE);
	EXPECT_EQ(be_clipboard->StopWatching(last->Messenger()), B_OK);
	last->Quit();
}


TEST_F(ClipboardHeadlessTest, ThreadsTakeTheClipboardOneAtATime)
{
	BMessage start;
	start.AddInt32("count", 0);
	Commit(start);

	// Writers add one to a count under the lock; a prober does what the
	// application does on every change; another program changes nothing.
	constexpr int kWriters = 4;
	// Four writers with 200 rounds each must bring the count to 800; a lost update would leave it
	// lower.
	constexpr int kRounds = 200;
	std::atomic<bool> stop{false};
	std::atomic<int> probes{0};
	std::thread prober([&] {
		while (!stop) {
			ASSERT_TRUE(be_clipboard->Lock());
			BMessage scratch;
			be_clipboard->Data()->FindMessage(kAttributeField, 0, &scratch);
			be_clipboard->Unlock();
			probes++;
		}
	});
	// On a busy machine the prober may not run for a while: the writers
	// start once it does.
	EXPECT_TRUE(kestrine_test::WaitUntil([&] { return probes.load() > 0; }))
		<< "the prober never ran";
	std::vector<std::thread> writers;
	for (int w = 0; w < kWriters; w++) {
		writers.emplace_back([&] {
			for (int i = 0; i < kRounds; i++) {
				ASSERT_TRUE(be_clipboard->Lock());
				BMessage* data = be_clipboard->Data();
				// Should a reader ever find the field missing, the default drags the total far
				// below zero, where later additions cannot hide it.
				int32 count = data->GetInt32("count", -1000000);
				// Empties the message that data points to, so the count has to be read before
				// this.
				be_clipboard->Clear();
				data->AddInt32("count", count + 1);
				EXPECT_EQ(be_clipboard->Commit(), B_OK);
				be_clipboard->Unlock();
			}
		});
	}
	for (auto& writer : writers)
		writer.join();
	// Only after the writers are done, so that the prober competes with them to the end.
	stop = true;
	prober.join();

	ASSERT_TRUE(be_clipboard->Lock());
	EXPECT_EQ(be_clipboard->Data()->GetInt32("count", -1), kWriters * kRounds);
	be_clipboard->Unlock();
	EXPECT_GT(probes.load(), 0);
	// One change for the starting message and one for each of the 800 commits, 801 together.
	ASSERT_TRUE(fWatcher->WaitFor(1 + kWriters * kRounds));
}


TEST_F(ClipboardHeadlessTest, ChangesFromOutsideDuringLocksKeepEveryReaderConsistent)
{
	// Another program keeps replacing the clipboard while threads read it:
	// every reader sees one whole offer, never a mix or a torn message.
	std::string first = Flattened(AttributeData({"p", "q"}));
	std::string second = Flattened(AttributeData({"r"}));
	std::atomic<bool> stop{false};
	std::thread outside([&] {
		for (int i = 0; i < 300; i++) {
			// Rounds go in threes: 0 clears, 1 offers p and q, 2 offers r, then 3 clears again.
			if (i % 3 == 0)
				fForeign->ClearForeign();
			else
				fForeign->SetForeign(kAttributeField, i % 3 == 1 ? first : second);
		}
		stop = true;
	});
	std::vector<std::thread> readers;
	// Counted across the threads and checked once after they have been joined.
	std::atomic<int> bad{0};
	for (int r = 0; r < 3; r++) {
		readers.emplace_back([&] {
			while (!stop) {
				if (!be_clipboard->Lock()) {
					bad++;
					continue;
				}
				std::vector<std::string> names = AttributeNames(be_clipboard->Data());
				// Only the three states that the outside thread produces are allowed, the empty
				// one included; p alone, or p, q and r together, would be a mix.
				if (names != std::vector<std::string>{"p", "q"}
					&& names != std::vector<std::string>{"r"} && !names.empty())
					bad++;
				be_clipboard->Unlock();
			}
		});
	}
	// This thread sets the stop flag when it finishes, so the readers can end only after it.
	outside.join();
	for (auto& reader : readers)
		reader.join();
	EXPECT_EQ(bad.load(), 0);
	// Each of the 300 rounds counts as a change, even the first, which clears a clipboard that
	// SetUp() has already cleared.
	ASSERT_TRUE(fWatcher->WaitFor(300));
}


TEST(ClipboardKeeperContentsTest, WhatTheKeeperIsHandedComesBackWholeOrNotAtAll)
{
	using kserver::X11ClipboardKeeper;
	// The deadlines are shared by the process and changed below, so they are put back at the end
	// for the tests that follow.
	kserver::ClipboardDeadlines::Values saved = kserver::ClipboardDeadlines::Get();
	// Zero bytes inside and at the end show that the data is carried by length and not cut at a
	// terminator.
	ClipboardBytes flattened = {0, 1, 2, 0xff, 0};
	for (bool holds : {true, false}) {
		for (std::optional<std::string> text : {std::optional<std::string>(),
				std::optional<std::string>("h\xc3\xa9llo")}) {
			kserver::ClipboardOffer offer(flattened, text, holds);
			// The keeper keeps the program's deadlines.
			kserver::ClipboardDeadlines::Set({111, 222, 333, 444});
			// The encoding takes in the deadlines in force at this moment, here 111, 222, 333 and
			// 444.
			ClipboardBytes encoded = X11ClipboardKeeper::Encode(offer);
			// Back to the old values before decoding; otherwise the check below would pass even if
			// Decode() set nothing.
			kserver::ClipboardDeadlines::Set(saved);
			std::shared_ptr<const kserver::ClipboardOffer> decoded;
			ASSERT_TRUE(X11ClipboardKeeper::Decode(encoded, &decoded));
			kserver::ClipboardDeadlines::Values kept = kserver::ClipboardDeadlines::Get();
			EXPECT_EQ(std::vector<bigtime_t>({kept.step, kept.fetch, kept.handOver,
				kept.requestor}), std::vector<bigtime_t>({111, 222, 333, 444}));
			EXPECT_EQ(decoded->AttributeData(), flattened);
			EXPECT_EQ(decoded->HoldsAttributes(), holds);
			EXPECT_EQ(decoded->Targets(), offer.Targets());
			kserver::ClipboardOffer::Conversion ours;
			kserver::ClipboardOffer::Conversion theirs;
			if (text) {
				ASSERT_TRUE(decoded->Convert("STRING", &theirs));
				ASSERT_TRUE(offer.Convert("STRING", &ours));
				// The conversion is compared as well as the target list, since a list can match
				// while the text behind it was damaged.
				EXPECT_EQ(*theirs.bytes, *ours.bytes);
			}

			// Cut anywhere, or with a byte more: refused.
			for (size_t size = 0; size < encoded.size(); size++) {
				// Goes through each shorter length, from no bytes at all up to one byte less than
				// the whole.
				ClipboardBytes cut(encoded.begin(), encoded.begin() + static_cast<ptrdiff_t>(size));
				EXPECT_FALSE(X11ClipboardKeeper::Decode(cut, &decoded)) << size;
			}
			encoded.push_back(0);
			EXPECT_FALSE(X11ClipboardKeeper::Decode(encoded, &decoded));
		}
	}
	// Needed because the successful decoding has left the test's own deadlines in force.
	kserver::ClipboardDeadlines::Set(saved);
}
