// The X11 clipboard transport on a virtual X server, run on a thread of
// its own as the display server runs it, against xclip and small X
// clients: what our commits offer, what other owners give us, INCR both
// ways, MULTIPLE, owners that hang, lie or vanish, and the hand-over to a
// clipboard manager.

#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ClipboardService.h>

#include "ClipboardTestSupport.h"
#include "Subprocess.h"
#include "Wait.h"
#include "Watchdog.h"
#include "X11TestClients.h"
#include "XvfbServer.h"

using namespace clipboard_test;
using kestrine_test::Subprocess;
using kserver::ClipboardBytes;
using kserver::ClipboardContent;
using kserver::ClipboardOffer;

namespace {

std::string
TempPath(const std::string& name)
{
	return "/tmp/kestrine-clipboard-" + std::to_string(getpid()) + "-" + name;
}


std::string
ReadFile(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}


void
WriteFile(const std::string& path, const std::string& bytes)
{
	std::ofstream(path, std::ios::binary).write(bytes.data(),
		static_cast<std::streamsize>(bytes.size()));
}


std::string
AsString(const ClipboardBytes& bytes)
{
	return std::string(bytes.begin(), bytes.end());
}


// A flattened data message of about size bytes: attributes of 60 KiB each.
std::string
LargeData(size_t size)
{
	BMessage data;
	std::string value(60 * 1024, '\0');
	for (size_t i = 0; i * value.size() < size; i++) {
		for (size_t j = 0; j < value.size(); j += 97)
			value[j] = static_cast<char>(i + j);
		BMessage attribute;
		attribute.AddString("name", ("big" + std::to_string(i)).c_str());
		attribute.AddData("data", B_RAW_TYPE, value.data(), static_cast<ssize_t>(value.size()));
		data.AddMessage(kAttributeField, &attribute);
	}
	return Flattened(data);
}


class X11ClipboardTest : public testing::Test {
protected:
	void SetUp() override
	{
		if (std::system("command -v Xvfb >/dev/null && command -v xclip >/dev/null") != 0)
			GTEST_SKIP() << "Xvfb or xclip missing";
		ASSERT_EQ(fX.Start(), B_OK);
		ASSERT_EQ(fLoop.Start(fX.Display()), B_OK);
		fService = std::make_unique<kserver::ClipboardService>(fLoop.Clipboard(),
			fLoop.Executor());
		fService->AddListener([this] {
			std::lock_guard<std::mutex> lock(fLock);
			fChanges++;
			fChanged.notify_all();
		});
		// The service hooks itself to the transport on the loop's thread;
		// an owner change handled before that would be told to nobody.
		fLoop.Call([] {});
	}

	void TearDown() override
	{
		fService.reset();
		fLoop.Stop();
		for (const std::string& path : fFiles)
			std::remove(path.c_str());
	}

	bool WaitChanges(int count, int timeoutMs = 5000)
	{
		std::unique_lock<std::mutex> lock(fLock);
		return fChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
			[&] { return fChanges >= count; });
	}

	int Changes()
	{
		std::lock_guard<std::mutex> lock(fLock);
		return fChanges;
	}

	// Publishes and waits until the transport has claimed the selection.
	uint64_t Publish(const std::string& flattened, std::optional<std::string> text = {})
	{
		uint64_t generation = fService->Publish(std::make_shared<const ClipboardOffer>(
			ClipboardBytes(flattened.begin(), flattened.end()), std::move(text)));
		fLoop.Call([] {});
		return generation;
	}

	// What xclip reads under target; "(failed)" when it fails.
	std::string XclipOut(const std::string& target, const std::string& selection = "clipboard")
	{
		std::string path = TempPath("out");
		fFiles.push_back(path);
		if (fX.Run("xclip -selection " + selection + " -t " + target + " -o > " + path, nullptr,
				10) != 0)
			return "(failed)";
		return ReadFile(path);
	}

