// The command side: dispatch, the style commands and their marks, the
// selection commands, the refresh warning, the menus' selection state, the
// error alert and closing through the application.

#include "FileWindow.h"

#include <Alert.h>
#include <AppDefs.h>
#include <Application.h>
#include <ListView.h>
#include <Menu.h>
#include <MenuItem.h>

#include <AttributeItem.h>
#include <Exception.h>
#include <NameText.h>

#include "AppMessages.h"

namespace {

// Data menu positions: the byte orders first, then a separator, then the
// data views.
constexpr int32 kFirstDataViewItem = 3;
constexpr int32 kLastDataViewItem = 6;

}	// namespace


void
FileWindow::MessageReceived(BMessage* message)
{
	// View commands are tried first; one that returns true never reaches the switch below.
	if (_ViewCommand(message->what))
		return;
	switch (message->what) {
		case B_SIMPLE_DATA:
			// The infinite timeout makes the send wait for room in the application's port, so a
			// drop is not lost because the queue is full.
			be_app_messenger.SendMessage(message, nullptr, B_INFINITE_TIMEOUT);
			break;

		case MsgEditCut:
			// One guarded step: a copy that fails removes nothing.
			_Guarded([this] { CutNodeAttribs(); });
			break;
		case MsgEditCopy:
			_Guarded([this] { CopyNodeAttribs(); });
			break;
		case MsgEditPaste:
			_Guarded([this] { PasteNodeAttribs(); });
			break;
		case MsgEditDelete:
			_Guarded([this] { RemoveNodeAttribs(); });
			break;

		case MsgRefreshList:
			_AskRefresh();
			break;
		case MsgSelectAll:
			_SelectAll();
			break;
		case MsgSelectNone:
			listView->DeselectAll();
			break;
		case MsgInvertSelection:
			_InvertSelection();
			break;
		case MsgSelectionChanged:
			SelectionChanged();
			break;
		case MsgInvokeRows:
			OpenInspectors(message);
			break;
		case MsgNewAttribute:
			OpenAttributeEditor(nullptr);
			break;
		case MsgEditAttribute:
			_EditCommand(message);
			break;
		case MsgAttributeSaved:
			_AttributeSaved(message);
			break;
		case MsgInspectorClosed:
		{
			int64 id = 0;
			if (message->FindInt64("id", &id) == B_OK)
				_ForgetInspector(id);
			break;
		}

		default:
			BWindow::MessageReceived(message);
			break;
	}
}


bool
FileWindow::_ViewCommand(uint32 command)
{
	switch (command) {
		case MsgEndianLittle:
			_SetEndian(LittleEndian);
			return true;
		case MsgEndianBig:
			_SetEndian(BigEndian);
			return true;

		case MsgDataViewDefault:
			_SetDataView(DataViewDefault);
			return true;
		case MsgDataViewHex:
			_SetDataView(DataViewHex);
			return true;
		case MsgDataViewString:
			_SetDataView(DataViewString);
			return true;
		case MsgDataViewCString:
			_SetDataView(DataViewCString);
			return true;

		case MsgTypeViewDefault:
			_SetTypeView(TypeViewDefault);
			return true;
		case MsgTypeViewHex:
			_SetTypeView(TypeViewHex);
			return true;
		case MsgTypeViewString:
			_SetTypeView(TypeViewString);
			return true;
	}
	return false;
}


// Runs one command and turns a thrown Exception into an alert, so the message loop goes on. Other
// exception types pass through.
template<typename Command>
void
FileWindow::_Guarded(Command command)
{
	try {
		command();
	} catch (Exception* exception) {
		BString text;
		{
			// Exceptions are thrown as pointers here, so the catcher owns them; this one is freed
			// before the alert starts waiting for the user.
			std::unique_ptr<Exception> owned(exception);
			text = owned->message;
		}
		// failureText replaces the message only when failureMessage matches the exception just
		// caught. Both are cleared on each failure, so a later exception with the same message
		// cannot show the old text.
		if (text == failureMessage && failureText.Length() > 0)
			text = failureText;
		failureMessage = "";
		failureText = "";
		ShowErrorMessage(text);
	}
}


// Applies to the selected attribute rows only; text rows are stepped over. Nothing here changes
// the selection, so counting i up visits each selected row once, until CurrentSelection returns a
// negative index.
void
FileWindow::_SetEndian(DataEndian endian)
{
	if (rowCount <= 0)
		return;
	dataMenu->ItemAt(0)->SetMarked(endian == LittleEndian);
	dataMenu->ItemAt(1)->SetMarked(endian == BigEndian);
	int32 index;
	for (int32 i = 0; (index = listView->CurrentSelection(i)) >= 0; i++) {
		if (AttributeItem* row = _AttributeRowAt(index); row != nullptr) {
			row->SetEndian(endian);
			listView->InvalidateItem(index);
		}
	}
}


