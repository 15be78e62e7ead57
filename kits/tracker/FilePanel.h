#pragma once

// The open panel: a window of its own that lists a directory and sends the
// entries the user picks to a target.
//
// The window lists the shown directory (directories and links to them
// first, then the rest, each by name; names starting with a dot only when
// "Show hidden" is on), a location field that takes a typed or pasted path
// (absolute, relative to the shown directory, or from "~"), and a
// "Parent" button. Double click or Enter on a single directory enters it;
// a typed path that names something else is opened at once. "Open" sends
// the message (B_REFS_RECEIVED unless the panel was given one) with every
// selected entry of an allowed flavour in "refs"; with nothing selected it
// sends the shown directory itself, when directories are allowed. "Cancel",
// Escape and the close box hide the panel and send B_CANCEL. A directory
// that cannot be read is shown as one error row; Parent still leads out.
// Keys: Tab moves among the field, the list and the buttons; Ctrl+L goes
// to the location field, Ctrl+Up to the parent, Ctrl+H toggles hidden
// entries, Ctrl+R reads the directory again.
//
// Messages go out from the panel's window thread, each a copy of the
// panel's message with the chosen entries added under "refs" (B_CANCEL
// carries nothing). The listing is read again whenever the panel is shown.
//
// Thread contract: construct and destroy the panel in one thread (the
// application's). Show, Hide, IsShowing, SetTarget, SetMessage,
// SetHideWhenDone, SetPanelDirectory, GetPanelDirectory and Refresh may be
// called from any thread without the window's lock: what changes the
// views is posted to the window, whose thread alone touches them.
// Window() is for what the platform allows on any window (SetTitle with
// the window locked, Show, Hide, Activate). The filter, if any, is called
// in the window's thread.
//
// Ownership: the panel owns its window and quits it when it is destroyed.
// The target messenger and the message are copied; the filter stays the
// caller's and must outlive the panel.

#include <sys/stat.h>

#include <memory>
#include <mutex>

#include <EntryRef.h>
#include <Messenger.h>
#include <SupportDefs.h>

class BEntry;
class BMessage;
class BNode;
class BWindow;

namespace BPrivate {
class PanelWindow;
}

enum file_panel_mode {
	B_OPEN_PANEL,
	B_SAVE_PANEL
};

enum file_panel_button {
	B_CANCEL_BUTTON,
	B_DEFAULT_BUTTON
};

// Node flavours: which kinds of entry may be chosen (0 means files).
enum node_flavor {
	B_FILE_NODE = 0x01,
	B_SYMLINK_NODE = 0x02,
	B_DIRECTORY_NODE = 0x04,
	B_ANY_NODE = 0x07
};

// Decides which entries the panel lists. Filter is called in the panel's
// window thread with the entry, the node opened on it, the entry's own
// stat (a link is the link) and a type name ("application/x-vnd.Be-directory",
// "application/x-vnd.Be-symlink" or "application/octet-stream").
class BRefFilter {
public:
	virtual ~BRefFilter() = default;
	virtual bool Filter(const entry_ref* ref, BNode* node, struct stat* st,
		const char* mimeType) = 0;
};

class BFilePanel {
public:
	// target nullptr: the application. directory nullptr: the working
	// directory. message nullptr: B_REFS_RECEIVED. Only B_OPEN_PANEL is
	// built; a save panel lists like an open panel. modal is not honoured
	// (the panel never blocks other windows).
	BFilePanel(file_panel_mode mode = B_OPEN_PANEL, BMessenger* target = nullptr,
		const entry_ref* directory = nullptr, uint32 nodeFlavors = 0,
		bool allowMultipleSelection = true, BMessage* message = nullptr,
		BRefFilter* filter = nullptr, bool modal = false, bool hideWhenDone = true);
	virtual ~BFilePanel();

	BFilePanel(const BFilePanel&) = delete;
	BFilePanel& operator=(const BFilePanel&) = delete;

	// Show brings a shown panel to the front.
	void Show();
	void Hide();
	bool IsShowing() const;

	BWindow* Window() const;
	file_panel_mode PanelMode() const { return fMode; }

	void SetTarget(BMessenger target);
	BMessenger Messenger() const;
	// Copies message (nullptr: back to B_REFS_RECEIVED).
	void SetMessage(BMessage* message);
	void SetHideWhenDone(bool hideWhenDone);
	bool HidesWhenDone() const;
	void SetButtonLabel(file_panel_button button, const char* label);

	// Shows that directory (a path names it even when it does not exist:
	// the panel then shows the error row; a relative path starts at the
	// working directory). Asynchronous: the window reads it in its own
	// thread.
	void SetPanelDirectory(const entry_ref* directory);
	void SetPanelDirectory(const BEntry* directory);
	void SetPanelDirectory(const char* path);
	// The directory shown (or being changed to); B_ENTRY_NOT_FOUND when its
	// own directory is gone.
	status_t GetPanelDirectory(entry_ref* directory) const;
	// Reads the shown directory again.
	void Refresh();

	// Sends message to target; the panel calls it for Open and Cancel, in
	// its window's thread (a subclass that overrides it must hide the panel
	// before it is destroyed itself).
	virtual void SendMessage(const BMessenger* target, BMessage* message);

private:
	friend class BPrivate::PanelWindow;

	// Settings read by the window's thread and set from any thread.
	mutable std::mutex fLock;
	BMessenger fTarget;
	std::unique_ptr<BMessage> fMessage;	// nullptr: B_REFS_RECEIVED
	bool fHideWhenDone;

	file_panel_mode fMode;
	BPrivate::PanelWindow* fWindow = nullptr;	// quit by the destructor
};
