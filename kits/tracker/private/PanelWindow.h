#pragma once

// The open panel's window: its views, the directory it shows, and what its
// buttons and keys do (see FilePanel.h for the behaviour).
//
// Thread contract: the views, the items and fDirectory belong to the
// window's thread (or, before the first Show, to the thread that built the
// window and still holds its lock). Show, Hide and the Post* calls may come
// from any thread; they post or call the display server and never wait for
// the window's lock. ShownDirectory may be read from any thread.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <Message.h>
#include <Window.h>

#include "PanelListing.h"

class BButton;
class BFilePanel;
class BListView;
class BRefFilter;
class BScrollView;
class BTextControl;

namespace BPrivate {

class PanelItem;

class PanelWindow : public BWindow {
public:
	PanelWindow(BFilePanel* panel, const std::string& directory, uint32 flavors,
		bool multipleSelection, BRefFilter* filter);
	~PanelWindow() override;

	// Show reads the directory again first; both do nothing when the
	// window already is as asked.
	void Show() override;
	void Hide() override;
	// The close box: hides the panel and sends B_CANCEL; the window stays.
	bool QuitRequested() override;
	void DispatchMessage(BMessage* message, BHandler* handler) override;
	void MessageReceived(BMessage* message) override;

	// From any thread. path: absolute (it is normalized here).
	void PostDirectory(const std::string& path);
	void PostRefresh();
	void PostButtonLabel(bool openButton, const char* label);
	std::string ShownDirectory() const;

private:
	void _BuildViews(bool multipleSelection);
	// The panel's own keys; true when message was one.
	bool _HandleKey(BMessage* message);
	void _TypeAhead(const char* bytes, int64 when);
	void _FitOnScreen();
	void _Navigate(const std::string& path, const std::string& select = std::string());
	void _Reload(const std::vector<std::string>& select);
	void _ClearList();
	std::vector<std::string> _SelectedNames() const;
	void _LocationEntered();
	void _Invoked();
	void _Open();
	void _OpenSelection();
	void _OpenRef(const entry_ref& ref);
	void _Cancel();
	void _ToggleHidden();
	bool _Allowed(const PanelEntry& entry) const;
	bool _Accepts(const PanelEntry& entry);
	BMessage _NewMessage() const;
	// Hides the panel when it hides when done, then sends.
	void _Send(BMessage* message);

	BFilePanel* fPanel;
	uint32 fFlavors;
	BRefFilter* fFilter;

	BButton* fParentButton = nullptr;
	BTextControl* fLocation = nullptr;
	BListView* fList = nullptr;
	BScrollView* fScrollView = nullptr;
	BButton* fHiddenButton = nullptr;
	BButton* fCancelButton = nullptr;
	BButton* fOpenButton = nullptr;
	// The list's rows, owned here (a list view does not own its items).
	std::vector<std::unique_ptr<PanelItem>> fItems;

	// Set while hidden with the rows let go; the names selected then come
	// back with the next listing.
	bool fReleased = false;
	std::vector<std::string> fKeptSelection;

	HiddenEntries fHidden = HiddenEntries::Hide;
	std::string fTypeAhead;
	int64 fTypeAheadWhen = 0;
	std::string fDirectory;
	std::string fHome;

	// Serializes Show and Hide, which test the state and then change it.
	std::mutex fShowLock;
	// Guards fSharedDirectory, the copy of fDirectory other threads read.
	mutable std::mutex fDirectoryLock;
	std::string fSharedDirectory;
};

}	// namespace BPrivate
