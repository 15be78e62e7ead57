// New attribute and Edit attribute: opening the editor, and the list and
// the inspectors following what it wrote.

#include "FileWindow.h"

#include <algorithm>

#include <ListView.h>
#include <MenuItem.h>
#include <Message.h>

#include <AttributeItem.h>
#include <ErrorReason.h>
#include <Exception.h>
#include <NameText.h>

#include "AttributeEditor.h"

void
FileWindow::_UpdateEditItems()
{
	// A window that could not open its node has nothing to add to.
	newItem->SetEnabled(_ShowsNode());
	const int32 first = listView->CurrentSelection(0);
	editItem->SetEnabled(rowCount > 0 && first >= 0 && listView->CurrentSelection(1) < 0
		&& _AttributeRowAt(first) != nullptr);
}


void
FileWindow::_EditCommand(const BMessage* message)
{
	const AttributeItem* row = nullptr;
	int64 id = 0;
	if (message->FindInt64("id", &id) == B_OK) {
		auto open = std::find_if(inspectors.begin(), inspectors.end(),
			[id](const OpenInspector& inspector) { return inspector.id == id; });
		if (open == inspectors.end())
			return;
		row = open->row;
	} else {
		// Exactly one attribute row, as the item's state says; the message
		// may come by other means.
		const int32 first = listView->CurrentSelection(0);
		if (first < 0 || listView->CurrentSelection(1) >= 0)
			return;
		row = _AttributeRowAt(first);
	}
	if (row != nullptr)
		OpenAttributeEditor(row);
}


void
FileWindow::OpenAttributeEditor(const AttributeItem* row)
{
	if (editor.IsValid()) {
		editor.SendMessage(MsgInspectorActivate);
		return;
	}
	// Without its value the dialog could only write a guess over it.
	if (row != nullptr && row->Record()->readStatus != ReadNoError) {
		ShowErrorMessage(ErrorReason::Explained("The attribute could not be read, so it "
			"cannot be edited.", NameText::Escaped(row->Record()->name),
			row->Record()->readFailure));
		return;
	}
	auto* dialog = new AttributeEditor(Frame(), nodeRef, row != nullptr ? row->Record() : nullptr,
		BMessenger(this));
	editor = BMessenger(dialog);
	dialog->Show();
}


void
FileWindow::_UpdateInspectors(const AttributeItem* row)
{
	std::unique_ptr<BMessage> record = row->Record()->GetMessage();
	if (record == nullptr)
		return;
	BMessage update(MsgInspectorUpdate);
	update.AddMessage("record", record.get());
	update.AddInt32("status", static_cast<int32>(row->Status()));
	for (const OpenInspector& inspector : inspectors) {
		if (inspector.row == row)
			inspector.messenger.SendMessage(&update);
	}
}


void
FileWindow::_AttributeSaved(const BMessage* message)
{
	BMessage recordMessage;
	if (message->FindMessage("record", &recordMessage) != B_OK)
		return;
	std::unique_ptr<Attribute> record;
	try {
		record = std::make_unique<Attribute>(&recordMessage);
	} catch (Exception* exception) {
		delete exception;
		return;
	}

	// The row the editor was opened on, while it shows the old name; and
	// the rows of the name written, whose value is now the new one.
	AttributeItem* edited = nullptr;
	const char* oldName = nullptr;
	if (message->FindString("old", &oldName) == B_OK && !message->GetBool("kept_old", false)) {
		for (int32 i = 0; i < listView->CountItems() && edited == nullptr; i++) {
			AttributeItem* row = _AttributeRowAt(i);
			if (row != nullptr && row->Record()->name == oldName)
				edited = row;
		}
	}
	std::vector<AttributeItem*> namesakes;
	for (int32 i = 0; i < listView->CountItems(); i++) {
		AttributeItem* row = _AttributeRowAt(i);
		if (row != nullptr && row != edited && row->Record()->name == record->name)
			namesakes.push_back(row);
	}

	// The edited row keeps its place; without one, a row of the name takes
	// the value; a name new to the list gets a row at the end.
	AttributeItem* target = edited;
	if (target == nullptr && !namesakes.empty()) {
		target = namesakes.front();
		namesakes.erase(namesakes.begin());
	}
	if (target != nullptr) {
		target->Initialize(record.get(), AttrNoError, LittleEndian, DataViewDefault,
			TypeViewDefault);
		listView->InvalidateItem(listView->IndexOf(target));
		_UpdateInspectors(target);
	} else
		_AppendAttributeRow(record.get());
	for (AttributeItem* row : namesakes)
		_RemoveAttributeRow(listView->IndexOf(row));
	SelectionChanged();
}
