// Changing the node: removing the selected attributes, writing one, and
// moving attributes through the system clipboard.

#include "FileWindow.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include <Alert.h>
#include <Clipboard.h>
#include <ListView.h>
#include <Message.h>
#include <Node.h>

#include <AttributeItem.h>
#include <ErrorReason.h>
#include <Exception.h>
#include <NameText.h>
#include <RowText.h>

#include "ClipboardLock.h"
#include "LooperLock.h"
#include "ReplaceQuestion.h"

namespace {

constexpr const char* kTextField = "text/plain";


bool
WroteWhole(ssize_t written, uint32 size)
{
	return written >= 0 && static_cast<uint64>(written) == size;
}


// The status of a write that was not whole; a short count has none.
status_t
WriteStatus(ssize_t written)
{
	return written < 0 ? static_cast<status_t>(written) : B_ERROR;
}


// Names are compared byte for byte.
std::string
Key(const BString& name)
{
	return std::string(name.String(), static_cast<size_t>(name.Length()));
}


// Whether the node holds the attribute exactly as record has it: type,
// size and every byte.
bool
NodeHolds(const BNode& node, const Attribute& record)
{
	attr_info info = {};
	if (node.GetAttrInfo(record.name.String(), &info) != B_OK || info.type != record.type
		|| info.size != static_cast<off_t>(record.size))
		return false;
	if (record.size == 0)
		return true;
	auto bytes = std::make_unique_for_overwrite<uint8[]>(record.size);
	ssize_t read = node.ReadAttr(record.name.String(), 0, 0, bytes.get(), record.size);
	return WroteWhole(read, record.size) && memcmp(bytes.get(), record.data, record.size) == 0;
}


// The one alert of a paste whose clipboard held bad items.
BString
BadItemsText(const BString& firstReason, int32 failed)
{
	BString text("Error copying attribute from clipboard: ");
	text << firstReason;
	if (failed > 1)
		text << " (" << failed << " items failed)";
	return text;
}

}	// namespace


void
FileWindow::RemoveNodeAttribs()
{
	if (rowCount <= 0)
		return;
	std::unique_ptr<BNode> node = GetNode();

	// The row handled last has left the list, so the first selected row is
	// the next one; a text row selected with them is stepped over.
	int32 skipped = 0;
	int32 index;
	while ((index = listView->CurrentSelection(skipped)) >= 0) {
		AttributeItem* row = _AttributeRowAt(index);
		if (row == nullptr) {
			skipped++;
			continue;
		}
		_RemoveAttribute(node, row, index);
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
		_Throw("Error writing attribute", attribute->name, WriteStatus(written));
}


std::vector<AttributeItem*>
FileWindow::_CopySelection(int32* skipped)
{
	*skipped = 0;
	std::vector<AttributeItem*> copied;
	BString text;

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
		// An item that cannot be built whole does not go: Paste would find
		// it short, and Cut would remove what nobody can paste.
		std::unique_ptr<BMessage> message;
		if (row->Record()->readStatus == ReadNoError)
			message = row->Record()->GetMessage();
		if (message == nullptr
			|| data->AddMessage(AttributeClipboardType, message.get()) != B_OK) {
			(*skipped)++;
			continue;
		}
		copied.push_back(row);
		text << RowText::Line(*row);
	}
	// Other programs get the rows as text beside the items; the items stay
	// what Paste reads.
	if (!copied.empty()
		&& data->AddData(kTextField, B_MIME_TYPE, text.String(), text.Length()) != B_OK)
		throw new Exception("Can't get clipboard data", 0);
	// Cut removes what it copied only once the copy is published: a commit
	// that fails must not lose the attributes.
	if (be_clipboard->Commit() != B_OK)
		throw new Exception("Can't commit clipboard data", 0);
	return copied;
}


void
FileWindow::_WarnCopySkipped(int32 skipped, int32 changed)
{
	if (skipped <= 0 && changed <= 0)
		return;
	BString text;
	if (skipped > 0)
		text << "Some of the selected attributes couldn't be copied due to some read error.";
	if (changed > 0) {
		if (skipped > 0)
			text << "\n\n";
		text << "Some of the selected attributes changed on the node since the list was "
			"read; they were copied as listed and left on the node.";
	}
	auto* alert = new BAlert("CopyAttribSkip", text.String(), "OK", nullptr, nullptr,
		B_WIDTH_AS_USUAL, B_WARNING_ALERT);
	alert->Go();
}


void
FileWindow::CopyNodeAttribs()
{
	if (rowCount <= 0)
		return;
	int32 skipped = 0;
	_CopySelection(&skipped);
	_WarnCopySkipped(skipped, 0);
}


void
FileWindow::CutNodeAttribs()
{
	if (rowCount <= 0)
		return;
	int32 skipped = 0;
	const std::vector<AttributeItem*> copied = _CopySelection(&skipped);
	int32 changed = 0;
	try {
		changed = _RemoveCopied(copied);
	} catch (Exception*) {
		_WarnCopySkipped(skipped, 0);
		throw;
	}
	_WarnCopySkipped(skipped, changed);
}