	// Starts xclip owning the clipboard with bytes under target, and waits
	// until the transport has seen the change.
	void XclipIn(Subprocess& xclip, const std::string& target, const std::string& bytes,
		const std::string& selection = "clipboard")
	{
		std::string path = TempPath("in-" + std::to_string(fFiles.size()));
		fFiles.push_back(path);
		WriteFile(path, bytes);
		int before = Changes();
		// exec keeps the pid, so that the test can stop xclip by it.
		ASSERT_EQ(xclip.Start({"sh", "-c", "exec xclip -quiet -selection " + selection + " -t " + target
			+ " -i " + path + " 2>/dev/null"}, {"DISPLAY=" + fX.Display()}), B_OK);
		ASSERT_TRUE(WaitChanges(before + 1)) << "no owner change seen for xclip";
	}

	// Ends xclip and waits until the transport has seen the owner go, so
	// that the next change seen is the next owner's.
	void StopXclip(Subprocess& xclip)
	{
		int before = Changes();
		xclip.Kill();
		xclip.Wait();
		ASSERT_TRUE(WaitChanges(before + 1)) << "the owner's going away was not seen";
	}

	status_t Fetch(ClipboardContent* content) { return fService->Fetch(content); }

	// The probe's answer, waited for; B_TIMED_OUT (and false) when none
	// came within limit.
	std::pair<status_t, bool> Probe(bigtime_t limit = 15000000)
	{
		auto answer = std::make_shared<std::pair<std::mutex, std::condition_variable>>();
		auto result = std::make_shared<std::optional<std::pair<status_t, bool>>>();
		fService->Probe([answer, result](status_t status, bool offers) {
			std::lock_guard<std::mutex> lock(answer->first);
			*result = {status, offers};
			answer->second.notify_all();
		});
		std::unique_lock<std::mutex> lock(answer->first);
		if (!answer->second.wait_for(lock, std::chrono::microseconds(limit),
				[&] { return result->has_value(); }))
			return {B_TIMED_OUT, false};
		return **result;
	}

	kestrine_test::Watchdog fDog{std::chrono::seconds(100)};
	kestrine_test::XvfbServer fX;
	X11ClipboardLoop fLoop;
	std::unique_ptr<kserver::ClipboardService> fService;
	std::mutex fLock;
	std::condition_variable fChanged;
	int fChanges = 0;
	std::vector<std::string> fFiles;
};

}	// namespace


TEST_F(X11ClipboardTest, OurCommitIsWhatOtherProgramsRead)
{
	std::string flattened = Flattened(AttributeData({"one", "two"}));
	ASSERT_NE(flattened.find('\0'), std::string::npos);
	uint64_t generation = Publish(flattened, "h\xc3\xa9llo");
	EXPECT_TRUE(WaitChanges(1));

	std::string targets = XclipOut("TARGETS");
	for (const char* target : {"TARGETS", "TIMESTAMP", "MULTIPLE", "SAVE_TARGETS",
			kAttributeField, "UTF8_STRING", "TEXT", "STRING", "text/plain;charset=utf-8"})
		EXPECT_NE(targets.find(std::string(target) + "\n"), std::string::npos) << target;
	EXPECT_EQ(XclipOut(kAttributeField), flattened);
	EXPECT_EQ(XclipOut("UTF8_STRING"), "h\xc3\xa9llo");
	EXPECT_EQ(XclipOut("STRING"), "h\xe9llo");
	EXPECT_EQ(XclipOut("image/png"), "(failed)");

	// Our own claim, echoed by XFixes, is not a second change, and our
	// content is read back locally.
	fLoop.Sync();
	EXPECT_EQ(Changes(), 1);
	EXPECT_NE(fService->LocalOffer(generation), nullptr);
	ClipboardContent content;
	ASSERT_EQ(Fetch(&content), B_OK);
	EXPECT_EQ(AsString(content.attributeData), flattened);
}


