/*
 * Turns what the user typed into one write on the node and one message to the owner. The
 * constructor fills the name, type menu and value from a record; Save reads them back through
 * _NameAccepted and _ValueBytes before it opens the node. A check that fails leaves its reason in
 * a note and returns false, so the window stays, while errors from the node go to an alert. The
 * fOriginal members are set only in the constructor and are the baseline for telling an unchanged
 * value and a rename.
 */
#include "AttributeEditor.h"

#include <cmath>
#include <cstring>

#include <Alert.h>
#include <AppDefs.h>
#include <Button.h>
#include <InterfaceDefs.h>
#include <Menu.h>
#include <MenuBar.h>
#include <MenuField.h>
#include <MenuItem.h>
#include <Message.h>
#include <Node.h>
#include <TextControl.h>
#include <TextView.h>
#include <TypeConstants.h>
#include <XattrMapping.h>

#include <AttributeItem.h>
#include <ErrorReason.h>
#include <NameText.h>

#include "FileWindowMessages.h"
#include "NoteView.h"
#include "ReplaceQuestion.h"

namespace {

// No target is set for the items and buttons that carry these, so they arrive in this window's own
// MessageReceived.
enum : uint32 {
	kMsgSave = 'AEsv',
	kMsgCancel = 'AEcn',
	kMsgTypeChosen = 'AEty',
};

// The window cannot be resized, and the constructor mixes these with fixed coordinates, so a
// change here means checking its rectangles too.
constexpr float kWidth = 440;
constexpr float kHeight = 236;
constexpr float kMargin = 10;
constexpr float kDivider = 50;
constexpr float kButtonWidth = 75;

const char* const kPlainLabel = "plain xattr";


// The choice travels in the item's own message, so ChosenType needs no table beside the menu. The
// cast to int32 keeps the bits, and ChosenType casts back.
BMessage*
TypeMessage(uint32 type, bool plain)
{
	auto* message = new BMessage(kMsgTypeChosen);
	message->AddInt32("type", static_cast<int32>(type));
	message->AddBool("plain", plain);
	return message;
}


// Rounds down to whole pixels and keeps the corner from going below 0. Over a frame from (100,
// 100) to (499, 399), left is floor(100 + (399 - 440) / 2) = 79 and top is floor(100 + (299 - 236)
// / 2) = 131.
BRect
CentredOver(BRect over)
{
	float left = std::floor(over.left + (over.Width() - kWidth) / 2);
	float top = std::floor(over.top + (over.Height() - kHeight) / 2);
	// A BRect includes its right and bottom edges, hence the - 1: from 79 to 518 is 440 pixels.
	return BRect(std::max(0.0f, left), std::max(0.0f, top), std::max(0.0f, left) + kWidth - 1,
		std::max(0.0f, top) + kHeight - 1);
}

}	// namespace