int32
FileWindow::_RemoveCopied(const std::vector<AttributeItem*>& rows)
{
	if (rows.empty())
		return 0;
	std::unique_ptr<BNode> node = GetNode();
	const std::unordered_set<AttributeItem*> copied(rows.begin(), rows.end());

	// Rows left behind stay selected; the n-th selected row is the next.
	int32 changed = 0;
	int32 kept = 0;
	int32 index;
	while ((index = listView->CurrentSelection(kept)) >= 0) {
		AttributeItem* row = _AttributeRowAt(index);
		if (row == nullptr || copied.count(row) == 0) {
			kept++;
			continue;
		}
		// What the node holds now may be newer than the row: only the
		// bytes that went to the clipboard may go from the node.
		if (!NodeHolds(*node, *row->Record())) {
			changed++;
			kept++;
			continue;
		}
		_RemoveAttribute(node, row, index);
	}
	return changed;
}


int32
FileWindow::_AskPasteExists(const BString& name)
{
	return ReplaceQuestion::Ask(name);
}


void
FileWindow::_RemoveAttribute(std::unique_ptr<BNode>& node, const AttributeItem* row,
	int32 index)
{
	if (const status_t status = node->RemoveAttr(row->Record()->name.String());
		status != B_OK) {
		node.reset();
		_Throw("Error removing attribute", row->Record()->name, status);
	}
	_RemoveAttributeRow(index);
}


void
FileWindow::PasteNodeAttribs()
{
	int32 failed = 0;
	BString firstReason;
	std::vector<std::unique_ptr<Attribute>> records = _ReadPastedRecords(&failed, &firstReason);
	if (failed > 0)
		ShowErrorMessage(BadItemsText(firstReason, failed));
	if (records.empty()) {
		ShowErrorMessage("Nothing to paste.");
		return;
	}

	std::unique_ptr<BNode> node = GetNode();
	// Kept in step with the rows this paste adds and removes: each record
	// finds its namesakes without comparing it with every row.
	RowsByName rowsByName = _IndexRowsByName();
	for (std::unique_ptr<Attribute>& record : records)
		_PasteRecord(*node, record, rowsByName);
}


std::vector<std::unique_ptr<Attribute>>
FileWindow::_ReadPastedRecords(int32* failed, BString* firstReason)
{
	std::vector<std::unique_ptr<Attribute>> records;
	ClipboardLock clipboard(be_clipboard);
	if (!clipboard.IsLocked())
		throw new Exception("Can't lock clipboard", 0);
	BMessage* data = be_clipboard->Data();
	if (data == nullptr)
		throw new Exception("Can't get clipboard data", 0);

	// No alert while the clipboard is held: the items are only read here,
	// and what was wrong with them is told once, afterwards. Message-typed
	// items need not be messages: each one is counted, so that one that is
	// not is told about and those after it are still read.
	type_code type = 0;
	int32 count = 0;
	if (data->GetInfo(AttributeClipboardType, &type, &count) != B_OK
		|| type != B_MESSAGE_TYPE)
		count = 0;

	LooperLock window(this);
	BMessage scratch;
	for (int32 i = 0; i < count; i++) {
		try {
			if (data->FindMessage(AttributeClipboardType, i, &scratch) != B_OK)
				throw new Exception("not an attribute message", 0);
			auto record = std::make_unique<Attribute>(&scratch);
			// An empty name would write the bare prefix as an xattr.
			if (record->name.Length() == 0)
				throw new Exception("empty name", 0);
			records.push_back(std::move(record));
		} catch (Exception* exception) {
			std::unique_ptr<Exception> owned(exception);
			if ((*failed)++ == 0)
				*firstReason = owned->message;
		}
	}
	return records;
}


FileWindow::RowsByName
FileWindow::_IndexRowsByName() const
{
	RowsByName rowsByName;
	for (int32 i = 0; i < listView->CountItems(); i++) {
		if (AttributeItem* row = _AttributeRowAt(i); row != nullptr)
			rowsByName[Key(row->Record()->name)].push_back(row);
	}
	return rowsByName;
}


void
FileWindow::_PasteRecord(BNode& node, std::unique_ptr<Attribute>& record, RowsByName& rows)
{
	const std::string key = Key(record->name);
	// The rows are a snapshot that another program or a failed listing may
	// have left short: the node is asked too. A node that cannot tell is
	// taken to hold the name; a name it cannot hold at all has nothing
	// there to replace.
	auto shown = rows.find(key);
	attr_info info = {};
	const status_t held = node.GetAttrInfo(record->name.String(), &info);
	if ((shown != rows.end() && !shown->second.empty())
		|| (held != B_ENTRY_NOT_FOUND && held != B_BAD_VALUE && held != B_NAME_TOO_LONG)) {
		// Anything but Continue is Skip, also a question given up on
		// unanswered (quitting, no display): later ones then give up at
		// once, so the rest of the paste ends without waiting.
		if (_AskPasteExists(record->name) != 0)
			return;
	}

	ssize_t written = node.WriteAttr(record->name.String(), record->type, 0, record->data,
		record->size);
	if (!WroteWhole(written, record->size)) {
		ShowErrorMessage(ErrorReason::Explained("Error writing attribute",
			NameText::Escaped(record->name), WriteStatus(written)));
		return;
	}
	// The rows of that name showed what the node held before: they leave
	// only now, so a failed write keeps them.
	AttributeItem* added = _AppendAttributeRow(record.get());
	std::vector<AttributeItem*>& namesakes = rows[key];
	for (AttributeItem* row : namesakes)
		_RemoveAttributeRow(listView->IndexOf(row));
	namesakes.assign(1, added);
	record.reset();
}
