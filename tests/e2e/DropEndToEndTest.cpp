// Files dragged from another program onto a real window on a virtual X
// server: a small XDND source (DropSource) drags a uri-list onto the
// window of e2e_drop_window (DropWindow.cpp), which prints the
// B_SIMPLE_DATA it gets.

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Subprocess.h"
#include "Watchdog.h"
#include "XvfbServer.h"
#include "DropSource.h"

using namespace kestrine_test;
using e2e_drop::DragResult;
using e2e_drop::DragSource;
using e2e_drop::Transfer;

namespace {

using Strings = std::vector<std::string>;

// The order matters: text/uri-list stands fourth, past the three type slots of XdndEnter, so the
// window can learn of it only through XdndTypeList.
const Strings kUriTypes = {"text/x-moz-url", "text/plain", "UTF8_STRING", "text/uri-list"};


bool
MakeFile(const std::string& path)
{
	FILE* file = std::fopen(path.c_str(), "w");
	if (file == nullptr)
		return false;
	std::fclose(file);
	return true;
}


// Strips only the end. Text of nothing but newlines and spaces comes back empty, which strtoul
// turns into the 0 that SetUp rejects.
std::string
Trim(std::string text)
{
	while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
		text.pop_back();
	return text;
}


// Keeps empty fields: "a", two separators and "b" give three parts, and an empty line gives one
// empty part. The result therefore has at least one element.
Strings
Split(const std::string& line, char separator)
{
	Strings parts;
	size_t start = 0;
	for (;;) {
		size_t end = line.find(separator, start);
		// For the last field end is npos, so the count is huge and substr cuts it down to what is
		// left of the line.
		parts.push_back(line.substr(start, end - start));
		if (end == std::string::npos)
			return parts;
		start = end + 1;
	}
}


// A file URI with everything but unreserved bytes and '/' escaped.
std::string
FileUri(const std::string& path, const std::string& host = std::string())
{
	std::string uri = "file://" + host;
	// The bytes are taken as unsigned: isalnum must not be given a negative value, and %02X would
	// print a sign-extended one with more than two digits. The two bytes of the accented letter
	// become %C3%A9, a space %20 and '#' %23.
	for (unsigned char c : path) {
		if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~')
			uri += static_cast<char>(c);
		else {
			// Room for '%', two hex digits and the terminating null.
			char escaped[4];
			std::snprintf(escaped, sizeof(escaped), "%%%02X", c);
			uri += escaped;
		}
	}
	return uri;
}


class DropEndToEndTest : public testing::Test {
protected:
	void SetUp() override
	{
		if (!HaveXTools())
			GTEST_SKIP() << "Xvfb or xdotool missing";
		// mkdtemp writes the final name into this array, so it can't be a string literal.
		// fDirectory is set only after that worked, which is what TearDown goes by.
		char pattern[] = "/tmp/kestrine-drop-XXXXXX";
		ASSERT_NE(mkdtemp(pattern), nullptr);
		fDirectory = pattern;
		for (const char* name : {"with space.txt", "plain", "h\xc3\xa9llo #1"})
			ASSERT_TRUE(MakeFile(fDirectory + "/" + name));

		ASSERT_EQ(fX.Start(), B_OK);
		ASSERT_EQ(fWindow.Start({E2E_DROP_WINDOW},
			{"DISPLAY=" + fX.Display(), "KESTRINE_DISPLAY_BACKEND=x11"}), B_OK);
		// DropWindow prints this line after its Sync, so the search below starts once the window's
		// first frame is with the display.
		std::string line;
		ASSERT_TRUE(fWindow.ReadLine(&line));
		ASSERT_EQ(line, "ready");
		std::string id;
		ASSERT_EQ(fX.Run("xdotool search --sync --classname kestrine | head -n 1", &id, 10), 0);
		fTarget = std::strtoul(Trim(id).c_str(), nullptr, 10);
		ASSERT_NE(fTarget, 0u);
		fSource = std::make_unique<DragSource>(fX.Display());
		ASSERT_TRUE(fSource->IsOpen());
	}