// A null record means a new attribute: fOriginal is then an empty B_STRING_TYPE one, so the same
// lines below fill the name and type in both cases.
AttributeEditor::AttributeEditor(BRect over, const entry_ref& node, const Attribute* record,
	BMessenger owner)
	:
	BWindow(CentredOver(over), record != nullptr ? "Edit attribute" : "New attribute",
		B_MODAL_WINDOW_LOOK, B_MODAL_APP_WINDOW_FEEL,
		B_NOT_RESIZABLE | B_NOT_ZOOMABLE | B_NOT_MINIMIZABLE | B_ASYNCHRONOUS_CONTROLS),
	fNode(node),
	fOwner(owner),
	fEditing(record != nullptr),
	fOriginal(record != nullptr ? *record
		: Attribute(BString(), B_STRING_TYPE, 0, nullptr, ReadNoError))
{
	auto* background = new BView(Bounds(), "background", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
	background->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
	AddChild(background);
	const float right = kWidth - kMargin - 1;

	fName = new BTextControl(BRect(kMargin, kMargin, right, kMargin + 22), "name", "Name:",
		fOriginal.name.String(), nullptr);
	fName->SetDivider(kDivider);
	background->AddChild(fName);
	fNameNote = new NoteView(BRect(kMargin + kDivider, 34, right, 48), "name_note",
		NoteView::Style::Problem);
	background->AddChild(fNameNote);

	// An edited attribute is judged plain by its name, not by its type code. A new one starts as
	// typed.
	const bool plain = fEditing && XattrMapping::BeginsWithNamespace(fOriginal.name.String());
	fOriginalType = fOriginal.type;
	fOriginalPlain = plain;
	auto* menu = new BMenu("type");
	_BuildTypeMenu(menu, fOriginal.type, plain);
	fType = new BMenuField(BRect(kMargin, 52, right, 76), "type", "Type:", menu);
	fType->SetDivider(kDivider);
	background->AddChild(fType);
	fTypeNote = new NoteView(BRect(kMargin + kDivider, 78, right, 92), "type_note",
		NoteView::Style::Problem);
	background->AddChild(fTypeNote);

	background->AddChild(new NoteView(BRect(kMargin, 98, kMargin + kDivider - 2, 114),
		"value_label", NoteView::Style::Label, "Value:"));
	fValue = new BTextView(BRect(kMargin + kDivider, 96, right, 176), "value");
	background->AddChild(fValue);
	fValueNote = new NoteView(BRect(kMargin + kDivider, 178, right, 192), "value_note",
		NoteView::Style::Problem);
	background->AddChild(fValueNote);

	const float buttonTop = kHeight - kMargin - 24;
	auto* cancel = new BButton(BRect(right - 2 * kButtonWidth - 8, buttonTop,
		right - kButtonWidth - 8, buttonTop + 23), "cancel", "Cancel", new BMessage(kMsgCancel));
	background->AddChild(cancel);
	fSave = new BButton(BRect(right - kButtonWidth, buttonTop, right, buttonTop + 23), "save",
		"Save", new BMessage(kMsgSave));
	background->AddChild(fSave);
	// As the default button, Save gets a Return without modifiers even while the value view has
	// the focus.
	fSave->MakeDefault(true);

	if (fEditing) {
		// Format fills fOriginalText even when it returns false, then with hex. _ValueBytes
		// compares against that same text, which is what keeps the promise in the note.
		if (!ValueText::Format(fOriginal.type, plain ? ValueText::Form::Plain
				: ValueText::Form::Typed, fOriginal.data, fOriginal.size, &fOriginalText))
			fValueNote->SetText("Shown as hex bytes: kept as they are unless you change them.");
		fValue->SetText(fOriginalText.String());
		fValue->MakeFocus(true);
		// With everything selected, the first character typed replaces the old value.
		fValue->SelectAll();
	} else
		fName->MakeFocus(true);
}


// Marks one item. chosen can be null at the end only when plain is true: otherwise a known code
// matched or the unknown item was added, so the last line always has an item to mark.
void
AttributeEditor::_BuildTypeMenu(BMenu* menu, uint32 type, bool plain)
{
	// The handled types first, then the known ones shown as bytes, then
	// the plain xattr of a name in a namespace.
	BMenuItem* chosen = nullptr;
	// Pass 0 takes the handled codes and pass 1 the rest, so each known code is added once, in
	// KnownTypeAt order within its group.
	for (int pass = 0; pass < 2; pass++) {
		for (int32 i = 0; i < AttributeItem::CountKnownTypes(); i++) {
			uint32 code = AttributeItem::KnownTypeAt(i);
			if (AttributeItem::IsTypeHandled(code) != (pass == 0))
				continue;
			auto* item = new BMenuItem(
				AttributeItem::GetTypeString(code, TypeViewDefault).String(),
				TypeMessage(code, false));
			menu->AddItem(item);
			if (!plain && code == type)
				chosen = item;
		}
	}
	if (!plain && chosen == nullptr) {
		// An unknown code keeps its place as its four characters.
		BString label(NameText::Printable(AttributeItem::GetTypeAsString(type)));
		label << " (unknown)";
		chosen = new BMenuItem(label.String(), TypeMessage(type, false));
		menu->AddItem(chosen);
	}
	// The flag, not the code, tells this item apart, since a typed item may carry B_RAW_TYPE as
	// well.
	auto* plainItem = new BMenuItem(kPlainLabel, TypeMessage(B_RAW_TYPE, true));
	menu->AddItem(plainItem);
	(plain ? plainItem : chosen)->SetMarked(true);
}


// With no marked item, or one without a message, this returns 0 and sets plain to false. plain is
// written on every call and must not be null.
uint32
AttributeEditor::ChosenType(bool* plain) const
{
	BMenuItem* marked = fType->Menu()->FindMarked();
	const BMessage* message = marked != nullptr ? marked->Message() : nullptr;
	*plain = message != nullptr && message->GetBool("plain", false);
	return message != nullptr ? static_cast<uint32>(message->GetInt32("type", 0)) : 0;
}


// Handles these keys before the focused view can take them as text. While a menu is tracking, both
// are passed on, so that Esc reaches the menu and does not end the dialog.
void
AttributeEditor::DispatchMessage(BMessage* message, BHandler* handler)
{
	if (message->what == B_KEY_DOWN) {
		const char* bytes = message->GetString("bytes", "");
		const uint32 modifiers = static_cast<uint32>(message->GetInt32("modifiers", 0));
		// Lock keys are left out of the mask, so Caps Lock being on does not disable Esc or
		// Shift+Return.
		const uint32 held = modifiers & (B_SHIFT_KEY | B_COMMAND_KEY | B_OPTION_KEY
			| B_CONTROL_KEY);
		const bool menuOpen = KeyMenuBar() != nullptr && KeyMenuBar()->IsTracking();
		if (!menuOpen && bytes[0] == B_ESCAPE && bytes[1] == '\0' && held == 0) {
			// Called from the window's own thread, Quit destroys the window and does not return,
			// so nothing after it may rely on a member.
			Quit();
			return;
		}
		// Return saves; Shift+Return starts the value's next line.
		if (!menuOpen && bytes[0] == B_ENTER && bytes[1] == '\0' && held == B_SHIFT_KEY
			&& CurrentFocus() == fValue) {
			fValue->Insert("\n");
			return;
		}
	}
	BWindow::DispatchMessage(message, handler);
}


void
AttributeEditor::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case kMsgSave:
			if (Save())
				Quit();
			break;
		case kMsgCancel:
			Quit();
			break;
		case kMsgTypeChosen:
			// The note speaks of the earlier choice. The new one is checked only at the next Save.
			fTypeNote->SetText("");
			break;
		case MsgInspectorActivate:
			Activate();
			break;
		default:
			BWindow::MessageReceived(message);
			break;
	}
}


