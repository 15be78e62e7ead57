/*
 * Runs the panel's window: builds the views, holds the listing and turns keys, clicks and posted
 * requests into changes of the shown directory. Requests from other threads arrive as messages in
 * MessageReceived, so the views change in the window's thread; those threads read the directory
 * through fSharedDirectory, under fDirectoryLock. _Navigate sets the directory and _Reload
 * rebuilds the rows from it. fItems owns the rows while fList only points to them, so the two must
 * be filled and emptied together. Hiding lets the rows go, and showing reads them again.
 */
#include "PanelWindow.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <AppDefs.h>
#include <Button.h>
#include <Entry.h>
#include <FilePanel.h>
#include <ListView.h>
#include <Message.h>
#include <Node.h>
#include <ScrollView.h>
#include <TextControl.h>

#include "PanelItem.h"
#include "ScreenFrame.h"
#include "PanelPath.h"

namespace BPrivate {

namespace {

enum : uint32 {
	kMsgParent = 'fpPR',
	kMsgLocation = 'fpLC',
	kMsgOpen = 'fpOP',
	kMsgCancel = 'fpCN',
	kMsgToggleHidden = 'fpHD',
	kMsgInvoked = 'fpIN',
	kMsgReload = 'fpRL',
	kMsgSetDirectory = 'fpSD',
	kMsgFocusLocation = 'fpFL',
	kMsgButtonLabel = 'fpBL',
	kMsgRelease = 'fpRS',
};

const float kMargin = 8;
const char* kShowHiddenLabel = "Show hidden";
const char* kHideHiddenLabel = "Hide hidden";


const char*
TypeName(const PanelEntry& entry)
{
	switch (entry.flavor) {
		case B_DIRECTORY_NODE:
			return "application/x-vnd.Be-directory";
		case B_SYMLINK_NODE:
			return "application/x-vnd.Be-symlink";
		default:
			return "application/octet-stream";
	}
}

}	// namespace


PanelWindow::PanelWindow(BFilePanel* panel, const std::string& directory, uint32 flavors,
	bool multipleSelection, BRefFilter* filter)
	:
	BWindow(BRect(80, 80, 579, 419), "Open", B_TITLED_WINDOW, B_NOT_ZOOMABLE),
	fPanel(panel),
	fFlavors(flavors),
	fFilter(filter)
{
	// Only an absolute HOME is taken; with an empty home, ResolvePanelPath treats "~" as an
	// ordinary name.
	if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
		fHome = home;
	SetSizeLimits(360, 32768, 220, 32768);
	// Set before _BuildViews, which puts it into the location field. Nothing is read yet: the
	// first listing comes with the reload that Show posts.
	fDirectory = directory;
	fSharedDirectory = directory;
	_BuildViews(multipleSelection);
	_FitOnScreen();
}


PanelWindow::~PanelWindow()
{
	// Members are destroyed before the BWindow base deletes its views, so the list must drop its
	// pointers while the rows still exist.
	_ClearList();
}


void
PanelWindow::_BuildViews(bool multipleSelection)
{
	BRect bounds = Bounds();
	auto* background = new BView(bounds, "background", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
	background->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
	AddChild(background);

	float width = 0;
	float height = 0;
	fParentButton = new BButton(BRect(0, 0, 10, 10), "parent", "Parent",
		new BMessage(kMsgParent));
	fParentButton->GetPreferredSize(&width, &height);
	fParentButton->ResizeTo(width, height);
	fParentButton->MoveTo(kMargin, kMargin);
	float rowHeight = height;

	float fieldHeight = 0;
	float left = kMargin + width + kMargin;
	fLocation = new BTextControl(BRect(left, kMargin, bounds.right - kMargin, kMargin + 20),
		"location", "Location:", fDirectory.c_str(), new BMessage(kMsgLocation),
		B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP);
	fLocation->GetPreferredSize(nullptr, &fieldHeight);
	fLocation->ResizeTo(bounds.right - kMargin - left, fieldHeight);
	fLocation->MoveTo(left, kMargin + std::max(0.0f, (rowHeight - fieldHeight) / 2));
	fLocation->SetDivider(fLocation->StringWidth("Location:") + 8);

	float buttonTop = bounds.bottom - kMargin - rowHeight;
	// Places a button by its right edge and returns its left edge, from which the next one is
	// placed. With bounds.right 499 and a button 80 wide, Open spans 411 to 491 and Cancel ends at
	// 403.
	auto placeRight = [&](BButton* button, float right) {
		float w = 0;
		button->GetPreferredSize(&w, nullptr);
		w = std::max(w, 80.0f);
		button->ResizeTo(w, rowHeight);
		button->MoveTo(right - w, buttonTop);
		return right - w;
	};
	fOpenButton = new BButton(BRect(0, 0, 10, 10), "open", "Open", new BMessage(kMsgOpen),
		B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM);
	float next = placeRight(fOpenButton, bounds.right - kMargin);
	fCancelButton = new BButton(BRect(0, 0, 10, 10), "cancel", "Cancel",
		new BMessage(kMsgCancel), B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM);
	placeRight(fCancelButton, next - kMargin);

	fHiddenButton = new BButton(BRect(0, 0, 10, 10), "hidden", kShowHiddenLabel,
		new BMessage(kMsgToggleHidden), B_FOLLOW_LEFT | B_FOLLOW_BOTTOM);
	fHiddenButton->SetLabel(kHideHiddenLabel);
	fHiddenButton->GetPreferredSize(&width, nullptr);
	fHiddenButton->SetLabel(kShowHiddenLabel);
	fHiddenButton->ResizeTo(width, rowHeight);
	fHiddenButton->MoveTo(kMargin, buttonTop);

	float listTop = kMargin + rowHeight + kMargin;
	float listBottom = buttonTop - kMargin;
	fList = new BListView(BRect(0, 0, 100, 100), "entries",
		multipleSelection ? B_MULTIPLE_SELECTION_LIST : B_SINGLE_SELECTION_LIST,
		B_FOLLOW_ALL_SIDES);
	fList->SetInvocationMessage(new BMessage(kMsgInvoked));
	fScrollView = new BScrollView("entries scroll", fList, B_FOLLOW_ALL_SIDES, 0, false, true);
	fScrollView->MoveTo(kMargin, listTop);
	fScrollView->ResizeTo(bounds.right - 2 * kMargin, listBottom - listTop);

	// In the order Tab goes: the field, the list, then the buttons.
	background->AddChild(fParentButton);
	background->AddChild(fLocation);
	background->AddChild(fScrollView);
	background->AddChild(fHiddenButton);
	background->AddChild(fCancelButton);
	background->AddChild(fOpenButton);
	// The list must be attached to the window before it can take the focus. Starting there makes
	// type-ahead and Backspace work at once.
	fList->MakeFocus(true);
}


void
PanelWindow::Show()
{
	// Makes the test and the change one step. BWindow counts nested Hide calls, so two threads
	// that both passed the test would leave the count off by one.
	std::lock_guard<std::mutex> lock(fShowLock);
	if (!IsHidden())
		return;
	// Ahead of the first frame, so the window never shows an old listing.
	PostMessage(kMsgReload);
	BWindow::Show();
}


void
PanelWindow::Hide()
{
	std::lock_guard<std::mutex> lock(fShowLock);
	if (IsHidden())
		return;
	BWindow::Hide();
	// A hidden panel keeps no directory open (its rows pin it), so that
	// the file system it showed can be unmounted; Show reads it again.
	PostMessage(kMsgRelease);
}


bool
PanelWindow::QuitRequested()
{
	// The close box only cancels. Returning false keeps the window for the next Show; the panel's
	// destructor calls Quit directly, which does not ask here.
	_Cancel();
	return false;
}


void
PanelWindow::DispatchMessage(BMessage* message, BHandler* handler)
{
	// A key that _HandleKey turns down takes the normal way through BWindow.
	if (message->what == B_KEY_DOWN && (handler == this || handler == nullptr)
		&& _HandleKey(message))
		return;
	BWindow::DispatchMessage(message, handler);
}


bool
PanelWindow::_HandleKey(BMessage* message)
{
	const char* bytes = message->GetString("bytes", "");
	if (bytes[0] == '\0')
		return false;
	uint32 modifiers = static_cast<uint32>(message->GetInt32("modifiers", 0));
	uint32 held = modifiers & (B_COMMAND_KEY | B_OPTION_KEY | B_CONTROL_KEY);
	bool inList = CurrentFocus() == fList;
	// Text is a character of several bytes, or a single byte from 0x20 up, except B_DELETE, with
	// no modifier held. Arrows, Escape and Enter lie below 0x20 and go on to the commands.
	if (bytes[1] != '\0' || (static_cast<uint8>(bytes[0]) >= 0x20 && bytes[0] != B_DELETE
			&& held == 0)) {
		// Typing in the list selects the first entry that starts with what
		// was typed; a space only within a name.
		if (!inList || held != 0 || (bytes[0] == ' ' && fTypeAhead.empty()))
			return false;
		int64 when = 0;
		message->FindInt64("when", &when);
		_TypeAhead(bytes, when);
		return true;
	}
	// Handled here rather than as window shortcuts, which post: keys typed
	// right after Ctrl+L must already reach the field.
	uint32 command = 0;
	if (held == B_OPTION_KEY && bytes[0] == B_UP_ARROW)
		command = kMsgParent;
	else if (held == 0 && bytes[0] == B_BACKSPACE && inList)
		command = kMsgParent;
	else if ((modifiers & B_COMMAND_KEY) != 0) {
		// Folds capitals so that Shift or Caps Lock makes no difference: 'L' (0x4C) becomes 'l'
		// (0x6C). Limited to letters, because setting the bit in B_UP_ARROW (0x1E) would give 0x3E
		// and miss its case.
		switch (bytes[0] | (bytes[0] >= 'A' && bytes[0] <= 'Z' ? 0x20 : 0)) {
			case 'l':
				command = kMsgFocusLocation;
				break;
			case B_UP_ARROW:
				command = kMsgParent;
				break;
			case 'h':
				command = kMsgToggleHidden;
				break;
			case 'r':
				command = kMsgReload;
				break;
			default:
				return false;
		}
	} else if (bytes[0] == B_ESCAPE)
		command = kMsgCancel;
	else if (bytes[0] == B_ENTER && CurrentFocus() == nullptr)
		command = kMsgOpen;
	else
		return false;
	BMessage commandMessage(command);
	MessageReceived(&commandMessage);
	return true;
}


void
PanelWindow::_TypeAhead(const char* bytes, int64 when)
{
	// A pause starts a new name.
	if (when - fTypeAheadWhen > 1000000 || when < fTypeAheadWhen)
		fTypeAhead.clear();
	// Times are in microseconds, so the limit above is one second, measured from the previous key
	// and not from the first.
	fTypeAheadWhen = when;
	fTypeAhead += bytes;
	auto lower = [](std::string text) {
		for (char& c : text)
			c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 0x20 : c);
		return text;
	};
	std::string typed = lower(fTypeAhead);
	for (size_t i = 0; i < fItems.size(); i++) {
		if (fItems[i]->IsError())
			continue;
		// Compares only the first typed.size() characters: "re" matches "Readme", and a name
		// shorter than the typed text cannot match. The first match in list order wins; with none,
		// the selection stays and the typed text is kept.
		if (lower(fItems[i]->Entry().name).compare(0, typed.size(), typed) == 0) {
			fList->Select(static_cast<int32>(i));
			fList->ScrollToSelection();
			return;
		}
	}
}


void
PanelWindow::_FitOnScreen()
{
	// At a large scale a small screen holds less than the panel's usual
	// size: the panel then takes what there is, below a margin.
	BRect screen = ScreenFrame();
	const float margin = 16;
	float width = std::min(Frame().Width(), screen.Width() - 2 * margin);
	float height = std::min(Frame().Height(), screen.Height() - 2 * margin);
	// The minimum must shrink with the window, or ResizeTo would be held at the old limit. A
	// screen 320 wide leaves 320 - 32 = 288, so the minimum drops from 360 to 288.
	float minWidth = std::min(360.0f, width);
	float minHeight = std::min(220.0f, height);
	SetSizeLimits(minWidth, 32768, minHeight, 32768);
	ResizeTo(width, height);
	// std::clamp requires an upper bound no lower than the lower one; the std::max ensures that
	// when the window barely fits.
	float left = std::clamp(Frame().left, screen.left + margin,
		std::max(screen.left + margin, screen.right - margin - width));
	float top = std::clamp(Frame().top, screen.top + margin,
		std::max(screen.top + margin, screen.bottom - margin - height));
	MoveTo(left, top);
}


void
PanelWindow::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case kMsgParent:
		{
			// Going up selects the directory just left: from "/a/b" the panel shows "/a" with "b"
			// selected. The root is its own parent, so nothing happens there.
			std::string parent = PanelParentPath(fDirectory);
			if (parent != fDirectory)
				_Navigate(parent, fDirectory.substr(fDirectory.rfind('/') + 1));
			break;
		}
		case kMsgLocation:
			// Sent on Enter, and also when the field loses the focus after
			// an edit: only Enter (the field still has the focus) goes.
			if (fLocation->IsFocus())
				_LocationEntered();
			break;
		case kMsgOpen:
			_Open();
			break;
		case kMsgCancel:
			_Cancel();
			break;
		case kMsgToggleHidden:
			_ToggleHidden();
			break;
		case kMsgInvoked:
			_Invoked();
			break;
		case kMsgReload:
			// After a release the list is empty, so the selection comes from the names saved then;
			// otherwise it is taken from the rows as they are.
			_Reload(fReleased ? fKeptSelection : _SelectedNames());
			fReleased = false;
			fKeptSelection.clear();
			break;
		case kMsgRelease:
			// The panel may have been shown again before this message arrives, and then the rows
			// must stay. The fReleased test keeps a second release from replacing the saved names
			// with an empty list.
			if (IsHidden() && !fReleased) {
				fKeptSelection = _SelectedNames();
				fReleased = true;
				_ClearList();
			}
			break;
		case kMsgSetDirectory:
			if (const char* path = message->GetString("path", nullptr))
				_Navigate(path);
			break;
		case kMsgFocusLocation:
			fLocation->MakeFocus(true);
			fLocation->SelectAll();
			break;
		case kMsgButtonLabel:
		{
			const char* label = message->GetString("label", nullptr);
			BButton* button = message->GetBool("open", false) ? fOpenButton : fCancelButton;
			if (label != nullptr)
				button->SetLabel(label);
			break;
		}
		default:
			BWindow::MessageReceived(message);
			break;
	}
}


