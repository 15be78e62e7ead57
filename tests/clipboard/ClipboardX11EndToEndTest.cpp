// be_clipboard on the real display server and a virtual X server, with
// xclip and small X clients as the other programs: a commit that xclip
// reads, what xclip offers as the probe sees it, owners that hang, and
// a program that copies, quits and leaves its data with a clipboard
// manager, or without one with the process that keeps the clipboard.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include <gtest/gtest.h>

#include <Clipboard.h>
#include <DisplayServer.h>

#include "BuildPaths.h"
#include "ClipboardTestSupport.h"
#include "Subprocess.h"
#include "Watchdog.h"
#include "X11TestClients.h"
#include "XvfbServer.h"

using namespace clipboard_test;
using kestrine_test::Subprocess;

namespace {

kestrine_test::XvfbServer* sX = nullptr;


std::string
TempPath(const std::string& name)
{
	return "/tmp/kestrine-clipboard-e2e-" + std::to_string(getpid()) + "-" + name;
}


std::string
ReadFile(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}


std::string
ExitToolPath()
{
	return kestrine_test::BuildPath("tests/clipboard/clipboard_exit_tool");
}


// Gone, or a zombie nobody reaps (its parent, the tool, exited).
bool
ProcessEnded(pid_t pid)
{
	std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
	std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
	size_t close = text.rfind(')');
	return text.empty() || close == std::string::npos || text.compare(close, 3, ") Z") == 0;
}


class ClipboardX11EndToEndTest : public testing::Test {
protected:
	static void SetUpTestSuite()
	{
		if (std::system("command -v Xvfb >/dev/null && command -v xclip >/dev/null") != 0)
			return;
		sX = new kestrine_test::XvfbServer;
		if (sX->Start() != B_OK)
			return;
		// The display server connects to DISPLAY when it starts.
		setenv("DISPLAY", sX->Display().c_str(), 1);
		kserver::DisplayServer::SelectBackend(kserver::BackendChoice::X11);
		kserver::DisplayServer::Default();
	}

	static void TearDownTestSuite()
	{
		// Closed before the X server goes, so that it is not lost.
		if (sX != nullptr && sX->IsRunning())
			kserver::DisplayServer::Default().Shutdown();
		delete sX;
		sX = nullptr;
	}

	void SetUp() override
	{
		if (sX == nullptr || !sX->IsRunning())
			GTEST_SKIP() << "Xvfb or xclip missing";
		ASSERT_FALSE(kserver::DisplayServer::Default().IsHeadless());
		fWatcher = new ChangeWatcher;
		ASSERT_EQ(be_clipboard->StartWatching(fWatcher->Messenger()), B_OK);
	}

	void TearDown() override
	{
		if (fWatcher != nullptr) {
			be_clipboard->StopWatching(fWatcher->Messenger());
			fWatcher->Quit();
		}
		for (const std::string& path : fFiles)
			std::remove(path.c_str());
	}

	std::string XclipOut(const std::string& target)
	{
		std::string path = TempPath("out");
		fFiles.push_back(path);
		if (sX->Run("xclip -selection clipboard -t " + target + " -o > " + path, nullptr, 10) != 0)
			return "(failed)";
		return ReadFile(path);
	}

	// xclip owns the clipboard with bytes under target once this returns.
	void XclipIn(Subprocess& xclip, const std::string& target, const std::string& bytes)
	{
		std::string path = TempPath("in-" + std::to_string(fFiles.size()));
		fFiles.push_back(path);
		std::ofstream(path, std::ios::binary).write(bytes.data(),
			static_cast<std::streamsize>(bytes.size()));
		int before = fWatcher->Changes();
		ASSERT_EQ(xclip.Start({"sh", "-c", "exec xclip -quiet -selection clipboard -t " + target
			+ " -i " + path + " 2>/dev/null"}, {"DISPLAY=" + sX->Display()}), B_OK);
		ASSERT_TRUE(fWatcher->WaitFor(before + 1)) << "B_CLIPBOARD_CHANGED did not come";
	}

	void StopXclip(Subprocess& xclip)
	{
		int before = fWatcher->Changes();
		xclip.Kill();
		xclip.Wait();
		ASSERT_TRUE(fWatcher->WaitFor(before + 1));
	}