// A quit request, such as the one FileWindow's destructor sends, is granted at once: unsaved text
// is dropped without a question.
bool
AttributeEditor::QuitRequested()
{
	return true;
}


// Save starts with this, so that a reason from an earlier try does not stand beside a new one.
void
AttributeEditor::_ClearNotes()
{
	fNameNote->SetText("");
	fTypeNote->SetText("");
	fValueNote->SetText("");
}


void
AttributeEditor::_Problem(NoteView* note, BView* field, const char* text)
{
	note->SetText(text);
	field->MakeFocus(true);
}


void
AttributeEditor::_ShowError(const BString& text)
{
	auto* alert = new BAlert("Error", text.String(), "OK", nullptr, nullptr, B_WIDTH_AS_USUAL,
		B_STOP_ALERT);
	// Go without an invoker returns only once the alert is answered, and the alert deletes itself.
	alert->Go();
}


// The original bytes are reused only if text, type and plain choice are all unchanged. Otherwise
// the text is parsed for the chosen type: an integer shown as 5 and switched to string becomes the
// character 5 and a NUL.
bool
AttributeEditor::_ValueBytes(uint32 type, bool plain, std::string* bytes)
{
	if (fEditing && fOriginalText == fValue->Text() && type == fOriginalType
		&& plain == fOriginalPlain) {
		bytes->assign(reinterpret_cast<const char*>(fOriginal.data), fOriginal.size);
		return true;
	}
	BString reason;
	if (!ValueText::Parse(type, plain ? ValueText::Form::Plain : ValueText::Form::Typed,
			fValue->Text(), bytes, &reason)) {
		// Parse words its reason to fit here: "must be from 0 to 255" becomes "The value must be
		// from 0 to 255."
		BString text("The value ");
		text << reason << ".";
		_Problem(fValueNote, fValue, text.String());
		return false;
	}
	return true;
}


// Type and size are compared before any data is read. An attribute that is gone fails GetAttrInfo
// and so counts as changed.
bool
AttributeEditor::_NodeHoldsOriginal(const BNode& node) const
{
	attr_info info = {};
	if (node.GetAttrInfo(fOriginal.name.String(), &info) != B_OK || info.type != fOriginal.type
		|| info.size != static_cast<off_t>(fOriginal.size))
		return false;
	if (fOriginal.size == 0)
		return true;
	std::string bytes(fOriginal.size, '\0');
	const ssize_t read = node.ReadAttr(fOriginal.name.String(), 0, 0, bytes.data(),
		bytes.size());
	// A failed or short read gives another count, so memcmp runs only on a completely filled
	// buffer.
	return read == static_cast<ssize_t>(bytes.size())
		&& memcmp(bytes.data(), fOriginal.data, fOriginal.size) == 0;
}