void
PanelWindow::PostDirectory(const std::string& path)
{
	// Must run before the lock is taken, since ShownDirectory locks the same mutex, which is not
	// recursive. A relative path starts at the directory last asked for, even if the window has
	// not reached it yet.
	std::string resolved = ResolvePanelPath(path, ShownDirectory(), fHome);
	{
		std::lock_guard<std::mutex> lock(fDirectoryLock);
		// Set before posting, so that GetPanelDirectory answers with the new directory at once.
		fSharedDirectory = resolved;
	}
	BMessage message(kMsgSetDirectory);
	message.AddString("path", resolved.c_str());
	PostMessage(&message);
}


void
PanelWindow::PostRefresh()
{
	PostMessage(kMsgReload);
}


void
PanelWindow::PostButtonLabel(bool openButton, const char* label)
{
	BMessage message(kMsgButtonLabel);
	message.AddBool("open", openButton);
	// A null label is sent as empty text and so blanks the button.
	message.AddString("label", label != nullptr ? label : "");
	PostMessage(&message);
}


std::string
PanelWindow::ShownDirectory() const
{
	std::lock_guard<std::mutex> lock(fDirectoryLock);
	return fSharedDirectory;
}


void
PanelWindow::_Navigate(const std::string& path, const std::string& select)
{
	fDirectory = path;
	{
		std::lock_guard<std::mutex> lock(fDirectoryLock);
		fSharedDirectory = path;
	}
	// The field is set even if the directory turns out to be unreadable. _Open takes any
	// difference between the field and fDirectory as a path typed but not entered, so the two must
	// agree here.
	fLocation->SetText(path.c_str());
	fList->ScrollTo(0, 0);
	std::vector<std::string> names;
	if (!select.empty())
		names.push_back(select);
	_Reload(names);
}


