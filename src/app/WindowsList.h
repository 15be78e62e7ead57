#pragma once

// The windows list: a small floating-look window with one row per open node
// window (its node's path, shown as valid UTF-8) and a title that counts
// them. Invoking rows sends MsgActivateWindow with their "index" values to
// the application.
//
// Contract: Refresh and Show run in the application thread (Refresh locks
// the window while it changes rows and title, and reads the registry
// there). QuitRequested runs in the window's own thread and only hides it.
// The application quits the window when it ends.
//
// Ownership: the window owns its rows (BStringItem); Refresh deletes the
// rows it replaces and the destructor those still listed. The registry
// belongs to the application.

#include <vector>

#include <Window.h>

class BListView;
class FileWindow;

class WindowsList : public BWindow {
public:
	explicit WindowsList(std::vector<FileWindow*>* openWindows);
	~WindowsList() override;

	bool QuitRequested() override;
	void Show() override;

	void Refresh();

private:
	// "1 window", otherwise "<n> windows".
	static BString _TitleFor(size_t count);

	BListView* listView = nullptr;
	std::vector<FileWindow*>* openWindows;
};
