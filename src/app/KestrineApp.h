#pragma once

// The application object: knows every open node window, places new ones in
// a cascade, keeps every Paste item in step with the clipboard, owns the
// open panel and the windows list, and decides when the program ends.
//
// Contract: every member function runs in the application thread, and the
// members below are read and changed only there (a FileWindow asks
// ClipboardHasAttributes in its constructor, which runs there too). The
// windows list reads openWindows inside WindowsList::Refresh, which the
// application calls.
//
// Ownership: openPanel is owned here, made when first shown and destroyed
// in QuitRequested. The registry does not own its windows, nor does
// anything here own listWindow: windows are destroyed by locking and
// quitting them.

#include <memory>
#include <vector>

#include <Application.h>

#include "AppMessages.h"
#include "FileWindowHost.h"

class BFilePanel;
class FileWindow;
class WindowsList;

class KestrineApp : public BApplication, public FileWindowHost {
public:
	KestrineApp();
	// Releases the registry's storage only: windows and panel are gone by
	// then (QuitRequested), or were never made (a start handed to another
	// instance).
	~KestrineApp() override;

	void MessageReceived(BMessage* message) override;
	bool QuitRequested() override;
	void ReadyToRun() override;
	void RefsReceived(BMessage* message) override;
	void AboutRequested() override;

	bool ClipboardHasAttributes() const override { return clipboardHasAttributes; }

	// SIGTERM, SIGINT and SIGHUP end the program as its own quit does (no
	// window asks, the clipboard is handed over or kept). Once, by main.
	static void QuitOnSignals();

	// Cascade position of the next new window, 0 to 9.
	int32 cascadeIndex = 0;
	std::unique_ptr<BFilePanel> openPanel;
	// Set when node references arrive while the application is launching.
	bool launchedWithRefs = false;
	// Every open node window, once each, in the order they were opened.
	std::vector<FileWindow*> openWindows;
	WindowsList* listWindow = nullptr;
	// Last clipboard probe: true when the clipboard holds attribute data.
	bool clipboardHasAttributes = false;

private:
	// Probes never block this thread: one is in flight at a time, and the
	// changes that come meanwhile are folded into one more.
	void _ProbeClipboard();
	void _ClipboardProbed(BMessage* message);
	void _CloseWindow(BMessage* message);
	// Posts B_QUIT_REQUESTED marked so that it holds only if nothing has
	// been opened by the time it is handled.
	void _QuitIfIdle();
	void _BringUpOpenPanel();
	// The open panel, made on first use.
	BFilePanel& _OpenPanel();
	bool _PanelShowing() const;

	bool fProbing = false;
	bool fProbeAgain = false;
};