	kestrine_test::Watchdog fDog{std::chrono::seconds(100)};
	ChangeWatcher* fWatcher = nullptr;
	std::vector<std::string> fFiles;
};

}	// namespace


TEST_F(ClipboardX11EndToEndTest, ACommitIsWhatXclipReads)
{
	BMessage data = AttributeData({"first", "second"});
	int before = fWatcher->Changes();
	ASSERT_TRUE(be_clipboard->Lock());
	be_clipboard->Clear();
	*be_clipboard->Data() = data;
	ASSERT_EQ(be_clipboard->Commit(), B_OK);
	be_clipboard->Unlock();
	ASSERT_TRUE(fWatcher->WaitFor(before + 1));

	std::string targets = XclipOut("TARGETS");
	EXPECT_NE(targets.find(std::string(kAttributeField) + "\n"), std::string::npos) << targets;
	EXPECT_EQ(XclipOut(kAttributeField), Flattened(data));

	// The probe the application makes on every change: our own data, and
	// no second change for the echo of our claim.
	ASSERT_TRUE(be_clipboard->Lock());
	BMessage attribute;
	EXPECT_EQ(be_clipboard->Data()->FindMessage(kAttributeField, 0, &attribute), B_OK);
	EXPECT_STREQ(attribute.GetString("name", ""), "first");
	be_clipboard->Unlock();
	// xclip's requests came after the echo on the same connection and were
	// answered: the echo was handled; what it posted is handled next.
	kserver::DisplayServer::Default().Sync();
	fWatcher->Drain();
	EXPECT_EQ(fWatcher->Changes(), before + 1);
}


