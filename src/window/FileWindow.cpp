// Construction, loading the node's attributes into records and rows, and
// the row bookkeeping that keeps rowCount equal to the attribute rows.

#include "FileWindow.h"

#include <AppDefs.h>
#include <Application.h>
#include <Entry.h>
#include <InterfaceDefs.h>
#include <ListView.h>
#include <Menu.h>
#include <MenuBar.h>
#include <MenuItem.h>
#include <Node.h>
#include <Path.h>
#include <ScrollView.h>
#include <StringItem.h>

#include <AttributeItem.h>
#include <ErrorReason.h>
#include <ListRows.h>
#include <Exception.h>
#include <NameText.h>

#include "FileWindowHost.h"
#include "LooperLock.h"

namespace {

// Also a marker: _ShowsNode compares textRow with this text to tell an empty node from a failure,
// so no failure text may equal it.
const char* const kNoAttributes = "File has no attributes.";
const char* const kListingFailed = "Error listing attributes.";


// Returns the item so that the caller can keep it or aim it elsewhere; without SetTarget its
// message goes to the window. A shortcut of 0 means none.
BMenuItem*
AddItem(BMenu* menu, const char* label, uint32 command, char shortcut = 0)
{
	auto* item = new BMenuItem(label, new BMessage(command), shortcut);
	menu->AddItem(item);
	return item;
}

}	// namespace


// The menus and the list must exist before Refresh, which uses both viewStyleMenu and listView.
FileWindow::FileWindow(BRect frame, entry_ref* ref)
	:
	BWindow(frame, "Attributes", B_DOCUMENT_WINDOW,
		B_ASYNCHRONOUS_CONTROLS | B_NOT_ZOOMABLE, B_CURRENT_WORKSPACE)
{
	nodeRef = *ref;

	// The node whose attributes are listed: a link itself, not its target
	// (which may be missing, or the link's own loop).
	BEntry entry(&nodeRef, false);
	BPath path;
	entry.GetPath(&path);
	// Path() is null when the path could not be found; nodePath is then empty and the title names
	// nothing.
	nodePath = path.Path() != nullptr ? path.Path() : "";
	BString title("Attributes of ");
	title << NameText::Printable(nodePath);
	SetTitle(title.String());

	auto* menuBar = new BMenuBar(BRect(0, 0, 10, 10), "MenuBar",
		B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, B_ITEMS_IN_ROW, true);
	_BuildMenus(menuBar);
	AddChild(menuBar);

	BRect listFrame = Bounds();
	// Read after AddChild, when the menu bar has taken its real height in place of the 10 it was
	// built with.
	listFrame.top += menuBar->Frame().Height() + 1;
	// The scroll view puts its bars outside the list's frame, so their room is taken off first.
	listFrame.right -= B_V_SCROLL_BAR_WIDTH;
	listFrame.bottom -= B_H_SCROLL_BAR_HEIGHT;
	_BuildList(listFrame);

	// This is only the state at opening. An application that is not a FileWindowHost leaves Paste
	// disabled.
	const auto* host = dynamic_cast<const FileWindowHost*>(be_app);
	pasteItem->SetEnabled(host != nullptr && host->ClipboardHasAttributes());

	rowCount = 0;
	textRow = kNoAttributes;
	Refresh();
	SelectionChanged();
	// The arrow keys work at once, without a click into the list first.
	listView->MakeFocus(true);
}


FileWindow::~FileWindow()
{
	// The list view does not own its rows, and it goes with the window's
	// views after this body.
	ClearList();
	// If no editor was opened or it has already gone, the send just fails, so no check is needed.
	editor.SendMessage(B_QUIT_REQUESTED);
}


