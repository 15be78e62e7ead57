// Changing the node: removing the selected attributes, writing one, and
// moving attributes through the system clipboard.

#include "FileWindow.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include <Alert.h>
#include <Clipboard.h>
#include <ListView.h>
#include <Message.h>
#include <Node.h>

#include <AttributeItem.h>
#include <Exception.h>

#include "ClipboardLock.h"
#include "LooperLock.h"

namespace {

bool
WroteWhole(ssize_t written, uint32 size)
{
	return written >= 0 && static_cast<uint64>(written) == size;
}


// Names are compared byte for byte.
std::string
Key(const BString& name)
{
	return std::string(name.String(), static_cast<size_t>(name.Length()));
}

}	// namespace


void
FileWindow::RemoveNodeAttribs(RemoveScope scope)
{
	if (rowCount <= 0)
		return;
	std::unique_ptr<BNode> node = GetNode();

	// The row handled last has left the list, so the n-th selected row is
	// the next one; rows Cut leaves behind are stepped over.
	int32 skipped = 0;
	int32 index;
	while ((index = listView->CurrentSelection(skipped)) >= 0) {
		AttributeItem* row = _AttributeRowAt(index);
		if (row == nullptr || (scope == RemoveScope::CopiedOnly
				&& row->Record()->readStatus != ReadNoError)) {
			skipped++;
			continue;
		}
		if (node->RemoveAttr(row->Record()->name.String()) != B_OK) {
			node.reset();
			throw new Exception("Error removing attribute", 0);
		}
		_RemoveAttributeRow(index);
	}
}


void
FileWindow::WriteNodeAttrib(const Attribute* attribute)
{
	std::unique_ptr<BNode> node = GetNode();
	ssize_t written = node->WriteAttr(attribute->name.String(), attribute->type, 0,
		attribute->data, attribute->size);
	node.reset();
	if (!WroteWhole(written, attribute->size))
		throw new Exception("Error writing attribute", 0);
}


void
FileWindow::CopyNodeAttribs()
{
	if (rowCount <= 0)
		return;
	int32 skipped = 0;

	ClipboardLock clipboard(be_clipboard);
	if (!clipboard.IsLocked())
		throw new Exception("Can't lock clipboard", 0);
	be_clipboard->Clear();
	BMessage* data = be_clipboard->Data();
	if (data == nullptr)
		throw new Exception("Can't get clipboard data", 0);

	int32 index;
	for (int32 i = 0; (index = listView->CurrentSelection(i)) >= 0; i++) {
		AttributeItem* row = _AttributeRowAt(index);
		if (row == nullptr)
			continue;
		if (row->Record()->readStatus != ReadNoError) {
			skipped++;
			continue;
		}
		std::unique_ptr<BMessage> message = row->Record()->GetMessage();
		data->AddMessage(AttributeClipboardType, message.get());
	}
	// Cut removes what it copied only once the copy is published: a commit
	// that fails must not lose the attributes.
	if (be_clipboard->Commit() != B_OK)
		throw new Exception("Can't commit clipboard data", 0);
	clipboard.Unlock();

	if (skipped > 0) {
		auto* alert = new BAlert("CopyAttribSkip",
			"Some of the selected attributes couldn't be copied due to some read error.",
			"OK", nullptr, nullptr, B_WIDTH_AS_USUAL, B_WARNING_ALERT);
		alert->Go();
	}
}


void
FileWindow::PasteNodeAttribs()
{
	BMessage scratch;
	std::vector<std::unique_ptr<Attribute>> records;

	{
		ClipboardLock clipboard(be_clipboard);
		if (!clipboard.IsLocked())
			throw new Exception("Can't lock clipboard", 0);
		BMessage* data = be_clipboard->Data();
		if (data == nullptr)
			throw new Exception("Can't get clipboard data", 0);

		LooperLock window(this);
		for (int32 i = 0; data->FindMessage(AttributeClipboardType, i, &scratch) == B_OK;
				i++) {
			try {
				records.push_back(std::make_unique<Attribute>(&scratch));
			} catch (Exception* exception) {
				std::unique_ptr<Exception> owned(exception);
				BString text("Error copying attribute from clipboard: ");
				text << owned->message;
				ShowErrorMessage(text);
			}
		}
	}

	if (records.empty()) {
		ShowErrorMessage("Nothing to paste.");
		return;
	}

	std::unique_ptr<BNode> node = GetNode();

	// The attribute rows by name, in list order, kept in step with the rows
	// this paste adds and removes: each record finds its namesakes without
	// comparing it with every row.
	std::unordered_map<std::string, std::vector<AttributeItem*>> rowsByName;
	for (int32 i = 0; i < listView->CountItems(); i++) {
		if (AttributeItem* row = _AttributeRowAt(i); row != nullptr)
			rowsByName[Key(row->Record()->name)].push_back(row);
	}

	for (std::unique_ptr<Attribute>& record : records) {
		const std::string key = Key(record->name);
		bool write = true;
		// Rows the user agreed to replace; they leave the list only once the
		// write has succeeded, so a failed write keeps what the node holds.
		std::vector<AttributeItem*> replaced;
		if (auto found = rowsByName.find(key); found != rowsByName.end()) {
			for (AttributeItem* row : found->second) {
				BString prompt("You're going to paste an attribute named \n\n");
				prompt << record->name;
				prompt << "\n\nSince there's already one attribute with the same name, if "
					"you continue the existing attribute will be replaced with this one. "
					"Otherwise, you can skip this attribute and proceed with the next.";
				auto* alert = new BAlert("PasteExists", prompt.String(), "Continue", "Skip",
					nullptr, B_WIDTH_AS_USUAL, B_INFO_ALERT);
				if (alert->Go() == 0) {
					replaced.push_back(row);
					write = true;
				} else {
					write = false;
				}
			}
		}

		if (write) {
			ssize_t written = node->WriteAttr(record->name.String(), record->type, 0,
				record->data, record->size);
			if (WroteWhole(written, record->size)) {
				AttributeItem* added = _AppendAttributeRow(record.get());
				std::vector<AttributeItem*>& namesakes = rowsByName[key];
				for (AttributeItem* row : replaced) {
					namesakes.erase(std::find(namesakes.begin(), namesakes.end(), row));
					_RemoveAttributeRow(listView->IndexOf(row));
				}
				namesakes.push_back(added);
			} else {
				ShowErrorMessage("Error writing attribute");
			}
		}
		record.reset();
	}
}