TEST_F(ClipboardX11EndToEndTest, WhatXclipOffersIsWhatTheProbeSees)
{
	std::string large;
	{
		BMessage data;
		std::string value(50 * 1024, 'v');
		for (int i = 0; i < 30; i++) {
			BMessage item;
			item.AddString("name", ("big" + std::to_string(i)).c_str());
			item.AddData("data", B_RAW_TYPE, value.data(), static_cast<ssize_t>(value.size()));
			data.AddMessage(kAttributeField, &item);
		}
		large = Flattened(data);
	}
	ASSERT_GT(large.size(), 1u << 20);
	struct Case {
		const char* what;
		const char* target;
		std::string bytes;
		size_t attributes;
		std::string text;
	};
	const Case cases[] = {
		{"text", "UTF8_STRING", "copied elsewhere", 0, "copied elsewhere"},
		{"attribute data", kAttributeField, Flattened(AttributeData({"a", "b", "c"})), 3,
			"(none)"},
		{"attribute data over 1 MB", kAttributeField, large, 30, "(none)"},
		{"garbage under the private target", kAttributeField, "\x11garbage\x00\xff", 0,
			"(none)"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		Subprocess xclip;
		XclipIn(xclip, c.target, c.bytes);
		ASSERT_TRUE(be_clipboard->Lock());
		BMessage* data = be_clipboard->Data();
		EXPECT_EQ(AttributeNames(data).size(), c.attributes);
		EXPECT_EQ(TextField(data), c.text);
		if (c.attributes == 0 && c.text == "(none)") {
			EXPECT_TRUE(data->IsEmpty());
		}
		be_clipboard->Unlock();
		StopXclip(xclip);
	}
}


TEST_F(ClipboardX11EndToEndTest, AHungOwnerCostsTheProbeABoundedTimeOncePerChange)
{
	ShortDeadlines deadlines;
	HungOwner hung;
	int before = fWatcher->Changes();
	ASSERT_EQ(hung.Start(sX->Display()), B_OK);
	ASSERT_TRUE(fWatcher->WaitFor(before + 1));

	bigtime_t start = system_time();
	ASSERT_TRUE(be_clipboard->Lock());
	EXPECT_TRUE(be_clipboard->Data()->IsEmpty());
	be_clipboard->Unlock();
	EXPECT_LT(system_time() - start, ShortDeadlines::Step() + 1500000);

	// The same owner, no change: not asked again.
	start = system_time();
	ASSERT_TRUE(be_clipboard->Lock());
	be_clipboard->Unlock();
	EXPECT_LT(system_time() - start, 500000);
}


TEST_F(ClipboardX11EndToEndTest, DataCopiedBeforeQuittingStaysWithTheClipboardManager)
{
	TinyClipboardManager manager;
	ASSERT_EQ(manager.Start(sX->Display()), B_OK);
	Subprocess tool;
	ASSERT_EQ(tool.Start({ExitToolPath(), "kept", "after", "quit"},
		{"DISPLAY=" + sX->Display()}), B_OK);
	std::string line;
	ASSERT_TRUE(tool.ReadLine(&line));
	EXPECT_EQ(line, "committed");
	EXPECT_EQ(tool.Wait(10000), 0);
	ASSERT_TRUE(manager.WaitSaved());
	EXPECT_TRUE(manager.UsedMultiple());

	// The program is gone; its attributes can still be pasted.
	ASSERT_TRUE(be_clipboard->Lock());
	EXPECT_EQ(AttributeNames(be_clipboard->Data()),
		(std::vector<std::string>{"kept", "after", "quit"}));
	be_clipboard->Unlock();
	manager.Stop();
}


TEST_F(ClipboardX11EndToEndTest, WithoutAManagerAKeeperServesWhatTheProgramOwnedUntilAnotherClaims)
{
	const std::vector<std::string> names = {"kept", "big1", "without", "manager"};
	Subprocess tool;
	std::vector<std::string> command = {ExitToolPath(), "--keep"};
	command.insert(command.end(), names.begin(), names.end());
	ASSERT_EQ(tool.Start(command, {"DISPLAY=" + sX->Display()}), B_OK);
	std::string line;
	ASSERT_TRUE(tool.ReadLine(&line));
	EXPECT_EQ(line, "committed");
	// Its standard output ends with it: the keeper holds none of its
	// descriptors.
	EXPECT_FALSE(tool.ReadLine(&line));
	EXPECT_EQ(tool.Wait(10000), 0);

	pid_t keeper = ClipboardOwnerPid(sX->Display());
	ASSERT_GT(keeper, 0) << "nobody serves the clipboard after the program ended";
	std::error_code error;
	EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(keeper) + "/cwd", error),
		"/");
	for (const auto& entry : std::filesystem::directory_iterator(
			"/proc/" + std::to_string(keeper) + "/fd", error)) {
		std::filesystem::path target = std::filesystem::read_symlink(entry.path(), error);
		EXPECT_TRUE(target == "/dev/null" || target.string().starts_with("socket:"))
			<< "the keeper holds " << target;
	}

	// Every target, the private one through INCR, as another program and
	// as this program's paste read them.
	const std::string flattened = Flattened(ExitToolData(names));
	EXPECT_EQ(XclipOut(kAttributeField), flattened);
	EXPECT_EQ(XclipOut("UTF8_STRING"), "copied, then quit");
	EXPECT_EQ(XclipOut("STRING"), "copied, then quit");
	ASSERT_TRUE(be_clipboard->Lock());
	EXPECT_EQ(AttributeNames(be_clipboard->Data()), names);
	EXPECT_EQ(Flattened(*be_clipboard->Data()), flattened);
	be_clipboard->Unlock();

	// Another program copies: the keeper has nothing left to do.
	Subprocess xclip;
	XclipIn(xclip, "UTF8_STRING", "newer");
	bigtime_t limit = system_time() + 10000000;
	while (!ProcessEnded(keeper) && system_time() < limit)
		kserver::DisplayServer::Default().Sync();
	EXPECT_TRUE(ProcessEnded(keeper)) << "the keeper outlived its contents";
	StopXclip(xclip);
}


TEST_F(ClipboardX11EndToEndTest, AKeeperEndsWithItsDisplay)
{
	kestrine_test::XvfbServer other;
	ASSERT_EQ(other.Start(), B_OK);
	Subprocess tool;
	ASSERT_EQ(tool.Start({ExitToolPath(), "--keep", "kept"}, {"DISPLAY=" + other.Display()}),
		B_OK);
	EXPECT_EQ(tool.Wait(10000), 0);
	pid_t keeper = ClipboardOwnerPid(other.Display());
	ASSERT_GT(keeper, 0);

	other.Stop();
	bigtime_t limit = system_time() + 10000000;
	while (!ProcessEnded(keeper) && system_time() < limit)
		kserver::DisplayServer::Default().Sync();
	EXPECT_TRUE(ProcessEnded(keeper)) << "the keeper outlived its display";
}
