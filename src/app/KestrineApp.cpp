#include "KestrineApp.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>
#include <type_traits>

#include <fcntl.h>
#include <unistd.h>

#include <Alert.h>
#include <AppDefs.h>
#include <Clipboard.h>
#include <FilePanel.h>
#include <InterfaceDefs.h>
#include <MenuItem.h>
#include <Message.h>
#include <Roster.h>
#include <Screen.h>
#include <Window.h>

#include "AboutSettings.h"
#include "AppSignature.h"
#include "FileWindow.h"
#include "FileWindowMessages.h"
#include "WindowsList.h"

namespace {

// On a B_QUIT_REQUESTED the application posts itself when nothing is open.
const char kQuitIfIdleField[] = "quit:if-idle";

// The first cascade position and the step between two positions.
const BRect kCascadeOrigin(30, 30, 430, 230);
constexpr float kCascadeStep = 20;
constexpr int32 kCascadePositions = 10;

// The clipboard's answer to a probe: "attributes" (bool).
constexpr uint32 kMsgClipboardProbed = 'KCPR';

int sQuitPipe[2] = {-1, -1};


void
QuitSignalled(int)
{
	int saved = errno;
	char byte = 'q';
	[[maybe_unused]] ssize_t written = write(sQuitPipe[1], &byte, 1);
	errno = saved;
}


BString
AboutText()
{
	BString text("Kestrine alpha 1.76\n");
	text << kCreditLine1 << "\n" << kCreditLine2 << "\n" << kCreditLine3 << "\n\n";
	text << kLicenceParagraph << "\n\n";
	// __TIME__ is "hh:mm:ss" and __DATE__ "Mmm dd yyyy" with the day padded
	// by a space: exactly the form the about box shows.
	text << "Compiled: " << __TIME__ << " " << __DATE__;
	return text;
}

// A start forwarded from another launch brought its startup identifier:
// the display server gets it before the window that start asked for is
// activated or opened, so that this window completes it. True when there
// was one.
bool
HandOverStartup(const BMessage* message)
{
	const char* startupId = nullptr;
	if (message->FindString(B_LAUNCH_STARTUP_ID_FIELD, &startupId) != B_OK)
		return false;
	hand_over_startup_id(startupId);
	return true;
}

}	// namespace


KestrineApp::KestrineApp()
	:
	BApplication(kKestrineSignature)
{
	// A start handed to the running instance builds nothing (it never
	// touches the display): its Run returns at once and the object is
	// deleted unused. Without a display there is nothing to build either;
	// main reports it.
	if (InitCheck() != B_OK || !BScreen().IsValid())
		return;

	// The open panel is made when first shown (_OpenPanel): a start on a
	// node does not build its window and views.
	listWindow = new WindowsList(&openWindows);
}


KestrineApp::~KestrineApp() = default;


void
KestrineApp::ReadyToRun()
{
	if (!launchedWithRefs)
		_OpenPanel().Show();

	be_app_messenger.SendMessage(B_CLIPBOARD_CHANGED);
	be_clipboard->StartWatching(be_app_messenger);
}


void
KestrineApp::RefsReceived(BMessage* message)
{
	if (IsLaunching())
		launchedWithRefs = true;
	const bool forwardedStart = HandOverStartup(message);

	entry_ref ref;
	for (int32 i = 0; message->FindRef("refs", i, &ref) == B_OK; i++) {
		FileWindow* open = nullptr;
		for (FileWindow* window : openWindows) {
			if (window->nodeRef == ref) {
				open = window;
				break;
			}
		}
		if (open != nullptr) {
			open->Activate(true);
			continue;
		}

		BRect frame = kCascadeOrigin;
		frame.OffsetBy(kCascadeStep * cascadeIndex, kCascadeStep * cascadeIndex);
		auto* window = new FileWindow(frame, &ref);
		openWindows.push_back(window);
		window->Show();
		// The window a forwarded start asked for comes up under the
		// launcher's time.
		if (forwardedStart)
			window->Activate(true);
		cascadeIndex = (cascadeIndex + 1) % kCascadePositions;
	}

	listWindow->Refresh();
}


void
KestrineApp::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case MsgActivateWindow:
		{
			int32 index;
			if (message->FindInt32("index", &index) == B_OK && index >= 0
				&& static_cast<size_t>(index) < openWindows.size()) {
				openWindows[static_cast<size_t>(index)]->Activate(true);
			}
			break;
		}

		case B_CLIPBOARD_CHANGED:
			_ProbeClipboard();
			break;

		case kMsgClipboardProbed:
			_ClipboardProbed(message);
			break;

		case MsgWindowClosing:
			_CloseWindow(message);
			break;

		case MsgOpenPanel:
		case B_SILENT_RELAUNCH:
			HandOverStartup(message);
			_BringUpOpenPanel();
			break;

		case MsgShowWindowsList:
			if (listWindow->IsHidden())
				listWindow->Show();
			else
				listWindow->Activate(true);
			break;

		case B_CANCEL:
			if (openWindows.empty())
				_QuitIfIdle();
			break;

		case B_SIMPLE_DATA:
			// Nodes dropped on a node window, passed on by it.
			if (entry_ref ref; message->FindRef("refs", &ref) == B_OK) {
				RefsReceived(message);
				break;
			}
			BApplication::MessageReceived(message);
			break;

		default:
			BApplication::MessageReceived(message);
			break;
	}
}