void
FileWindow::_SetDataView(DataView style)
{
	if (rowCount <= 0)
		return;
	// The view's enum value is its offset from item 3, so a value of 2 marks item 5 and unmarks 3,
	// 4 and 6. Enum and menu must keep the same order.
	for (int32 i = kFirstDataViewItem; i <= kLastDataViewItem; i++)
		dataMenu->ItemAt(i)->SetMarked(i == kFirstDataViewItem + static_cast<int32>(style));
	int32 index;
	for (int32 i = 0; (index = listView->CurrentSelection(i)) >= 0; i++) {
		if (AttributeItem* row = _AttributeRowAt(index); row != nullptr) {
			row->SetDataViewStyle(style);
			listView->InvalidateItem(index);
		}
	}
}


void
FileWindow::_SetTypeView(TypeView style)
{
	if (rowCount <= 0)
		return;
	// The Type menu, in radio mode, has already marked the chosen item.
	int32 index;
	for (int32 i = 0; (index = listView->CurrentSelection(i)) >= 0; i++) {
		if (AttributeItem* row = _AttributeRowAt(index); row != nullptr) {
			row->SetTypeViewStyle(style);
			listView->InvalidateItem(index);
		}
	}
}


void
FileWindow::_SelectAll()
{
	// Select takes an inclusive range, hence the last index; without the check an empty list would
	// pass -1.
	if (rowCount > 0)
		listView->Select(0, rowCount - 1, false);
}


void
FileWindow::_InvertSelection()
{
	for (int32 j = 0; j < rowCount; j++) {
		BListItem* row = listView->ItemAt(j);
		if (row == nullptr)
			continue;
		// Extending keeps what the pass has already selected; a plain Select would clear it. With
		// rows 0 and 2 of four selected, the pass ends with 1 and 3.
		if (row->IsSelected())
			listView->Deselect(j);
		else
			listView->Select(j, true);
	}
}


void
FileWindow::_AskRefresh()
{
	BString text("Warning!\n\n");
	text << NameText::Escaped(nodePath);
	text << "\n\nIf you refresh the attributes list, you won't be able to restore the "
		"original attributes. Are you sure you want to do this?";
	auto* alert = new BAlert("Refresh list", text.String(), "Yes", "No", nullptr,
		B_WIDTH_AS_USUAL, B_WARNING_ALERT);
	// Go waits for the answer and returns the button's index: Escape counts as No, and only Yes,
	// index 0, refreshes.
	alert->SetShortcut(1, B_ESCAPE);
	if (alert->Go() == 0)
		Refresh();
}


// Brings the menus in line with the selection: an empty one disables the commands and leaves the
// marks alone, a single attribute row shows its own styles, and several rows or a text row show no
// marks.
void
FileWindow::SelectionChanged()
{
	_UpdateEditItems();
	const int32 first = listView->CurrentSelection(0);
	if (first < 0 || rowCount <= 0) {
		viewStyleMenu->SetEnabled(false);
		cutItem->SetEnabled(false);
		copyItem->SetEnabled(false);
		deleteItem->SetEnabled(false);
		return;
	}

	for (int32 i = 0; i <= kLastDataViewItem; i++)
		dataMenu->ItemAt(i)->SetMarked(false);
	AttributeItem* row = _AttributeRowAt(first);
	if (listView->CurrentSelection(1) == -1 && row != nullptr) {
		dataMenu->ItemAt(row->Endian() == BigEndian ? 1 : 0)->SetMarked(true);
		int32 dataItem = kFirstDataViewItem;
		// A value outside the three listed falls back to the default item, so no unexpected value
		// is used as a menu offset.
		switch (row->DataViewStyle()) {
			case DataViewHex:
			case DataViewString:
			case DataViewCString:
				dataItem += static_cast<int32>(row->DataViewStyle());
				break;
			default:
				break;
		}
		dataMenu->ItemAt(dataItem)->SetMarked(true);
		int32 typeItem = 0;
		if (row->TypeViewStyle() == TypeViewHex || row->TypeViewStyle() == TypeViewString)
			typeItem = static_cast<int32>(row->TypeViewStyle());
		typeMenu->ItemAt(typeItem)->SetMarked(true);
	} else if (BMenuItem* marked = typeMenu->FindMarked(); marked != nullptr) {
		marked->SetMarked(false);
	}

	viewStyleMenu->SetEnabled(true);
	cutItem->SetEnabled(true);
	copyItem->SetEnabled(true);
	deleteItem->SetEnabled(true);
}


// Every error alert of the window is built here.
void
FileWindow::ShowErrorMessage(BString message)
{
	auto* alert = new BAlert("Error", message.String(), "OK", nullptr, nullptr,
		B_WIDTH_AS_USUAL, B_STOP_ALERT);
	alert->Go();
}


bool
FileWindow::QuitRequested()
{
	// Returning false keeps the window from quitting here: closing is left to the application,
	// which learns from this message which window is meant, by pointer and by messenger.
	BMessage closing(MsgWindowClosing);
	closing.AddPointer("window", this);
	BMessenger identity(this);
	closing.AddData(kWindowIdentityField, B_MESSENGER_TYPE, &identity, sizeof(identity));
	be_app_messenger.SendMessage(&closing, nullptr, B_INFINITE_TIMEOUT);
	return false;
}
