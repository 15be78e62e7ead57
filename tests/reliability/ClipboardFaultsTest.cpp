// Paste against other programs' clipboards on a virtual X server, with
// the file window in this process on the real display server: an owner
// that quits in the middle of an INCR transfer, garbage and a message cut
// short under the private target, tens of megabytes of garbage and of
// attributes, and a message with one bad item. Paste shows "Nothing to
// paste." or pastes what parses, within the fetch's deadline, and leaves
// the clipboard free for everybody else.

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <random>

#include <Clipboard.h>
#include <DisplayServer.h>
#include <TypeConstants.h>

#include <FileWindow.h>

#include <gtest/gtest.h>

#include "FaultSupport.h"
#include "Subprocess.h"
#include "Watchdog.h"
#include "WindowTestSupport.h"
#include "X11Owners.h"
#include "XvfbServer.h"

using namespace window_test;
using namespace reliability_test;
using namespace std::chrono_literals;

namespace {

kestrine_test::XvfbServer* sX = nullptr;

const std::map<std::string, int32> kOk = {{"Error", 0}};


std::string
Flatten(const BMessage& message)
{
	std::vector<uint8> bytes;
	EXPECT_EQ(message.Flatten(&bytes), B_OK);
	return std::string(bytes.begin(), bytes.end());
}


struct Record {
	std::string name;
	uint32 type;
	std::string data;
};


BMessage
DataMessage(const std::vector<BMessage>& items)
{
	BMessage data;
	for (const BMessage& item : items)
		data.AddMessage(AttributeClipboardType, &item);
	return data;
}


std::string
RandomBytes(size_t size, unsigned seed)
{
	std::mt19937 random(seed);
	std::string bytes(size, '\0');
	for (char& byte : bytes)
		byte = static_cast<char>(random());
	return bytes;
}


// count attributes of size bytes each, distinct in every byte run.
std::vector<Record>
BigRecords(int count, size_t size)
{
	std::vector<Record> records;
	for (int i = 0; i < count; i++) {
		char name[16];
		snprintf(name, sizeof(name), "big%03d", i);
		records.push_back({name, B_RAW_TYPE, RandomBytes(size, static_cast<unsigned>(i))});
	}
	return records;
}


std::vector<BMessage>
Items(const std::vector<Record>& records)
{
	std::vector<BMessage> items;
	for (const Record& record : records)
		items.push_back(ItemMessage(record.name, record.type, record.data));
	return items;
}


class ClipboardFaultsTest : public testing::Test {
protected:
	static void SetUpTestSuite()
	{
		if (!kestrine_test::HaveXTools() || std::system("command -v xclip > /dev/null") != 0)
			return;
		sX = new kestrine_test::XvfbServer;
		if (sX->Start() != B_OK)
			return;
		// The display server connects to DISPLAY when it starts.
		setenv("DISPLAY", sX->Display().c_str(), 1);
		kserver::DisplayServer::SelectBackend(kserver::BackendChoice::X11);
		kserver::DisplayServer::Default();
		StartApp();
	}

	static void TearDownTestSuite()
	{
		if (sX != nullptr && sX->IsRunning()) {
			StopApp();
			// Closed before the X server goes, so that it is not lost.
			kserver::DisplayServer::Default().Shutdown();
		}
		delete sX;
		sX = nullptr;
	}

	void SetUp() override
	{
		if (sX == nullptr || !sX->IsRunning())
			GTEST_SKIP() << "Xvfb, xdotool, ImageMagick or xclip missing";
		ASSERT_FALSE(kserver::DisplayServer::Default().IsHeadless());
		ASSERT_TRUE(fDir.IsValid());
	}

	void TearDown() override
	{
		fXclip.Kill();
		fXclip.Wait();
		std::remove(fPayload.c_str());
	}

	// xclip owns the clipboard with bytes under the private target.
	void OfferWithXclip(const std::string& bytes)
	{
		std::ofstream(fPayload, std::ios::binary).write(bytes.data(),
			static_cast<std::streamsize>(bytes.size()));
		ASSERT_EQ(fXclip.Start({"sh", "-c", "exec xclip -quiet -selection clipboard -t "
			+ std::string(AttributeClipboardType) + " -i " + fPayload + " 2>/dev/null"},
			{"DISPLAY=" + sX->Display()}), B_OK);
		ASSERT_TRUE(WaitUntil([&] {
			std::string targets;
			sX->Run("xclip -selection clipboard -t TARGETS -o 2>/dev/null", &targets, 5);
			return targets.find(AttributeClipboardType) != std::string::npos;
		}, 10s)) << "xclip never offered the private target";
	}

