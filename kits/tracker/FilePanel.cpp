/*
 * Gives callers the panel's public interface and passes the work to a PanelWindow it creates in
 * the constructor and quits in the destructor. Target, message and hide flag live here under
 * fLock, because any thread may set them while the window's thread reads them to send. Directory,
 * label and refresh requests are posted to the window, so these methods return before the views
 * change.
 */
#include <FilePanel.h>

#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include <Application.h>
#include <Entry.h>
#include <Message.h>
#include <Path.h>

#include "PanelWindow.h"

namespace {

std::string
WorkingDirectory()
{
	// The buffer doubles from 1024 while getcwd reports ERANGE. 1048576 is not yet above the
	// limit, so 2097152 is the last size tried; after that, as on other errors, the answer is "/".
	std::vector<char> buffer(1024);
	for (;;) {
		if (getcwd(buffer.data(), buffer.size()) != nullptr)
			return buffer.data();
		if (errno != ERANGE || buffer.size() > (1u << 20))
			return "/";
		buffer.resize(buffer.size() * 2);
	}
}

}	// namespace


BFilePanel::BFilePanel(file_panel_mode mode, BMessenger* target, const entry_ref* directory,
	uint32 nodeFlavors, bool allowMultipleSelection, BMessage* message, BRefFilter* filter,
	bool /*modal*/, bool hideWhenDone)
	:
	fTarget(target != nullptr ? *target : be_app_messenger),
	fMessage(message != nullptr ? std::make_unique<BMessage>(*message) : nullptr),
	fHideWhenDone(hideWhenDone),
	fMode(mode)
{
	std::string start;
	BPath path;
	if (directory != nullptr && path.SetTo(directory) == B_OK)
		start = path.Path();
	else
		start = WorkingDirectory();
	fWindow = new BPrivate::PanelWindow(this, start,
		nodeFlavors != 0 ? nodeFlavors : uint32(B_FILE_NODE), allowMultipleSelection, filter);
}


BFilePanel::~BFilePanel()
{
	// BWindow::Quit must be called with the window locked, and it deletes the window itself, so
	// neither Unlock nor delete follows.
	if (fWindow->Lock())
		fWindow->Quit();
}


void
BFilePanel::Show()
{
	if (fWindow->IsHidden())
		fWindow->Show();
	else
		fWindow->Activate(true);
}


void
BFilePanel::Hide()
{
	fWindow->Hide();
}


bool
BFilePanel::IsShowing() const
{
	return !fWindow->IsHidden();
}


BWindow*
BFilePanel::Window() const
{
	return fWindow;
}


void
BFilePanel::SetTarget(BMessenger target)
{
	std::lock_guard<std::mutex> lock(fLock);
	fTarget = target;
}


BMessenger
BFilePanel::Messenger() const
{
	std::lock_guard<std::mutex> lock(fLock);
	return fTarget;
}


void
BFilePanel::SetMessage(BMessage* message)
{
	std::lock_guard<std::mutex> lock(fLock);
	fMessage = message != nullptr ? std::make_unique<BMessage>(*message) : nullptr;
}


void
BFilePanel::SetHideWhenDone(bool hideWhenDone)
{
	std::lock_guard<std::mutex> lock(fLock);
	fHideWhenDone = hideWhenDone;
}


bool
BFilePanel::HidesWhenDone() const
{
	std::lock_guard<std::mutex> lock(fLock);
	return fHideWhenDone;
}


void
BFilePanel::SetButtonLabel(file_panel_button button, const char* label)
{
	fWindow->PostButtonLabel(button == B_DEFAULT_BUTTON, label);
}


void
BFilePanel::SetPanelDirectory(const entry_ref* directory)
{
	BPath path;
	// A ref that gives no path is dropped without a report, and the panel stays where it is.
	if (directory != nullptr && path.SetTo(directory) == B_OK)
		fWindow->PostDirectory(path.Path());
}


void
BFilePanel::SetPanelDirectory(const BEntry* directory)
{
	BPath path;
	if (directory != nullptr && directory->GetPath(&path) == B_OK)
		fWindow->PostDirectory(path.Path());
}


void
BFilePanel::SetPanelDirectory(const char* path)
{
	// PostDirectory folds the joined text: from "/home/me", "../x" is posted as "/home/me/../x"
	// and becomes "/home/x".
	if (path == nullptr)
		return;
	// As the platform's paths are: relative to the working directory.
	fWindow->PostDirectory(path[0] == '/' ? std::string(path)
		: WorkingDirectory() + "/" + path);
}


status_t
BFilePanel::GetPanelDirectory(entry_ref* directory) const
{
	if (directory == nullptr)
		return B_BAD_VALUE;
	// The directory itself, also when the path reached it through a link.
	BEntry entry(fWindow->ShownDirectory().c_str(), true);
	return entry.GetRef(directory);
}


void
BFilePanel::Refresh()
{
	fWindow->PostRefresh();
}


void
BFilePanel::SendMessage(const BMessenger* target, BMessage* message)
{
	if (target != nullptr && message != nullptr)
		target->SendMessage(message);
}
