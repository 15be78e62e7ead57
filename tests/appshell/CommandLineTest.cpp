// The binary's command line, answered before any application is built
// (so without a display), and what the install puts under a prefix.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AppShellTestSupport.h"
#include "BuildPaths.h"
#include "Subprocess.h"

using namespace appshell_test;

namespace {

std::string
BuildDir()
{
	return kestrine_test::BuildPath(".");
}


struct Output {
	std::vector<std::string> lines;
	int status = -1;
};


// Runs command through the shell, standard error joined to the output,
// without a display (the headless one, unless backend says otherwise).
Output
RunShell(const std::string& command, const std::string& backend = "headless")
{
	kestrine_test::Subprocess process;
	Output output;
	if (process.Start({"/bin/sh", "-c", command + " 2>&1"},
			{"DISPLAY=", "KESTRINE_DISPLAY_BACKEND=" + backend}) != B_OK)
		return output;
	for (std::string line; process.ReadLine(&line, 20000);)
		output.lines.push_back(line);
	output.status = process.Wait(20000);
	return output;
}


std::string
ReadAll(const std::filesystem::path& path)
{
	std::ifstream in(path);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

}	// namespace


TEST(CommandLineTest, OptionsAreAnsweredAndMisuseIsReported)
{
	std::string kestrine = BuildDir() + "/src/app/kestrine";
	struct Case {
		std::string arguments;
		int status;
		std::string firstLine;	// prefix
	} cases[] = {
		{"--version", 0, "Kestrine 1.7.5 alpha"},
		{"-V", 0, "Kestrine 1.7.5 alpha"},
		{"--help", 0, "Usage: "},
		{"-h", 0, "Usage: "},
		// Options come before the paths; a path does not end them.
		{"some-file --version", 0, "Kestrine 1.7.5 alpha"},
		{"--frobnicate", 2, kestrine + ": unknown option '--frobnicate'"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.arguments);
		Output output = RunShell(kestrine + " " + c.arguments);
		EXPECT_EQ(output.status, c.status);
		ASSERT_FALSE(output.lines.empty());
		EXPECT_EQ(output.lines[0].rfind(c.firstLine, 0), 0u) << output.lines[0];
		if (c.status == 0 && c.firstLine.rfind("Kestrine", 0) == 0) {
			EXPECT_EQ(output.lines.size(), 1u);
		}
	}

	// Nothing to show windows on: said at once rather than running unseen.
	Output output = RunShell(kestrine + " some-file", "");
	EXPECT_EQ(output.status, 1);
	EXPECT_EQ(output.lines,
		std::vector<std::string>{kestrine + ": cannot start: no display (DISPLAY is not set)"});

	// A display that cannot be opened is said too, rather than running
	// unseen on the headless fallback.
	output = RunShell("DISPLAY=:4095 " + kestrine + " some-file", "");
	EXPECT_EQ(output.status, 1);
	EXPECT_EQ(output.lines,
		std::vector<std::string>{kestrine + ": cannot start: cannot open display ':4095'"});
}


TEST(CommandLineTest, InstallPutsTheBinaryTheDesktopEntryAndTheIcon)
{
	TempNodes prefix;
	Output install = RunShell(std::string(CMAKE_COMMAND) + " --install '" + BuildDir()
		+ "' --prefix '" + prefix.Directory().string() + "'");
	ASSERT_EQ(install.status, 0);

	std::filesystem::path root = prefix.Directory();
	Output version = RunShell((root / "bin" / "kestrine").string() + " --version");
	EXPECT_EQ(version.status, 0);
	EXPECT_EQ(version.lines, std::vector<std::string>{"Kestrine 1.7.5 alpha"});

	// The installed binary finds its installed module: only the module
	// opens the display.
	Output display = RunShell("DISPLAY=:4095 " + (root / "bin" / "kestrine").string()
		+ " some-file", "");
	EXPECT_EQ(display.status, 1);
	EXPECT_EQ(display.lines, std::vector<std::string>{(root / "bin" / "kestrine").string()
		+ ": cannot start: cannot open display ':4095'"});

	std::string entry = ReadAll(root / "share" / "applications" / "kestrine.desktop");
	for (const char* line : {"[Desktop Entry]\n", "\nType=Application\n", "\nExec=kestrine %F\n",
			"\nMimeType=application/octet-stream;\n", "\nIcon=kestrine\n", "\nName=Kestrine\n"})
		EXPECT_NE(entry.find(line), std::string::npos) << line;

	std::string icon = ReadAll(root / "share" / "icons" / "hicolor" / "scalable" / "apps"
		/ "kestrine.svg");
	EXPECT_NE(icon.find("<svg"), std::string::npos);
	EXPECT_NE(icon.find("</svg>"), std::string::npos);
}


TEST(CommandLineTest, TheExecutableLoadsNoDisplayOrFontLibrary)
{
	// A second start only hands its paths over: loading these is what made
	// it slow.
	Output libraries = RunShell("ldd " + BuildDir() + "/src/app/kestrine");
	ASSERT_EQ(libraries.status, 0);
	ASSERT_FALSE(libraries.lines.empty());
	for (const std::string& line : libraries.lines) {
		for (const char* library : {"libX", "libxcb", "libxkbcommon", "libfontconfig",
				"libfreetype", "libpng"})
			EXPECT_EQ(line.find(library), std::string::npos) << line;
	}
}
