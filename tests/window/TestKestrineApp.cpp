// The application object as the window tests need it: the real class's
// header and members (the window reads clipboardHasAttributes through
// be_app), with member functions that only record what reaches the
// application, so that a test sees exactly what a window sent it.
// Nothing here opens windows (the open panel is never made) or watches
// the clipboard.

#include <KestrineApp.h>

#include <AppDefs.h>
#include <FilePanel.h>
#include <Message.h>

#include "WindowTestSupport.h"


KestrineApp::KestrineApp()
	:
	BApplication("application/x-vnd.Morvane-Kestrine")
{
}


KestrineApp::~KestrineApp() = default;


void
KestrineApp::MessageReceived(BMessage* message)
{
	window_test::AppLog().Add(*message);
	BApplication::MessageReceived(message);
}


bool
KestrineApp::QuitRequested()
{
	BMessage request(B_QUIT_REQUESTED);
	window_test::AppLog().Add(request);
	// Only the test's own request at its end quits the application.
	return window_test::AppQuitting();
}


void
KestrineApp::ReadyToRun()
{
}


void
KestrineApp::RefsReceived(BMessage* message)
{
	window_test::AppLog().Add(*message);
}


void
KestrineApp::AboutRequested()
{
	window_test::AppLog().Add(BMessage(B_ABOUT_REQUESTED));
}