void
FileWindow::_BuildMenus(BMenu* bar)
{
	auto* nodeMenu = new BMenu("Node", B_ITEMS_IN_COLUMN);
	AddItem(nodeMenu, "Open...", MsgOpenPanel, 'O')->SetTarget(be_app);
	// The same code as "Close all" below: here it reaches this window, there be_app.
	AddItem(nodeMenu, "Close ", B_QUIT_REQUESTED, 'W');
	AddItem(nodeMenu, "Refresh", MsgRefreshList, 'R');
	nodeMenu->AddSeparatorItem();
	AddItem(nodeMenu, "About...", B_ABOUT_REQUESTED)->SetTarget(be_app);
	bar->AddItem(nodeMenu);

	editMenu = new BMenu("Edit", B_ITEMS_IN_COLUMN);
	cutItem = AddItem(editMenu, "Cut", MsgEditCut, 'X');
	copyItem = AddItem(editMenu, "Copy", MsgEditCopy, 'C');
	pasteItem = AddItem(editMenu, "Paste", MsgEditPaste, 'V');
	deleteItem = AddItem(editMenu, "Delete", MsgEditDelete);
	editMenu->AddSeparatorItem();
	AddItem(editMenu, "Select all", MsgSelectAll);
	AddItem(editMenu, "Select none", MsgSelectNone);
	AddItem(editMenu, "Invert selection", MsgInvertSelection);
	editMenu->AddSeparatorItem();
	newItem = AddItem(editMenu, "New attribute...", MsgNewAttribute, 'N');
	editItem = AddItem(editMenu, "Edit attribute...", MsgEditAttribute, 'E');
	bar->AddItem(editMenu);

	viewStyleMenu = new BMenu("View style", B_ITEMS_IN_COLUMN);
	dataMenu = new BMenu("Data", B_ITEMS_IN_COLUMN);
	AddItem(dataMenu, "Intel (little endian)", MsgEndianLittle)->SetEnabled(false);
	AddItem(dataMenu, "PowerPC (big endian)", MsgEndianBig)->SetEnabled(false);
	dataMenu->AddSeparatorItem();
	AddItem(dataMenu, "Default", MsgDataViewDefault);
	AddItem(dataMenu, "Hex dump", MsgDataViewHex);
	AddItem(dataMenu, "String", MsgDataViewString);
	AddItem(dataMenu, "C String", MsgDataViewCString);
	viewStyleMenu->AddItem(dataMenu);
	typeMenu = new BMenu("Type", B_ITEMS_IN_COLUMN);
	AddItem(typeMenu, "Default", MsgTypeViewDefault);
	AddItem(typeMenu, "Hex dump", MsgTypeViewHex);
	AddItem(typeMenu, "String", MsgTypeViewString);
	// One mark at a time suits this menu. dataMenu holds two separate groups and is left out of
	// radio mode.
	typeMenu->SetRadioMode(true);
	viewStyleMenu->AddItem(typeMenu);
	bar->AddItem(viewStyleMenu);

	auto* windowsMenu = new BMenu("Windows", B_ITEMS_IN_COLUMN);
	AddItem(windowsMenu, "Show list", MsgShowWindowsList)->SetTarget(be_app);
	windowsMenu->AddSeparatorItem();
	AddItem(windowsMenu, "Close all", B_QUIT_REQUESTED, 'Q')->SetTarget(be_app);
	bar->AddItem(windowsMenu);
}


void
FileWindow::_BuildList(BRect frame)
{
	listView = new BListView(frame, "AttributesList", B_MULTIPLE_SELECTION_LIST,
		B_FOLLOW_ALL_SIDES, B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE);
	listView->SetSelectionMessage(new BMessage(MsgSelectionChanged));
	listView->SetInvocationMessage(new BMessage(MsgInvokeRows));
	// The scroll view takes the list as its child, so this one call attaches both to the window.
	AddChild(new BScrollView("ListScroll", listView, B_FOLLOW_ALL_SIDES, 0, true, true,
		B_NO_BORDER));
}


// Opens the node anew on each call. A BNode made from an entry_ref does not follow a link, in
// keeping with the constructor's BEntry.
std::unique_ptr<BNode>
FileWindow::GetNode()
{
	auto node = std::make_unique<BNode>(&nodeRef);
	if (const status_t status = node->InitCheck(); status != B_OK)
		_Throw("Error creating node.", BString(), status);
	return node;
}


// The texts are stored before the throw, since the Exception carries only the short message. It is
// thrown as a pointer, so whoever catches it must delete it.
void
FileWindow::_Throw(const char* message, const BString& name, status_t status)
{
	failureMessage = message;
	failureText = ErrorReason::Explained(message, name.Length() > 0 ? NameText::Escaped(name)
		: BString(), status);
	throw new Exception(message, 0);
}


