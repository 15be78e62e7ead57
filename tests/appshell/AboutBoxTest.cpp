// The about box: its text and buttons, "OK" doing nothing more, "Web site"
// starting the text/html handler (a stub xdg-open on PATH that records its
// arguments) with the web-site address as its one argument.

#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <Alert.h>
#include <AppDefs.h>
#include <Application.h>
#include <Button.h>

#include <gtest/gtest.h>

#include "AboutSettings.h"
#include "AppShellTestSupport.h"
#include "HeadlessDisplay.h"
#include "Watchdog.h"

using namespace appshell_test;

namespace {

class AboutBoxTest : public testing::Test {
protected:
	static void SetUpTestSuite() { kestrine_test::UseHeadlessDisplay(); }

	void SetUp() override
	{
		const char* path = getenv("PATH");
		fSavedPath = path != nullptr ? path : "";
		fRecord = fNodes.Directory() / "xdg-open.log";
		std::filesystem::path stub = fNodes.Directory() / "xdg-open";
		std::ofstream(stub) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" >> '"
			<< fRecord.string() << "'\n";
		chmod(stub.c_str(), 0755);
		setenv("PATH", (fNodes.Directory().string() + ":" + fSavedPath).c_str(), 1);
	}

	void TearDown() override { setenv("PATH", fSavedPath.c_str(), 1); }

	std::string Record() const
	{
		std::ifstream in(fRecord);
		std::stringstream text;
		text << in.rdbuf();
		return text.str();
	}

	kestrine_test::Watchdog fWatchdog{std::chrono::seconds(60)};
	TempNodes fNodes;
	std::filesystem::path fRecord;
	std::string fSavedPath;
};


// The application's alert on the screen, or nullptr. The application
// thread is inside Go meanwhile, so the registry is read from here. Only
// while no answered alert may still be deleting itself: the pointers the
// registry hands out are followed.
BAlert*
FindAlert()
{
	for (int32 i = 0; i < be_app->CountWindows(); i++) {
		auto* alert = dynamic_cast<BAlert*>(be_app->WindowAt(i));
		if (alert != nullptr && StateOf(alert).framesPresented > 0)
			return alert;
	}
	return nullptr;
}


BAlert*
WaitForAlert()
{
	BAlert* found = nullptr;
	WaitUntil([&] { return (found = FindAlert()) != nullptr; });
	return found;
}


void
ClickButton(BAlert* alert, int32 index)
{
	ASSERT_TRUE(alert->Lock());
	BButton* button = alert->ButtonAt(index);
	BRect frame = alert->ConvertFromScreen(button->ConvertToScreen(button->Bounds()));
	alert->Unlock();
	kestrine_test::Click(alert, BPoint((frame.left + frame.right) / 2,
		(frame.top + frame.bottom) / 2));
}


// "Compiled: hh:mm:ss Mmm dd yyyy", the day padded by a space.
bool
IsBuildStamp(const std::string& line)
{
	const std::string shape = "Compiled: 99:99:99 MMM _9 9999";
	if (line.size() != shape.size())
		return false;
	for (size_t i = 0; i < shape.size(); i++) {
		bool digit = line[i] >= '0' && line[i] <= '9';
		if ((shape[i] == '9' && !digit) || (shape[i] == '_' && !digit && line[i] != ' ')
			|| (std::string("9_M").find(shape[i]) == std::string::npos && line[i] != shape[i]))
			return false;
	}
	const std::string months = "JanFebMarAprMayJunJulAugSepOctNovDec";
	size_t month = months.find(line.substr(19, 3));
	return month != std::string::npos && month % 3 == 0 && line[22] == ' ';
}


std::vector<std::string>
Lines(const std::string& text)
{
	std::vector<std::string> lines;
	std::stringstream in(text);
	for (std::string line; std::getline(in, line);)
		lines.push_back(line);
	return lines;
}

}	// namespace


TEST_F(AboutBoxTest, ShowsTheAboutTextAndOnlyWebSiteStartsTheHandler)
{
	AppRunner app({fNodes.Make("node")});
	ASSERT_TRUE(app.Drain());
	const int32 windowsWithoutAlert = be_app->CountWindows();

	app.Send(B_ABOUT_REQUESTED);
	BAlert* alert = WaitForAlert();
	ASSERT_NE(alert, nullptr);
	EXPECT_EQ(StateOf(alert).title, "Brackwen");
	EXPECT_EQ(alert->Type(), B_INFO_ALERT);
	ASSERT_EQ(alert->CountButtons(), 2);
	EXPECT_STREQ(alert->ButtonAt(0)->Label(), "Web site");
	EXPECT_STREQ(alert->ButtonAt(1)->Label(), "OK");

	std::vector<std::string> lines = Lines(alert->Text());
	ASSERT_EQ(lines.size(), 8u) << alert->Text();
	EXPECT_EQ(lines[0], "Kestrine alpha 1.76");
	EXPECT_EQ(lines[1], kCreditLine1);
	EXPECT_EQ(lines[2], kCreditLine2);
	EXPECT_EQ(lines[3], kCreditLine3);
	EXPECT_EQ(lines[4], "");
	EXPECT_EQ(lines[5], kLicenceParagraph);
	EXPECT_EQ(lines[6], "");
	EXPECT_TRUE(IsBuildStamp(lines[7])) << lines[7];

	ClickButton(alert, 1);
	// Handled only once the box is gone: the loop waited for it.
	ASSERT_TRUE(app.Drain());
	// The answered alert deletes itself in its own thread; it leaves the
	// window count first, and only then may the registry be read again.
	EXPECT_TRUE(WaitUntil([&] { return be_app->CountWindows() == windowsWithoutAlert; }));

	app.Send(B_ABOUT_REQUESTED);
	alert = WaitForAlert();
	ASSERT_NE(alert, nullptr);
	ClickButton(alert, 0);
	ASSERT_TRUE(app.Drain());
	// One start, with one argument: "OK" started nothing, now or late.
	ASSERT_TRUE(WaitUntil([&] { return Lines(Record()).size() >= 2; }));
	EXPECT_FALSE(WaitUntil([&] { return Lines(Record()).size() > 2; }, 500ms));
	EXPECT_EQ(Lines(Record()), (std::vector<std::string>{"1", kWebSiteUrl}));
}
