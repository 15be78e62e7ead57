#pragma once

// The window of one opened node: a menu bar and a list of the node's
// attributes, one AttributeItem row each, with the commands that change
// the rows' renderings, delete attributes and move them through the
// clipboard.
//
// Contract:
// - Constructed in the application thread, which then registers and shows
//   it; afterwards everything here runs in the window's own thread, one
//   message at a time, with the window locked. Alerts run synchronously in
//   that thread.
// - nodeRef and nodePath are set by the constructor and never change: the
//   application and the windows list read them without the lock.
// - pasteItem is enabled and disabled by the application from its own
//   thread (BMenuItem::SetEnabled is safe from any thread).
// - The window never closes itself: QuitRequested asks the application,
//   which locks and quits it.
//
// Ownership: the window owns its records (attributes) and the rows of its
// list (the list view does not own its items); the menus, items and views
// belong to the window once added to it. A node object lives for the one
// operation that opened it.
//
// rowCount is the number of attribute rows the list holds at every moment;
// the list holds a single text row ("File has no attributes." or a failure)
// exactly when it holds no attribute row.

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <EntryRef.h>
#include <Messenger.h>
#include <String.h>
#include <Window.h>

#include <Attribute.h>
#include <DataEndian.h>
#include <DataView.h>
#include <TypeView.h>

#include "FileWindowMessages.h"

class AttributeItem;
class BListItem;
class BListView;
class BMenu;
class BMenuItem;
class BNode;

class FileWindow : public BWindow {
public:
	FileWindow(BRect frame, entry_ref* ref);
	~FileWindow() override;

	void MessageReceived(BMessage* message) override;
	// Sends MsgWindowClosing to the application and answers false.
	bool QuitRequested() override;

	// Loading. GetNode throws Exception* ("Error creating node.") when the
	// node cannot be opened; the caller owns what it returns.
	std::unique_ptr<BNode> GetNode();
	void Refresh();
	void ClearList();
	void BuildList();

	// Commands.
	void SelectionChanged();
	void ShowErrorMessage(BString message);

	// Delete. Both throw Exception* on failure.
	void RemoveNodeAttribs();
	void WriteNodeAttrib(const Attribute* attribute);

	// The clipboard. All three throw Exception* when the clipboard (or,
	// for Cut and Paste, the node) cannot be used, and report everything
	// else with alerts. Cut removes only what went to the clipboard whole,
	// and of that only what the node still holds byte for byte; every
	// other selected row stays, selected, and the warning says so.
	void CopyNodeAttribs();
	void CutNodeAttribs();
	void PasteNodeAttribs();

	BMenu* editMenu = nullptr;
	BMenu* viewStyleMenu = nullptr;
	BMenu* dataMenu = nullptr;
	BMenu* typeMenu = nullptr;
	BMenuItem* cutItem = nullptr;
	BMenuItem* copyItem = nullptr;
	BMenuItem* deleteItem = nullptr;
	BListView* listView = nullptr;
	// The records of the last Refresh, in the node's listing order.
	std::vector<std::unique_ptr<Attribute>> attributes;
	int32 rowCount = 0;
	entry_ref nodeRef;
	BString nodePath;
	BMenuItem* pasteItem = nullptr;
	// Edit > "New attribute..." and "Edit attribute...", after the items
	// above.
	BMenuItem* newItem = nullptr;
	BMenuItem* editItem = nullptr;

	// Inspectors: one per invoked row at most, closed when the row leaves
	// the list or the window goes. Reached only by message.
	struct OpenInspector {
		const AttributeItem* row;
		BMessenger messenger;
		int64 id;
	};
	std::vector<OpenInspector> inspectors;
	// The invocation message: an inspector for each invoked attribute row,
	// at most kMaxInspectorsPerInvocation new ones.
	void OpenInspectors(const BMessage* invocation);
	static constexpr int32 kMaxInspectorsPerInvocation = 10;