// The name is settled before the type, because kind is read only after XattrForAttribute has
// returned B_OK.
bool
AttributeEditor::_NameAccepted(const BString& name, bool plain)
{
	if (name.Length() == 0) {
		_Problem(fNameNote, fName, "The name is empty.");
		return false;
	}
	std::string xattrName;
	XattrMapping::Kind kind;
	const status_t mapped = XattrMapping::XattrForAttribute(name.String(), &xattrName, &kind);
	if (mapped == B_NAME_TOO_LONG) {
		_Problem(fNameNote, fName, "The name is too long for the file system.");
		return false;
	}
	if (mapped != B_OK) {
		_Problem(fNameNote, fName,
			"This is how a typed attribute is stored: use the name without \"user.haiku.\".");
		return false;
	}
	if (XattrMapping::CheckWritable(name.String()) != B_OK) {
		_Problem(fNameNote, fName, "Only names in the user. namespace can be written.");
		return false;
	}
	// Name and type must agree both ways: user.comment needs the plain xattr choice, comment needs
	// a typed one. Either mismatch is noted at the type field.
	const bool namespaced = kind == XattrMapping::Kind::Plain;
	if (namespaced && !plain) {
		_Problem(fTypeNote, fType, "A name with a namespace holds plain bytes: choose plain "
			"xattr.");
		return false;
	}
	if (!namespaced && plain) {
		_Problem(fTypeNote, fType, "A plain xattr needs a name with a namespace (user.).");
		return false;
	}
	return true;
}


// Returns true as soon as the value is written, even if removing the old name then fails.
bool
AttributeEditor::Save()
{
	_ClearNotes();
	const BString name(fName->Text());
	bool plain = false;
	const uint32 type = ChosenType(&plain);

	// Everything is checked before anything is written.
	if (!_NameAccepted(name, plain))
		return false;
	std::string bytes;
	if (!_ValueBytes(type, plain, &bytes))
		return false;

	BNode node(&fNode);
	if (const status_t status = node.InitCheck(); status != B_OK) {
		_ShowError(ErrorReason::Explained("Error creating node.", BString(), status));
		return false;
	}
	// The comparison is case-sensitive, so changing Foo to foo is a rename.
	const bool renamed = fEditing && name != fOriginal.name;
	// A rename removes the old name: only while it holds what the dialog
	// opened with, or a newer value would go with it.
	if (renamed && !_NodeHoldsOriginal(node)) {
		_Problem(fNameNote, fName, "The attribute changed on the node since it was read: "
			"refresh the list first.");
		return false;
	}
	// An edit that keeps its name overwrites its own attribute and needs no question.
	if (!fEditing || renamed) {
		// A node that cannot tell is taken to hold the name, as Paste does.
		attr_info info = {};
		const status_t held = node.GetAttrInfo(name.String(), &info);
		// Only these three results count as a free name. Any answer but 0 leaves the dialog open
		// with nothing written.
		if (held != B_ENTRY_NOT_FOUND && held != B_BAD_VALUE && held != B_NAME_TOO_LONG
			&& ReplaceQuestion::Ask(name) != 0) {
			fName->MakeFocus(true);
			return false;
		}
	}

	const ssize_t written = node.WriteAttr(name.String(), type, 0, bytes.data(), bytes.size());
	// A short write has no status of its own and is reported as B_ERROR.
	if (written < 0 || static_cast<size_t>(written) != bytes.size()) {
		_ShowError(ErrorReason::Explained("Error writing attribute", NameText::Escaped(name),
			written < 0 ? static_cast<status_t>(written) : B_ERROR));
		return false;
	}
	// The old name goes only now that the new one holds the value.
	bool keptOld = false;
	if (renamed) {
		if (const status_t status = node.RemoveAttr(fOriginal.name.String()); status != B_OK) {
			// The write is not undone: both names now exist, and kept_old tells the owner so.
			keptOld = true;
			_ShowError(ErrorReason::Explained("Error removing attribute",
				NameText::Escaped(fOriginal.name), status));
		}
	}

	Attribute record(name, type, static_cast<uint32>(bytes.size()),
		reinterpret_cast<const uint8*>(bytes.data()), ReadNoError);
	BMessage saved(MsgAttributeSaved);
	// If no record message can be made, the owner is still told, but without the "record" field.
	if (std::unique_ptr<BMessage> recordMessage = record.GetMessage(); recordMessage != nullptr)
		saved.AddMessage("record", recordMessage.get());
	// "old" is sent for every edit, renamed or not; a new attribute's message has neither field.
	if (fEditing) {
		saved.AddString("old", fOriginal.name.String());
		saved.AddBool("kept_old", keptOld);
	}
	fOwner.SendMessage(&saved);
	return true;
}