	// Pastes into a fresh node's window; the alerts' texts, and the node
	// afterwards. The clipboard must be free again at the end.
	std::vector<std::string> Paste(const std::string& leaf, std::map<std::string, Typed>* node)
	{
		std::string path = fDir.MakeFile(leaf);
		OpenWindow window(path);
		EnablePaste(window);
		auto start = std::chrono::steady_clock::now();
		window.Post(MsgEditPaste);
		std::vector<std::string> texts = TextsOf(AnswerUntilIdle(window, kOk), "Error");
		// A whole fetch has a 10 s deadline; the rest is local work.
		EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
		auto locked = std::async(std::launch::async, [] {
			bool locked = be_clipboard->Lock();
			if (locked)
				be_clipboard->Unlock();
			return locked;
		});
		EXPECT_EQ(locked.wait_for(5s), std::future_status::ready) << "the clipboard stays locked";
		EXPECT_TRUE(locked.get());
		*node = TypedAttrs(path);
		return texts;
	}

	kestrine_test::Watchdog fWatchdog{std::chrono::seconds(150)};
	ShmDir fDir;
	kestrine_test::Subprocess fXclip;
	std::string fPayload = "/tmp/kestrine-clipboard-faults-" + std::to_string(getpid());
};

}	// namespace


TEST_F(ClipboardFaultsTest, AnOwnerThatQuitsMidTransferLeavesNothingToPaste)
{
	// A whole, valid message of a megabyte: only its first chunks come.
	std::vector<Record> records = BigRecords(16, 65000);
	HalfwayOwner owner;
	ASSERT_EQ(owner.Start(sX->Display(), Flatten(DataMessage(Items(records))), 3), B_OK);
	std::map<std::string, Typed> node;
	EXPECT_EQ(Paste("node", &node), std::vector<std::string>{"Nothing to paste."});
	EXPECT_TRUE(owner.Vanished()) << "the transfer was never started";
	EXPECT_TRUE(node.empty());
}


TEST_F(ClipboardFaultsTest, WhatDoesNotParseUnderThePrivateTargetIsNothingToPaste)
{
	std::string whole = Flatten(DataMessage(Items({{"a", B_INT32_TYPE, std::string(4, '\1')},
		{"b", B_STRING_TYPE, std::string("bee\0", 4)}})));
	const struct {
		const char* what;
		std::string bytes;
	} cases[] = {
		{"random bytes", RandomBytes(4096, 1)},
		{"a message cut short", whole.substr(0, whole.size() - 7)},
		{"tens of megabytes of random bytes", RandomBytes(24 << 20, 2)},
	};
	for (const auto& test : cases) {
		SCOPED_TRACE(test.what);
		OfferWithXclip(test.bytes);
		std::map<std::string, Typed> node;
		EXPECT_EQ(Paste(test.what, &node), std::vector<std::string>{"Nothing to paste."});
		EXPECT_TRUE(node.empty());
		fXclip.Kill();
		fXclip.Wait();
	}
}


TEST_F(ClipboardFaultsTest, WhatParsesIsPastedHugeOrWithABadItem)
{
	// About 20 MB of attributes, each as large as Linux allows a value.
	std::vector<Record> records = BigRecords(320, 65000);
	OfferWithXclip(Flatten(DataMessage(Items(records))));
	std::map<std::string, Typed> node;
	EXPECT_TRUE(Paste("huge", &node).empty());
	ASSERT_EQ(node.size(), records.size());
	for (const Record& record : records)
		EXPECT_EQ(node[record.name], (Typed{record.type, record.data})) << record.name;
	fXclip.Kill();
	fXclip.Wait();

	std::vector<BMessage> items = Items({{"first", B_INT32_TYPE, std::string(4, '\1')},
		{"typeless", B_INT32_TYPE, std::string(4, '\2')},
		{"last", B_STRING_TYPE, std::string("end\0", 4)}});
	items[1].RemoveName("type");
	OfferWithXclip(Flatten(DataMessage(items)));
	EXPECT_EQ(Paste("mixed", &node),
		std::vector<std::string>{"Error copying attribute from clipboard: type not found"});
	EXPECT_EQ(node, (std::map<std::string, Typed>{{"first", {B_INT32_TYPE, std::string(4, '\1')}},
		{"last", {B_STRING_TYPE, std::string("end\0", 4)}}}));
}