void
PanelWindow::_Reload(const std::vector<std::string>& select)
{
	std::vector<PanelEntry> entries;
	status_t status = ReadPanelDirectory(fDirectory, fHidden, &entries);
	// The old rows go only after the reading is done. The names in select are copies and outlive
	// them.
	_ClearList();
	fTypeAhead.clear();
	if (status != B_OK) {
		BString error;
		error << "Cannot read \"" << fDirectory.c_str() << "\": " << strerror_status(status);
		// The error is the only row, and its IsError mark keeps it out of type-ahead, selection
		// and sending.
		fItems.push_back(std::make_unique<PanelItem>(error.String()));
		fList->AddItem(fItems.back().get());
		return;
	}
	fItems.reserve(entries.size());
	std::vector<BListItem*> rows;
	for (PanelEntry& entry : entries) {
		if (!_Accepts(entry))
			continue;
		// Asked before the entry is moved into its row.
		bool allowed = _Allowed(entry);
		fItems.push_back(std::make_unique<PanelItem>(std::move(entry), allowed));
		// Added to both containers in step, so index i means the same row in fItems and fList; the
		// selection below and _TypeAhead depend on that.
		fList->AddItem(fItems.back().get());
	}
	// Selects by name, since positions may have changed. The true extends the selection instead of
	// replacing it, and a name no longer listed is passed over.
	for (const std::string& name : select) {
		for (size_t i = 0; i < fItems.size(); i++) {
			if (fItems[i]->Entry().name == name)
				fList->Select(static_cast<int32>(i), true);
		}
	}
	fList->ScrollToSelection();
}