TEST_F(X11ClipboardTest, MultipleConvertsEachPairAndRefusesWhatIsNotOffered)
{
	std::string flattened = Flattened(AttributeData({"m"}));
	Publish(flattened, "text");
	TestRequestor requestor;
	ASSERT_EQ(requestor.Open(fX.Display()), B_OK);
	std::vector<TestRequestor::Result> results = requestor.ConvertMultiple(
		{kAttributeField, "image/png", "UTF8_STRING", "TIMESTAMP", "MULTIPLE"});
	ASSERT_EQ(results.size(), 5u);
	for (const auto& result : results)
		EXPECT_TRUE(result.answered);
	EXPECT_EQ(results[0].type, kAttributeField);
	EXPECT_EQ(AsString(results[0].bytes), flattened);
	EXPECT_TRUE(results[1].refused);
	EXPECT_EQ(AsString(results[2].bytes), "text");
	EXPECT_EQ(results[3].type, "INTEGER");
	EXPECT_EQ(results[3].items.size(), 1u);
	EXPECT_TRUE(results[4].refused);
}


TEST_F(X11ClipboardTest, LargeOffersGoOutInChunksToSeveralRequestorsAtOnce)
{
	std::string flattened = LargeData(3 << 20);
	Publish(flattened);

	// One requestor takes the announcement and stalls; another reads it
	// all meanwhile; the stalled one then quits, and its transfer goes.
	TestRequestor stalled;
	ASSERT_EQ(stalled.Open(fX.Display()), B_OK);
	ASSERT_TRUE(stalled.StartIncrAndStall(kAttributeField));
	EXPECT_EQ(XclipOut(kAttributeField), flattened);
	TestRequestor reader;
	ASSERT_EQ(reader.Open(fX.Display()), B_OK);
	TestRequestor::Result result = reader.Convert(kAttributeField);
	EXPECT_EQ(result.bytes.size(), flattened.size());

	stalled.Vanish();
	bigtime_t next = 0;
	kestrine_test::WaitUntil([&] {
		fLoop.Call([&] { next = fLoop.Clipboard()->NextDeadline(); });
		return next == B_INFINITE_TIMEOUT;
	}, std::chrono::seconds(1));
	EXPECT_EQ(next, B_INFINITE_TIMEOUT) << "the vanished requestor's transfer is still there";
}


TEST_F(X11ClipboardTest, WhatXclipOffersIsFetched)
{
	struct Case {
		const char* what;
		const char* target;
		std::string bytes;
		bool attributeData;
		std::string text;
	};
	const Case cases[] = {
		{"a flattened message", kAttributeField, Flattened(AttributeData({"x", "y"})), true, ""},
		{"a message over 1 MB (INCR)", kAttributeField, LargeData(1536 * 1024), true, ""},
		// Bytes are handed on as they came; the kit finds they do not parse.
		{"garbage", kAttributeField, std::string("\x01\x02garbage\0!", 11), true, ""},
		{"text", "UTF8_STRING", "plain \xc3\xa9", false, "plain \xc3\xa9"},
		{"Latin-1 text", "STRING", "\xe9t\xe9", false, "\xc3\xa9t\xc3\xa9"},
		{"something else", "image/png", "\x89PNG", false, ""},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		Subprocess xclip;
		XclipIn(xclip, c.target, c.bytes);
		ClipboardContent content;
		ASSERT_EQ(Fetch(&content), B_OK);
		EXPECT_EQ(content.hasAttributeData, c.attributeData);
		if (c.attributeData) {
			EXPECT_EQ(AsString(content.attributeData), c.bytes);
		}
		EXPECT_EQ(content.hasText, !c.text.empty());
		EXPECT_EQ(content.text, c.text);
		StopXclip(xclip);
	}
}


