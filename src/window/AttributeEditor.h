#pragma once

// The dialog that makes a new attribute or changes one: its name, its type
// and its value as text (ValueText), then Save or Cancel.
//
// Save checks everything before it writes anything: a problem is shown
// under its field, which takes the focus, and the dialog stays. A name the
// node holds already (other than the one edited) is replaced only when the
// user says so. The value is written whole in one call; a rename writes the
// new name first and removes the old one only once that write succeeded. A
// refused write shows the error alert and leaves the dialog open with
// nothing changed. After a write the dialog tells its owner
// (MsgAttributeSaved) and closes.
//
// Only a record that was read whole is edited (the owner sees to it), and a
// rename only while the node still holds the value the dialog opened with.
//
// Contract: built in the owner's thread, then shown; everything else runs
// in its own thread under its lock, including the node access and the
// alerts. It reaches the owner only by message, and the owner closes it
// with B_QUIT_REQUESTED. Esc, Cancel and the close box change nothing.

#include <string>

#include <EntryRef.h>
#include <Messenger.h>
#include <String.h>
#include <Window.h>

#include <Attribute.h>
#include <ValueText.h>

class BButton;
class BMenu;
class BMenuField;
class BMenuItem;
class BNode;
class BTextControl;
class BTextView;
class NoteView;

class AttributeEditor : public BWindow {
public:
	// record: the attribute edited, or nullptr for a new one. over: the
	// frame the dialog stands centred over.
	AttributeEditor(BRect over, const entry_ref& node, const Attribute* record,
		BMessenger owner);

	void MessageReceived(BMessage* message) override;
	void DispatchMessage(BMessage* message, BHandler* handler) override;
	bool QuitRequested() override;

	// Checks and writes; true once written (the dialog then quits).
	bool Save();

	BTextControl* NameField() const { return fName; }
	BMenuField* TypeField() const { return fType; }
	BTextView* ValueField() const { return fValue; }
	NoteView* NameNote() const { return fNameNote; }
	NoteView* TypeNote() const { return fTypeNote; }
	NoteView* ValueNote() const { return fValueNote; }
	bool IsNew() const { return !fEditing; }

	// The type chosen, and whether it is the plain xattr choice.
	uint32 ChosenType(bool* plain) const;

private:
	void _BuildTypeMenu(BMenu* menu, uint32 type, bool plain);
	void _ClearNotes();
	void _Problem(NoteView* note, BView* field, const char* text);
	// The bytes of the value, or false with the problem shown.
	// Whether name can be written, and with the type chosen (plain: a plain
	// xattr); otherwise the reason is noted at the field.
	bool _NameAccepted(const BString& name, bool plain);
	bool _ValueBytes(uint32 type, bool plain, std::string* bytes);
	void _ShowError(const BString& text);
	bool _NodeHoldsOriginal(const BNode& node) const;

	entry_ref fNode;
	BMessenger fOwner;
	bool fEditing = false;
	Attribute fOriginal;
	// What the dialog opened with: unchanged, the value is written back
	// byte for byte, whatever its text would parse to.
	BString fOriginalText;
	uint32 fOriginalType = 0;
	bool fOriginalPlain = false;

	BTextControl* fName = nullptr;
	BMenuField* fType = nullptr;
	BTextView* fValue = nullptr;
	NoteView* fNameNote = nullptr;
	NoteView* fTypeNote = nullptr;
	NoteView* fValueNote = nullptr;
	BButton* fSave = nullptr;
};