	// The attribute editor: on row's record, or on a new attribute for
	// nullptr. One at a time; a second request brings it forward.
	void OpenAttributeEditor(const AttributeItem* row);
	// The open editor, if any.
	BMessenger Editor() const { return editor; }

private:
	void _BuildMenus(BMenu* bar);
	void _BuildList(BRect frame);

	// The byte order and view menus' commands; false for any other.
	bool _ViewCommand(uint32 command);
	void _SetEndian(DataEndian endian);
	void _SetDataView(DataView style);
	void _SetTypeView(TypeView style);
	void _SelectAll();
	void _InvertSelection();
	void _AskRefresh();
	// Runs one guarded command: an Exception it throws is shown and
	// released.
	template<typename Command> void _Guarded(Command command);

	// Puts the selected rows' records on the clipboard; the rows whose
	// items went there whole, in list order. skipped counts the others.
	std::vector<AttributeItem*> _CopySelection(int32* skipped);
	// Cut's second step: removes those of rows that the node still holds
	// as they were copied; how many it left because the node's changed.
	int32 _RemoveCopied(const std::vector<AttributeItem*>& rows);
	// The "CopyAttribSkip" warning, when anything was left behind.
	void _WarnCopySkipped(int32 skipped, int32 changed);
	// The "PasteExists" question: 0 Continue, 1 Skip (Esc, close box), -1
	// given up unanswered.
	int32 _AskPasteExists(const BString& name);
	// Paste's steps. The records of the clipboard's attribute items, with
	// the count of items that were not and the reason of the first.
	std::vector<std::unique_ptr<Attribute>> _ReadPastedRecords(int32* failed,
		BString* firstReason);
	// The attribute rows by name, in list order.
	using RowsByName = std::unordered_map<std::string, std::vector<AttributeItem*>>;
	RowsByName _IndexRowsByName() const;
	// Writes record (asking first when the name is taken) and puts its row
	// in place of its namesakes, keeping rows in step.
	void _PasteRecord(BNode& node, std::unique_ptr<Attribute>& record, RowsByName& rows);
	// Removes the attribute of row (at index) from node, then its row.
	void _RemoveAttribute(std::unique_ptr<BNode>& node, const AttributeItem* row, int32 index);

	// The attribute row at index, or nullptr for a text row or no row.
	AttributeItem* _AttributeRowAt(int32 index) const;
	// Appends a row for record and returns it; a text row gives way to it.
	AttributeItem* _AppendAttributeRow(const Attribute* record);
	// Takes the attribute row at index out and deletes it; the last one
	// brings back the text row of the last Refresh.
	void _RemoveAttributeRow(int32 index);
	// Replaces every row with one text row, which stays the window's text
	// row until the next Refresh.
	void _ShowTextRow(const char* text);
	// Throws Exception* with message, and keeps for the alert that shows
	// it the attribute's name (as alerts show names; may be empty) and the
	// system's reason.
	[[noreturn]] void _Throw(const char* message, const BString& name, status_t status);

	// Asks the inspector of row (nullptr: every inspector) to close.
	void _CloseInspectors(const AttributeItem* row);
	void _ForgetInspector(int64 id);
	// Sends the inspectors of row its record.
	void _UpdateInspectors(const AttributeItem* row);

	// Editing: the menu's Edit (the single selected row) or an
	// inspector's (its row), the list following what the editor wrote,
	// and the two items' enabled state.
	void _EditCommand(const BMessage* message);
	void _AttributeSaved(const BMessage* message);
	void _UpdateEditItems();
	// Whether the list shows the node's attributes (or that it has none),
	// not why it could not be read.
	bool _ShowsNode() const;
	BMessenger editor;
	int64 nextInspectorId = 1;

	// What the list shows without attribute rows: the placeholder, or why
	// the last Refresh could not list the node, which stays true after
	// rows pasted since have gone.
	BString textRow;
	// The last thrown failure's message and its alert text with the
	// reason; the alert uses the reason only for that same message.
	BString failureMessage;
	BString failureText;
};