	// Runs after a skipped or failed SetUp as well, so fSource may be null and fDirectory empty.
	// The source goes first, to close its connection while the X server object still exists.
	void TearDown() override
	{
		fSource.reset();
		fWindow.Kill();
		if (!fDirectory.empty())
			std::system(("rm -rf '" + fDirectory + "'").c_str());
	}

	std::string Path(const std::string& leaf) const { return fDirectory + "/" + leaf; }

	// The next drop the window reports: its fields, then the paths.
	Strings NextDrop()
	{
		// An empty result means that no line could be read in time. Otherwise element 0 is the
		// whole "drop DROPPED X Y" part, since only tabs separate, and the paths start at element
		// 1.
		std::string line;
		if (!fWindow.ReadLine(&line, 5000))
			return {};
		return Split(line, '\t');
	}

	// Members are destroyed in reverse order, so the watchdog, declared first, covers the others
	// from construction to destruction, and the server outlives both of its clients.
	Watchdog fWatchdog{std::chrono::seconds(90)};
	XvfbServer fX;
	Subprocess fWindow;
	unsigned long fTarget = 0;
	std::unique_ptr<DragSource> fSource;
	std::string fDirectory;
};

}	// namespace


TEST_F(DropEndToEndTest, ADroppedUriListReachesTheWindowAsRefs)
{
	EXPECT_EQ(fSource->AwareVersion(fTarget), 5);
	// Zeroed and passed one byte short, so the name stays terminated even if gethostname cuts it
	// off.
	char host[256] = {};
	ASSERT_EQ(gethostname(host, sizeof(host) - 1), 0);
	// Three entries should survive, one for each way to name this machine: no host, its own name
	// and "localhost". The comment line, the http address and the file in a missing directory
	// should be dropped without spoiling the rest.
	std::string list = "# dragged by the test\r\n"
		+ FileUri(Path("with space.txt")) + "\r\n"
		+ FileUri(Path("plain"), host) + "\r\n"
		+ "http://example.org/plain\r\n"
		+ FileUri(Path("h\xc3\xa9llo #1"), "localhost") + "\r\n"
		+ "file:///no-such-directory-for-kestrine/x\r\n";

	// More than three types: the window finds text/uri-list in the list.
	DragResult result = fSource->Drag(fTarget, 40, 30, kUriTypes, list);
	EXPECT_TRUE(result.statusSeen);
	EXPECT_TRUE(result.statusAccepted);
	EXPECT_EQ(result.statusAction, "XdndActionCopy");
	EXPECT_TRUE(result.dataRequested);
	EXPECT_TRUE(result.finishedAccepted);
	EXPECT_EQ(result.finishedAction, "XdndActionCopy");

	// The drag is given in window coordinates but DropWindow reports screen coordinates, so the
	// point is translated the same way Drag does it.
	int rootX = 0;
	int rootY = 0;
	ASSERT_TRUE(fSource->ToRoot(fTarget, 40, 30, &rootX, &rootY));
	Strings drop = NextDrop();
	ASSERT_FALSE(drop.empty());
	EXPECT_EQ(drop[0], "drop 1 " + std::to_string(rootX) + " " + std::to_string(rootY));
	EXPECT_EQ(Strings(drop.begin() + 1, drop.end()),
		(Strings{Path("with space.txt"), Path("plain"), Path("h\xc3\xa9llo #1")}));
}