// Reads the attributes into records first, then lets BuildList make the rows. One attribute that
// cannot be read still gets a record, and so a row, with its error; failing to open the node or to
// get a first name gives a text row instead.
void
FileWindow::Refresh()
{
	attributes.clear();
	ClearList();

	std::unique_ptr<BNode> node;
	try {
		node = GetNode();
	} catch (Exception* exception) {
		std::unique_ptr<Exception> owned(exception);
		_ShowTextRow(owned->message.String());
		return;
	}

	char name[B_ATTR_NAME_LENGTH];
	// The position in the listing is kept by the node object, which is new here, so this call
	// gives the first name.
	status_t status = node->GetNextAttrName(name);
	// An end at once is an empty node; any other failure there means the
	// names could not be listed, which must not read as an empty node.
	if (status != B_OK && status != B_ENTRY_NOT_FOUND) {
		_ShowTextRow(kListingFailed);
		return;
	}
	// A value that fits in a record is read here and copied into it; a
	// larger one is read into the array the record then takes.
	uint8 small[Attribute::kInlineSize];
	for (; status == B_OK; status = node->GetNextAttrName(name)) {
		uint32 type = 0;
		uint32 size = 0;
		std::unique_ptr<uint8[]> buffer;
		AttribReadError readStatus = ReadNoError;
		status_t failure = B_OK;

		attr_info info = {};
		if (status_t infoStatus = node->GetAttrInfo(name, &info); infoStatus != B_OK) {
			readStatus = ReadInfoError;
			failure = infoStatus;
		} else {
			type = info.type;
			size = static_cast<uint32>(info.size);
			uint8* target = small;
			// A value of exactly the inline size still goes into small.
			if (size > sizeof(small)) {
				buffer = std::make_unique_for_overwrite<uint8[]>(size);
				target = buffer.get();
			}
			ssize_t read = node->ReadAttr(name, 0, 0, target, size);
			// Reading 10 of 12 bytes counts as a failure: size becomes 0, so no partial value is
			// kept, but the type stays known.
			if (read < 0 || static_cast<size_t>(read) != size) {
				readStatus = ReadDataError;
				// A short read has no status of its own.
				failure = read < 0 ? static_cast<status_t>(read) : B_OK;
				size = 0;
				buffer.reset();
			}
		}
		// buffer is also null after a failed read. Size is then 0, so whatever small still holds
		// from an earlier attribute is not part of the record.
		if (buffer != nullptr) {
			attributes.push_back(std::make_unique<Attribute>(BString(name), type,
				std::move(buffer), size, readStatus));
		} else {
			attributes.push_back(std::make_unique<Attribute>(BString(name), type, size, small,
				readStatus));
		}
		attributes.back()->readFailure = failure;
	}
	// The records now hold everything, so the node is closed before any row is built.
	node.reset();

	BuildList();
}


// Leaves no row at all, not even a text row, so a caller that keeps the window must add one.
// Inspectors are told to close before the rows they are matched by are deleted.
void
FileWindow::ClearList()
{
	LooperLock lock(this);
	_CloseInspectors(nullptr);
	ListRows::DeleteAll(listView);
	rowCount = 0;
}


// Works from the records alone, without the node. Each row is given a plain pointer to its record,
// which stays valid when the vector grows because the records are held by unique_ptr. ClearList
// locks again inside this lock, which a looper allows within one thread.
void
FileWindow::BuildList()
{
	LooperLock lock(this);
	viewStyleMenu->SetEnabled(false);
	ClearList();

	// Set even when there are records, because _RemoveAttributeRow shows this text once the last
	// row goes.
	textRow = kNoAttributes;
	if (attributes.empty()) {
		listView->AddItem(new BStringItem(kNoAttributes, 0, true));
	} else {
		BListView::Batch batch(listView);
		for (const std::unique_ptr<Attribute>& record : attributes) {
			listView->AddItem(new AttributeItem(record.get(), AttrNoError, LittleEndian,
				DataViewDefault, TypeViewDefault));
		}
	}
	// The text row is not counted, so an empty node gives 0.
	rowCount = static_cast<int32>(attributes.size());
	_UpdateEditItems();
}


// After a failed listing this turns true while pasted rows are there, and false again when they
// have gone.
bool
FileWindow::_ShowsNode() const
{
	return rowCount > 0 || textRow == kNoAttributes;
}


AttributeItem*
FileWindow::_AttributeRowAt(int32 index) const
{
	// The cast gives null both for a text row and for the null that ItemAt returns outside the
	// list.
	return dynamic_cast<AttributeItem*>(listView->ItemAt(index));
}


AttributeItem*
FileWindow::_AppendAttributeRow(const Attribute* record)
{
	// With no attribute rows the list holds a text row, which ClearList takes out before the count
	// goes to 1.
	if (rowCount <= 0)
		ClearList();
	auto* row = new AttributeItem(record, AttrNoError, LittleEndian, DataViewDefault,
		TypeViewDefault);
	listView->AddItem(row);
	rowCount++;
	return row;
}


// index must be that of an attribute row: for any other, _CloseInspectors would get null and close
// every inspector, and rowCount would go wrong. The record and the attribute on the node are left
// as they are.
void
FileWindow::_RemoveAttributeRow(int32 index)
{
	_CloseInspectors(_AttributeRowAt(index));
	delete listView->RemoveItem(index);
	rowCount--;
	if (rowCount == 0)
		listView->AddItem(new BStringItem(textRow.String(), 0, true));
}


// Does not touch attributes; Refresh has emptied it before calling this.
void
FileWindow::_ShowTextRow(const char* text)
{
	LooperLock lock(this);
	ClearList();
	textRow = text;
	listView->AddItem(new BStringItem(text, 0, true));
	_UpdateEditItems();
}
