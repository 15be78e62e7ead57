// The real binary keeps no file system busy that none of its windows or
// its open panel shows: with a loop-mounted file system (in a mount
// namespace of the program's own), closing the last window on it, or the
// panel leaving it or hiding, lets umount succeed while the program goes
// on with its other window. Needs root, a loop device and util-linux's
// unshare and nsenter; skipped with the reason otherwise.

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "BuildPaths.h"
#include "OpenDescriptors.h"
#include "Wait.h"
#include "XvfbProgramTest.h"

using namespace kestrine_test;
using namespace std::chrono_literals;

namespace {

std::string
Quote(const std::string& text)
{
	return "'" + text + "'";	// the paths here hold no quotes
}


class UnmountEndToEndTest : public XvfbProgramTest {
protected:
	void SetUp() override
	{
		if (geteuid() != 0)
			GTEST_SKIP() << "loop mounting needs root";
		if (access("/dev/loop-control", R_OK | W_OK) != 0)
			GTEST_SKIP() << "no loop device control here";
		if (std::system("command -v mkfs.ext4 unshare nsenter > /dev/null") != 0)
			GTEST_SKIP() << "mkfs.ext4, unshare or nsenter missing";
		XvfbProgramTest::SetUp();
		if (IsSkipped() || HasFatalFailure())
			return;
		fImage = (fRoot / "disk.img").string();
		fMount = (fRoot / "mnt").string();
		ASSERT_EQ(std::system(("truncate -s 16M " + Quote(fImage) + " && mkfs.ext4 -q -F "
			+ Quote(fImage) + " && mkdir " + Quote(fMount)).c_str()), 0);
		// Whether a mount namespace and a loop mount may be had here at all
		// (a container may refuse either); the mount goes with the namespace.
		if (std::system(("unshare --mount --propagation private sh -c 'mount -o loop "
				+ fImage + " " + fMount + "' > /dev/null 2>&1").c_str()) != 0)
			GTEST_SKIP() << "no mount namespace or loop mount here";
	}

	// A command in the program's mount namespace; true when it succeeded.
	bool InProgram(const std::string& command)
	{
		const std::string line = "nsenter -t " + std::to_string(fProgram.Pid()) + " -m "
			+ command + " > /dev/null 2>&1";
		return std::system(line.c_str()) == 0;
	}

	int HeldOnMount()
	{
		return kestrine_test::CountDescriptorsUnder(fMount, std::to_string(fProgram.Pid()));
	}

	// Ctrl+L, the path, Enter, in the open panel.
	void PanelGoTo(const std::string& panel, const std::string& path)
	{
		ASSERT_EQ(Type(panel, "ctrl+l"), 0);
		ASSERT_EQ(fX.Run("xdotool windowfocus --sync " + panel + " && xdotool type --delay 20 "
			+ Quote(path)), 0);
		ASSERT_EQ(Type(panel, "Return"), 0);
	}

	std::string fImage;
	std::string fMount;
	kestrine_test::Subprocess fProgram;
};

}	// namespace


TEST_F(UnmountEndToEndTest, AFileSystemNoWindowOrPanelShowsUnmounts)
{
	const std::string other = Node("elsewhere");
	const std::string onMount = fMount + "/node";
	const std::string script = "mount -o loop " + Quote(fImage) + " " + Quote(fMount)
		+ " && mkdir " + Quote(fMount + "/sub") + " && : > " + Quote(fMount + "/sub/x")
		+ " && : > " + Quote(onMount)
		+ " && exec " + Quote(KestrinePath()) + " " + Quote(onMount) + " " + Quote(other);
	ASSERT_EQ(fProgram.Start({"unshare", "--mount", "--propagation", "private", "sh", "-c",
		script}, Environment()), B_OK);
	const std::string mountWindow = WaitForWindow(TitleOf(onMount));
	const std::string otherWindow = WaitForWindow(TitleOf(other));
	ASSERT_FALSE(mountWindow.empty());
	ASSERT_FALSE(otherWindow.empty());

	// The window on it keeps it busy; once closed, nothing does.
	EXPECT_FALSE(InProgram("umount " + Quote(fMount))) << "the open window holds nothing";
	ASSERT_EQ(Type(mountWindow, "ctrl+w"), 0);
	EXPECT_TRUE(WaitUntil([&] { return Windows(TitleOf(onMount)).empty(); }));
	EXPECT_TRUE(WaitUntil([&] { return InProgram("umount " + Quote(fMount)); }))
		<< "still busy after its last window closed";
	EXPECT_FALSE(WaitForWindow(TitleOf(other)).empty()) << "the program went on";

	// The open panel, in and out again, then in and hidden.
	ASSERT_TRUE(InProgram("mount -o loop " + Quote(fImage) + " " + Quote(fMount)));
	ASSERT_EQ(Type(otherWindow, "ctrl+o"), 0);
	const std::string panel = WaitForWindow("Open node");
	ASSERT_FALSE(panel.empty());
	PanelGoTo(panel, fMount + "/sub");
	ASSERT_TRUE(WaitUntil([&] { return HeldOnMount() > 0; })) << "the panel never got there";
	PanelGoTo(panel, (fRoot / "nodes").string());
	EXPECT_TRUE(WaitUntil([&] { return InProgram("umount " + Quote(fMount)); }))
		<< "still busy after the panel left it";

	ASSERT_TRUE(InProgram("mount -o loop " + Quote(fImage) + " " + Quote(fMount)));
	PanelGoTo(panel, fMount + "/sub");
	ASSERT_TRUE(WaitUntil([&] { return HeldOnMount() > 0; }));
	ASSERT_EQ(Type(panel, "Escape"), 0);
	EXPECT_TRUE(WaitUntil([&] { return Windows("Open node").empty(); }));
	EXPECT_TRUE(WaitUntil([&] { return InProgram("umount " + Quote(fMount)); }))
		<< "still busy after the panel was hidden";
	EXPECT_FALSE(WaitForWindow(TitleOf(other)).empty());
}