void
PanelWindow::_ClearList()
{
	// MakeEmpty forgets the pointers without deleting the rows; fItems then frees them. The other
	// order would leave the list pointing to freed rows.
	if (fList != nullptr)
		fList->MakeEmpty();
	fItems.clear();
}


std::vector<std::string>
PanelWindow::_SelectedNames() const
{
	std::vector<std::string> names;
	// CurrentSelection(i) gives the list index of the i-th selected row and a negative number
	// after the last.
	for (int32 i = 0, index; (index = fList->CurrentSelection(i)) >= 0; i++) {
		auto* item = static_cast<PanelItem*>(fList->ItemAt(index));
		if (!item->IsError())
			names.push_back(item->Entry().name);
	}
	return names;
}


bool
PanelWindow::_Allowed(const PanelEntry& entry) const
{
	// With only B_FILE_NODE (0x01) allowed, a link (0x02) fails this test, but one that leads to a
	// file passes the next as 0x01. A link that leads nowhere is not enterable and so counts as a
	// file too.
	if ((entry.flavor & fFlavors) != 0)
		return true;
	// A link also counts as what it leads to.
	if (entry.flavor == B_SYMLINK_NODE)
		return ((entry.enterable ? B_DIRECTORY_NODE : B_FILE_NODE) & fFlavors) != 0;
	return false;
}


bool
PanelWindow::_Accepts(const PanelEntry& entry)
{
	// An entry the filter refuses is not listed at all, whereas one that fails _Allowed is listed
	// but not sent.
	if (fFilter == nullptr)
		return true;
	BNode node(&entry.ref);
	// The filter takes a non-const stat, so it gets a copy and cannot change the entry's own.
	struct stat st = entry.st;
	return fFilter->Filter(&entry.ref, &node, &st, TypeName(entry));
}


void
PanelWindow::_ToggleHidden()
{
	fHidden = fHidden == HiddenEntries::Hide ? HiddenEntries::Show : HiddenEntries::Hide;
	// The label names what the next click does, not the present state.
	fHiddenButton->SetLabel(fHidden == HiddenEntries::Hide ? kShowHiddenLabel
		: kHideHiddenLabel);
	// The selection is kept by name; selected dot entries drop out when hidden ones are turned
	// off.
	_Reload(_SelectedNames());
}

}	// namespace BPrivate