TEST_F(DropEndToEndTest, RefusedDragsDeliverNothing)
{
	struct Case {
		const char* what;
		Strings types;
		std::string list;
		bool statusAccepted;
		bool dataRequested;
	};
	// The answer to the position depends on the offered types alone. What the list holds is known
	// only once the data was fetched after the drop, so the last two cases are accepted and
	// requested and still must print no line.
	const Case cases[] = {
		{"no uri-list offered", {"text/plain", "UTF8_STRING"}, "file:///tmp", false, false},
		{"no local file in the list", {"text/uri-list"},
			"# only\r\nhttp://example.org/a\r\nfile://elsewhere.invalid/tmp\r\n", true, true},
		{"files whose directory is gone", {"text/uri-list"},
			"file:///no-such-directory-for-kestrine/x\r\n", true, true},
	};
	for (const Case& c : cases) {
		DragResult result = fSource->Drag(fTarget, 20, 20, c.types, c.list);
		EXPECT_TRUE(result.statusSeen) << c.what;
		EXPECT_EQ(result.statusAccepted, c.statusAccepted) << c.what;
		EXPECT_EQ(result.statusAction, c.statusAccepted ? "XdndActionCopy" : "") << c.what;
		EXPECT_EQ(result.dataRequested, c.dataRequested) << c.what;
		// Answered, and at once when refused.
		EXPECT_TRUE(result.finishedSeen) << c.what;
	}
	// The first line the window prints is the drop that follows.
	DragResult good = fSource->Drag(fTarget, 20, 20, {"text/uri-list"},
		FileUri(Path("plain")) + "\r\n");
	EXPECT_TRUE(good.finishedAccepted);
	Strings drop = NextDrop();
	// The drop field and one path. A line left over from a case above would be read here in its
	// place; without refs it would have just one element.
	ASSERT_EQ(drop.size(), 2u);
	EXPECT_EQ(drop[1], Path("plain"));
}


TEST_F(DropEndToEndTest, ALargeListComesInPieces)
{
	// Past what one property holds comfortably: the source sends INCR.
	std::string list;
	const int count = 1500;
	// The padding alone passes 204800 bytes, more than three pieces of 65536, so the URIs behind
	// it arrive only if the window joins the pieces. Being comments, these lines add no paths.
	while (list.size() < 200 * 1024)
		list += "# a long comment line to make the list large enough for pieces\r\n";
	for (int i = 0; i < count; i++)
		list += FileUri(Path(i % 2 == 0 ? "plain" : "with space.txt")) + "\r\n";

	DragResult result = fSource->Drag(fTarget, 50, 50, {"text/uri-list"}, list,
		Transfer::Incremental);
	EXPECT_TRUE(result.dataRequested);
	EXPECT_TRUE(result.finishedAccepted);
	Strings drop = NextDrop();
	// Entry i of the loop lands in drop[i + 1]: drop[1] is entry 0, and drop[1500] is entry 1499,
	// an odd one and so "with space.txt".
	ASSERT_EQ(drop.size(), size_t(count) + 1);
	EXPECT_EQ(drop[1], Path("plain"));
	EXPECT_EQ(drop[2], Path("with space.txt"));
	EXPECT_EQ(drop[count], Path("with space.txt"));
}


TEST_F(DropEndToEndTest, ASourceThatStallsHearsTheDropFailedAndTheNextDropWorks)
{
	// Nothing more arrives to wake the window after the announcement: it
	// gives the drop up at its own deadline (well within the source's wait).
	DragResult stalled = fSource->Drag(fTarget, 20, 20, {"text/uri-list"},
		FileUri(Path("plain")) + "\r\n", Transfer::Stalled);
	// Shows that the window had asked for the data, so the failure below comes from the stall and
	// not from an early refusal.
	EXPECT_TRUE(stalled.dataRequested);
	EXPECT_TRUE(stalled.finishedSeen) << "the source was left waiting";
	EXPECT_FALSE(stalled.finishedAccepted);

	// The first line the window prints is the drop that follows.
	DragResult good = fSource->Drag(fTarget, 20, 20, {"text/uri-list"},
		FileUri(Path("with space.txt")) + "\r\n");
	EXPECT_TRUE(good.finishedAccepted);
	Strings drop = NextDrop();
	ASSERT_EQ(drop.size(), 2u);
	EXPECT_EQ(drop[1], Path("with space.txt"));
}