TEST_F(X11ClipboardTest, OwnersThatLieHangOrVanishCostABoundedTime)
{
	// An owner that answers TARGETS and every other target with its text:
	// no attribute data, only text.
	{
		EchoOwner echo;
		int before = Changes();
		ASSERT_EQ(echo.Start(fX.Display(), "UTF8_STRING", "echo"), B_OK);
		ASSERT_TRUE(WaitChanges(before + 1));
		ClipboardContent content;
		ASSERT_EQ(Fetch(&content), B_OK);
		EXPECT_FALSE(content.hasAttributeData);
		EXPECT_EQ(content.text, "echo");
	}

	struct Case {
		const char* what;
		std::function<status_t()> start;
		status_t status;
	};
	ShortDeadlines deadlines;
	HungOwner hung;
	EchoOwner vanishing;
	const Case cases[] = {
		{"an owner that never answers", [&] { return hung.Start(fX.Display()); }, B_TIMED_OUT},
		{"an owner that quits mid-transfer",
			[&] { return vanishing.Start(fX.Display(), "", "", true); }, B_TIMED_OUT},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		int before = Changes();
		ASSERT_EQ(c.start(), B_OK);
		ASSERT_TRUE(WaitChanges(before + 1));

		// Meanwhile the transport's thread goes on serving other work.
		bigtime_t longestTask = 0;
		std::thread other([&] {
			// Once the transport waits on the owner.
			kestrine_test::WaitUntil([&] {
				bool waiting = false;
				fLoop.Call([&] {
					waiting = fLoop.Clipboard()->NextDeadline() != B_INFINITE_TIMEOUT;
				});
				return waiting;
			});
			bigtime_t start = system_time();
			fLoop.Call([] {});
			longestTask = system_time() - start;
		});
		bigtime_t start = system_time();
		ClipboardContent content;
		EXPECT_EQ(Fetch(&content), c.status);
		bigtime_t took = system_time() - start;
		other.join();
		EXPECT_GE(took, ShortDeadlines::Step() - 50000);
		EXPECT_LT(took, ShortDeadlines::Step() + 1500000);
		EXPECT_LT(longestTask, 200000);
		EXPECT_FALSE(content.hasAttributeData);
	}
}


TEST_F(X11ClipboardTest, EveryChangeOfOwnerIsSeen)
{
	uint64_t ours = Publish(Flattened(AttributeData({"mine"})));
	ASSERT_TRUE(WaitChanges(1));
	{
		Subprocess xclip;
		XclipIn(xclip, "UTF8_STRING", "theirs");
		EXPECT_EQ(fService->LocalOffer(ours), nullptr);
		StopXclip(xclip);
	}
	ClipboardContent content;
	EXPECT_EQ(Fetch(&content), B_ENTRY_NOT_FOUND);

	// Ours again, and another program's request is answered even though
	// xclip is what took it last.
	Publish(Flattened(AttributeData({"again"})));
	EXPECT_EQ(XclipOut(kAttributeField), Flattened(AttributeData({"again"})));
}


TEST_F(X11ClipboardTest, WhatWeOwnAtExitGoesToTheClipboardManager)
{
	// No manager: nothing to wait for.
	Publish(Flattened(AttributeData({"early"})));
	bigtime_t start = system_time();
	EXPECT_EQ(fService->HandOver(), B_OK);
	EXPECT_LT(system_time() - start, 500000);

	TinyClipboardManager manager;
	ASSERT_EQ(manager.Start(fX.Display()), B_OK);
	std::string flattened = Flattened(AttributeData({"kept", "after", "exit"}));
	Publish(flattened, "text too");
	start = system_time();
	EXPECT_EQ(fService->HandOver(), B_OK);
	EXPECT_LT(system_time() - start, kserver::ClipboardDeadlines::Get().handOver);
	ASSERT_TRUE(manager.WaitSaved());
	EXPECT_TRUE(manager.UsedMultiple());
	std::vector<std::string> saved = manager.SavedTargets();
	EXPECT_NE(std::find(saved.begin(), saved.end(), kAttributeField), saved.end());

	// We are gone; the manager serves what we had.
	fService.reset();
	fLoop.Stop();
	EXPECT_EQ(XclipOut(kAttributeField), flattened);
	EXPECT_EQ(XclipOut("UTF8_STRING"), "text too");
}