void
KestrineApp::AboutRequested()
{
	BString text = AboutText();
	auto* alert = new BAlert("Brackwen", text.String(), "Web site", "OK", nullptr,
		B_WIDTH_AS_USUAL, B_INFO_ALERT);
	alert->SetShortcut(1, B_ESCAPE);
	if (alert->Go() == 0) {
		const char* args[] = {kWebSiteUrl};
		be_roster->Launch("text/html", 1, args);
	}
}


bool
KestrineApp::QuitRequested()
{
	// Asked for because nothing was open: a window opened since (a second
	// start's node) keeps the program going.
	if (BMessage* current = CurrentMessage(); current != nullptr
		&& current->what == B_QUIT_REQUESTED && current->GetBool(kQuitIfIdleField, false)
		&& (!openWindows.empty() || _PanelShowing()))
		return false;

	be_clipboard->StopWatching(be_app_messenger);
	openPanel.reset();

	// Every remaining window, the windows list included, is quit without
	// being asked: a node window would only answer no and ask to be closed.
	while (CountWindows() > 0) {
		BWindow* window = WindowAt(0);
		if (window != nullptr && window->Lock())
			window->Quit();
	}

	return BApplication::QuitRequested();
}


void
KestrineApp::_ProbeClipboard()
{
	if (fProbing) {
		fProbeAgain = true;
		return;
	}
	fProbing = true;
	if (be_clipboard->ProbeAttributes(be_app_messenger, kMsgClipboardProbed) != B_OK) {
		fProbing = false;
		clipboardHasAttributes = false;
		for (FileWindow* window : openWindows)
			window->pasteItem->SetEnabled(false);
	}
}


void
KestrineApp::_ClipboardProbed(BMessage* message)
{
	fProbing = false;
	// Applied even when newer changes wait: it is the newest answer, and a
	// clipboard that keeps changing must not leave the items unset.
	bool attributes = false;
	clipboardHasAttributes = message->FindBool("attributes", &attributes) == B_OK
		&& attributes;
	for (FileWindow* window : openWindows)
		window->pasteItem->SetEnabled(clipboardHasAttributes);

	if (fProbeAgain) {
		fProbeAgain = false;
		_ProbeClipboard();
	}
}


void
KestrineApp::_CloseWindow(BMessage* message)
{
	void* pointer = nullptr;
	if (message->FindPointer("window", &pointer) != B_OK)
		return;
	// Compared by address only: a window closed before may be gone.
	auto found = std::find(openWindows.begin(), openWindows.end(), pointer);
	if (found == openWindows.end())
		return;
	FileWindow* window = *found;
	// The address may be that of a newer window than the one that asked:
	// the window's messenger says which one it is (the registered window
	// is alive, so making one of it is safe).
	const void* identity = nullptr;
	ssize_t size = 0;
	static_assert(std::is_trivially_copyable_v<BMessenger>);
	BMessenger sender;
	if (message->FindData(kWindowIdentityField, B_MESSENGER_TYPE, &identity, &size) != B_OK
		|| size != static_cast<ssize_t>(sizeof(sender)))
		return;
	memcpy(&sender, identity, sizeof(sender));
	if (sender != BMessenger(window))
		return;

	openWindows.erase(found);
	if (window->Lock())
		window->Quit();

	if (openWindows.empty() && !_PanelShowing())
		_QuitIfIdle();

	listWindow->Refresh();
}


void
KestrineApp::_QuitIfIdle()
{
	BMessage quit(B_QUIT_REQUESTED);
	quit.AddBool(kQuitIfIdleField, true);
	PostMessage(&quit);
}


BFilePanel&
KestrineApp::_OpenPanel()
{
	if (openPanel == nullptr) {
		openPanel = std::make_unique<BFilePanel>(B_OPEN_PANEL, nullptr, nullptr,
			B_FILE_NODE | B_SYMLINK_NODE | B_DIRECTORY_NODE, true, nullptr, nullptr, false,
			true);
		if (BWindow* panelWindow = openPanel->Window(); panelWindow != nullptr
			&& panelWindow->Lock()) {
			panelWindow->SetTitle("Open node");
			panelWindow->Unlock();
		}
	}
	return *openPanel;
}


bool
KestrineApp::_PanelShowing() const
{
	return openPanel != nullptr && openPanel->IsShowing();
}


void
KestrineApp::_BringUpOpenPanel()
{
	BFilePanel& panel = _OpenPanel();
	BWindow* panelWindow = panel.Window();
	if (panel.IsShowing())
		panelWindow->Activate(true);
	else
		panelWindow->Show();
}


void
KestrineApp::QuitOnSignals()
{
	// The handler only wakes a thread, which asks the application to quit.
	if (pipe2(sQuitPipe, O_CLOEXEC) != 0)
		return;
	std::thread([] {
		for (;;) {
			char byte;
			ssize_t got = read(sQuitPipe[0], &byte, 1);
			if (got > 0)
				be_app_messenger.SendMessage(B_QUIT_REQUESTED);
			else if (got == 0 || errno != EINTR)
				return;
		}
	}).detach();
	struct sigaction action = {};
	action.sa_handler = QuitSignalled;
	action.sa_flags = SA_RESTART;
	sigemptyset(&action.sa_mask);
	for (int signal : {SIGTERM, SIGINT, SIGHUP})
		sigaction(signal, &action, nullptr);
}
