// The real binary under load on a virtual X server: fifty node windows
// opened by second starts forwarding their paths and closed again from
// the keyboard, while another X client takes the clipboard a thousand
// times, by turns with attributes and with text. The program neither
// hangs nor ends, and at the end Paste in every open window writes what
// the clipboard holds.

#include <sys/xattr.h>

#include <atomic>
#include <set>
#include <sstream>
#include <thread>

#include <Message.h>
#include <TypeConstants.h>

#include "Wait.h"
#include "XvfbProgramTest.h"
#include "X11Owners.h"

using namespace kestrine_test;
using namespace std::chrono_literals;
using namespace reliability_test;
using kestrine_test::Subprocess;

namespace {

constexpr int kWindows = 50;
constexpr int kKeptOpen = 10;
constexpr int kChanges = 1000;


std::string
AttributeBytes()
{
	BMessage attribute;
	attribute.AddString("name", "pasted");
	attribute.AddInt32("type", B_INT32_TYPE);
	attribute.AddInt32("size", 4);
	int32 value = 42;
	attribute.AddData("data", B_INT32_TYPE, &value, sizeof(value));
	BMessage data;
	data.AddMessage("application/x-kestrine-attribute", &attribute);
	std::vector<uint8> bytes;
	EXPECT_EQ(data.Flatten(&bytes), B_OK);
	return std::string(bytes.begin(), bytes.end());
}


bool
HasPasted(const std::string& path)
{
	auto attributes = TypedAttributes(path);
	auto found = attributes.find("pasted");
	return found != attributes.end()
		&& found->second == TypedValue{B_INT32_TYPE, std::string("\x2a\0\0\0", 4)};
}


class LoadEndToEndTest : public XvfbProgramTest {
protected:
	// Title to window id of every mapped window of the program.
	std::map<std::string, std::string> AllWindows()
	{
		std::string out;
		fX.Run("for w in $(xdotool search --onlyvisible --classname kestrine); do"
			" echo \"$w $(xdotool getwindowname $w)\"; done", &out, 10);
		std::map<std::string, std::string> windows;
		std::stringstream lines(out);
		for (std::string line; std::getline(lines, line);) {
			size_t space = line.find(' ');
			if (space != std::string::npos)
				windows[line.substr(space + 1)] = line.substr(0, space);
		}
		return windows;
	}
};

}	// namespace


TEST_F(LoadEndToEndTest, FiftyWindowsComeAndGoWhileAnotherProgramChangesTheClipboard)
{
	std::vector<std::string> paths;
	for (int i = 0; i < kWindows; i++)
		paths.push_back(Node("node" + std::to_string(i)));
	// This process has no display server of its own: the owner may ignore
	// X errors (requestors that went away) for the whole process.
	IgnoreXErrors();

	Subprocess program;
	ASSERT_EQ(Start(program, {paths[0]}), B_OK);
	ASSERT_FALSE(WaitForWindow(TitleOf(paths[0])).empty());

	ThrashingOwner owner;
	ASSERT_EQ(owner.Start(fX.Display(), AttributeBytes(), kChanges), B_OK);
	std::atomic<int> failedStarts{0};
	std::jthread launches([&] {
		for (int i = 1; i < kWindows; i++) {
			Subprocess second;
			if (Start(second, {paths[static_cast<size_t>(i)]}) != B_OK || second.Wait(30000) != 0)
				failedStarts++;
		}
	});

	// Close the oldest windows beyond those kept, as a user does.
	std::vector<std::string> order;
	std::set<std::string> closed;
	std::map<std::string, std::string> open;
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(100);
	while (static_cast<int>(order.size()) < kWindows
		|| static_cast<int>(order.size() - closed.size()) > kKeptOpen) {
		ASSERT_LT(std::chrono::steady_clock::now(), deadline) << order.size() << " windows seen";
		ASSERT_EQ(program.Wait(0), -1) << "the program ended";
		open = AllWindows();
		for (const std::string& path : paths) {
			if (open.contains(TitleOf(path))
				&& std::find(order.begin(), order.end(), path) == order.end())
				order.push_back(path);
		}
		for (const std::string& path : order) {
			if (static_cast<int>(order.size() - closed.size()) <= kKeptOpen)
				break;
			if (closed.contains(path) || !open.contains(TitleOf(path)))
				continue;
			EXPECT_EQ(Type(open[TitleOf(path)], "ctrl+w"), 0);
			closed.insert(path);
		}
	}
	launches.join();
	EXPECT_EQ(failedStarts.load(), 0) << "second starts that did not hand over";
	ASSERT_TRUE(owner.WaitChanged(60000));

	// The closed windows went; the clipboard ended with attributes, so
	// Paste writes them in every window still open.
	ASSERT_TRUE(WaitUntil([&] {
		open = AllWindows();
		for (const std::string& path : closed) {
			if (open.contains(TitleOf(path)))
				return false;
		}
		return true;
	})) << "closed windows stayed";
	std::vector<std::string> kept;
	for (const std::string& path : order) {
		if (!closed.contains(path))
			kept.push_back(path);
	}
	ASSERT_EQ(kept.size(), static_cast<size_t>(kKeptOpen));
	for (const std::string& path : kept) {
		ASSERT_TRUE(open.contains(TitleOf(path))) << path;
		EXPECT_EQ(Type(open[TitleOf(path)], "ctrl+v"), 0);
		EXPECT_TRUE(WaitUntil([&] { return HasPasted(path); })) << "Paste did nothing in " << path;
	}
	EXPECT_FALSE(open.contains("Error"));
	for (const std::string& path : closed)
		EXPECT_FALSE(HasPasted(path)) << path;

	ASSERT_EQ(Type(open[TitleOf(kept[0])], "ctrl+q"), 0);
	EXPECT_EQ(program.Wait(15000), 0);
}