TEST_F(X11ClipboardTest, TheProbeTellsAttributeDataByTargetsAndOurOwnByItsItems)
{
	ShortDeadlines deadlines;
	EXPECT_EQ(Probe(), std::make_pair(status_t{B_ENTRY_NOT_FOUND}, false));

	// Ours: what the items are is known here, the transport is not asked.
	fService->Publish(std::make_shared<const ClipboardOffer>(ClipboardBytes{1, 2},
		std::nullopt, false));
	EXPECT_EQ(Probe(), std::make_pair(status_t{B_OK}, false));
	Publish(Flattened(AttributeData({"mine"})));
	EXPECT_EQ(Probe(), std::make_pair(status_t{B_OK}, true));

	// Another program's: whether TARGETS lists the private target, whatever
	// its bytes (a paste reads and checks them).
	struct Case {
		const char* target;
		std::string bytes;
		bool offers;
	};
	const Case cases[] = {
		{kAttributeField, Flattened(AttributeData({"theirs"})), true},
		{kAttributeField, "\x01 not a message", true},
		{"UTF8_STRING", "only text", false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.target);
		Subprocess xclip;
		XclipIn(xclip, c.target, c.bytes);
		EXPECT_EQ(Probe(), std::make_pair(status_t{B_OK}, c.offers));
		StopXclip(xclip);
	}

	HungOwner hung;
	int before = Changes();
	ASSERT_EQ(hung.Start(fX.Display()), B_OK);
	ASSERT_TRUE(WaitChanges(before + 1));
	bigtime_t start = system_time();
	EXPECT_EQ(Probe(), std::make_pair(status_t{B_TIMED_OUT}, false));
	EXPECT_LT(system_time() - start, ShortDeadlines::Step() + 1500000);
}


// The same code on PRIMARY: text only, both ways, and the clipboard
// itself is not touched.
class X11PrimaryTest : public X11ClipboardTest {
protected:
	void SetUp() override
	{
		if (std::system("command -v Xvfb >/dev/null && command -v xclip >/dev/null") != 0)
			GTEST_SKIP() << "Xvfb or xclip missing";
		ASSERT_EQ(fX.Start(), B_OK);
		ASSERT_EQ(fLoop.Start(fX.Display(), "PRIMARY"), B_OK);
		fService = std::make_unique<kserver::ClipboardService>(fLoop.Clipboard(),
			fLoop.Executor());
		fService->AddListener([this] {
			std::lock_guard<std::mutex> lock(fLock);
			fChanges++;
			fChanged.notify_all();
		});
	}
};


TEST_F(X11PrimaryTest, SelectedTextGoesBothWaysAsTextOnly)
{
	Publish(Flattened(AttributeData({"x"})), std::string("sel \xc3\xa9"));
	EXPECT_EQ(XclipOut("UTF8_STRING", "primary"), "sel \xc3\xa9");
	const std::string targets = XclipOut("TARGETS", "primary");
	EXPECT_NE(targets.find("UTF8_STRING"), std::string::npos) << targets;
	EXPECT_EQ(targets.find(kAttributeField), std::string::npos) << targets;
	EXPECT_EQ(XclipOut(kAttributeField, "primary"), "(failed)");
	EXPECT_EQ(XclipOut("UTF8_STRING", "clipboard"), "(failed)");

	// Another program's selection is fetched as text.
	Subprocess xclip;
	XclipIn(xclip, "UTF8_STRING", "theirs", "primary");
	ClipboardContent content;
	ASSERT_EQ(Fetch(&content), B_OK);
	EXPECT_TRUE(content.hasText);
	EXPECT_EQ(content.text, "theirs");
	EXPECT_FALSE(content.hasAttributeData);
	StopXclip(xclip);
}
