/*
 * Mirrors the application's registry as list rows in the same order, so a row's index is also the
 * registry index the application looks up on invocation. Refresh rebuilds rows and title together
 * from the registry, and Show goes through it first. Between refreshes the rows stay as they were.
 */
#include "WindowsList.h"

#include <Application.h>
#include <ListView.h>
#include <ScrollView.h>
#include <StringItem.h>

#include <ListRows.h>
#include <NameText.h>

#include "AppMessages.h"
#include "FileWindow.h"

namespace {

// The thickness of the scroll bars the list leaves room for.
constexpr float kBarThickness = 14;

}	// namespace


WindowsList::WindowsList(std::vector<FileWindow*>* openWindows)
	:
	BWindow(BRect(490, 330, 639, 479), "Windows list", B_FLOATING_WINDOW_LOOK,
		B_NORMAL_WINDOW_FEEL, B_ASYNCHRONOUS_CONTROLS | B_NOT_MINIMIZABLE | B_NOT_ZOOMABLE,
		B_CURRENT_WORKSPACE),
	openWindows(openWindows)
{
	BRect frame = Bounds();
	// BScrollView sizes itself around its target, so the list gives up the bars' room first:
	// bounds of 149 by 149 leave 135 by 135.
	frame.right -= kBarThickness;
	frame.bottom -= kBarThickness;

	listView = new BListView(frame, "WindowsList", B_MULTIPLE_SELECTION_LIST,
		B_FOLLOW_ALL_SIDES, B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE);
	listView->SetInvocationMessage(new BMessage(MsgActivateWindow));
	listView->SetTarget(be_app);

	AddChild(new BScrollView("ListScroll", listView, B_FOLLOW_ALL_SIDES, 0, true, true,
		B_NO_BORDER));
}


WindowsList::~WindowsList()
{
	// BListView does not delete its items when it is destroyed.
	ListRows::DeleteAll(listView);
}


bool
WindowsList::QuitRequested()
{
	if (Lock()) {
		Hide();
		Unlock();
	}
	// Refusing the quit keeps the application's pointer to this window valid for the next Show.
	return false;
}


void
WindowsList::Show()
{
	Refresh();
	BWindow::Show();
}


void
WindowsList::Refresh()
{
	if (!Lock())
		return;

	ListRows::DeleteAll(listView);
	// Named as their titles name them: the node itself, as valid UTF-8.
	for (FileWindow* window : *openWindows)
		listView->AddItem(new BStringItem(NameText::Printable(window->nodePath).String()));
	SetTitle(_TitleFor(openWindows->size()).String());

	Unlock();
}


BString
WindowsList::_TitleFor(size_t count)
{
	// Zero takes the plural: "0 windows".
	if (count == 1)
		return "1 window";
	BString title;
	title << static_cast<unsigned long>(count) << " windows";
	return title;
}
