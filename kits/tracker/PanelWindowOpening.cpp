// What the panel sends: the choice made, typed or clicked, or its cancel.

#include "PanelWindow.h"

#include <mutex>

#include <AppDefs.h>
#include <Entry.h>
#include <FilePanel.h>
#include <ListView.h>
#include <Message.h>
#include <TextControl.h>

#include "PanelItem.h"
#include "PanelPath.h"

namespace BPrivate {

void
PanelWindow::_LocationEntered()
{
	std::string path = ResolvePanelPath(fLocation->Text(), fDirectory, fHome);
	BEntry target(path.c_str(), true);
	if (target.IsDirectory()) {
		_Navigate(path);
		return;
	}
	BEntry entry(path.c_str());
	struct stat st;
	entry_ref ref;
	if (entry.GetStat(&st) == B_OK && entry.GetRef(&ref) == B_OK) {
		PanelEntry typed;
		typed.flavor = S_ISLNK(st.st_mode) ? B_SYMLINK_NODE : B_FILE_NODE;
		if (_Allowed(typed))
			_OpenRef(ref);
		return;
	}
	// Names nothing: shown as a directory that cannot be read, which says so.
	_Navigate(path);
}


void
PanelWindow::_Invoked()
{
	std::vector<int32> chosen;
	for (int32 i = 0, index; (index = fList->CurrentSelection(i)) >= 0; i++) {
		if (!static_cast<PanelItem*>(fList->ItemAt(index))->IsError())
			chosen.push_back(index);
	}
	if (chosen.size() == 1) {
		const PanelEntry& entry = static_cast<PanelItem*>(fList->ItemAt(chosen[0]))->Entry();
		if (entry.enterable) {
			_Navigate(PanelJoinPath(fDirectory, entry.name));
			return;
		}
	}
	_OpenSelection();
}


void
PanelWindow::_Open()
{
	// A path typed but not entered yet is what the user means.
	if (fDirectory != fLocation->Text()) {
		_LocationEntered();
		return;
	}
	_OpenSelection();
}


BMessage
PanelWindow::_NewMessage() const
{
	std::lock_guard<std::mutex> lock(fPanel->fLock);
	return fPanel->fMessage != nullptr ? *fPanel->fMessage : BMessage(B_REFS_RECEIVED);
}


void
PanelWindow::_OpenSelection()
{
	BMessage message = _NewMessage();
	int32 selected = 0;
	const PanelEntry* onlyEnterable = nullptr;
	bool added = false;
	for (int32 i = 0, index; (index = fList->CurrentSelection(i)) >= 0; i++) {
		auto* item = static_cast<PanelItem*>(fList->ItemAt(index));
		if (item->IsError())
			continue;
		selected++;
		if (item->IsAllowed()) {
			message.AddRef("refs", &item->Entry().ref);
			added = true;
		} else if (item->Entry().enterable)
			onlyEnterable = &item->Entry();
	}
	if (selected == 0 && (fFlavors & B_DIRECTORY_NODE) != 0) {
		// Nothing chosen: the directory shown is the node meant.
		entry_ref ref;
		if (BEntry(fDirectory.c_str(), true).GetRef(&ref) == B_OK) {
			message.AddRef("refs", &ref);
			added = true;
		}
	}
	if (!added) {
		if (selected == 1 && onlyEnterable != nullptr)
			_Navigate(PanelJoinPath(fDirectory, onlyEnterable->name));
		return;
	}
	_Send(&message);
}


void
PanelWindow::_OpenRef(const entry_ref& ref)
{
	BMessage message = _NewMessage();
	message.AddRef("refs", &ref);
	_Send(&message);
}


void
PanelWindow::_Cancel()
{
	Hide();
	BMessage cancel(B_CANCEL);
	BMessenger target;
	{
		std::lock_guard<std::mutex> lock(fPanel->fLock);
		target = fPanel->fTarget;
	}
	fPanel->SendMessage(&target, &cancel);
}


void
PanelWindow::_Send(BMessage* message)
{
	BMessenger target;
	bool hide = true;
	{
		std::lock_guard<std::mutex> lock(fPanel->fLock);
		target = fPanel->fTarget;
		hide = fPanel->fHideWhenDone;
	}
	// Hidden first: whoever hears the message sees the panel as it is.
	if (hide)
		Hide();
	fPanel->SendMessage(&target, message);
}

}	// namespace BPrivate
