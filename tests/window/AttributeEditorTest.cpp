// New attribute and Edit attribute, driven from the keyboard as a user
// would on real tmpfs nodes: a new string, a value that does not parse and
// then one that does, a rename, a name the node holds already (Skip and
// Continue), a write the node refuses, the problems Save finds before it
// writes, Esc, a plain xattr, the menu's state, and the inspector that
// opens the editor and follows the change.

#include <cstring>
#include <string>
#include <vector>

#include <Application.h>
#include <InterfaceDefs.h>
#include <ListView.h>
#include <Menu.h>
#include <MenuField.h>
#include <MenuItem.h>
#include <TextControl.h>
#include <TextView.h>
#include <TypeConstants.h>

#include <AttributeEditor.h>
#include <AttributeItem.h>
#include <FileWindow.h>
#include <InspectorWindow.h>
#include <NoteView.h>

#include "WindowTestFixture.h"

using namespace window_test;
using namespace kestrine_test;

namespace {

// Each test builds a node in a temporary directory, opens a file window on it, and lets that
// window or its inspector open the editor. The editor is never handed to the test, so
// WaitForEditor looks it up in the application's window list. From there keys go in, StateOf reads
// fields, notes and focus back, and TypedAttrs and Rows tell what reached the node and the list. A
// key that keeps the editor open goes through Press; one that closes it goes through KeyDown and
// then EditorGone, because the pointer is dead once the window has quit.
constexpr int32 kEditMenu = 1;
constexpr int32 kNewItem = 9;
constexpr int32 kEditItem = 10;


// Takes the first editor in the window list, so a test should have no more than one open at a
// time. The pointer is borrowed: the window deletes itself when it quits.
AttributeEditor*
FindEditor()
{
	for (int32 i = 0; i < be_app->CountWindows(); i++) {
		if (auto* editor = dynamic_cast<AttributeEditor*>(be_app->WindowAt(i)))
			return editor;
	}
	return nullptr;
}


// The editor once it is on the screen and drawn.
AttributeEditor*
WaitForEditor()
{
	AttributeEditor* editor = nullptr;
	// The lookup runs again on each poll, so the result is null when no editor was there at the
	// last one; callers check for that before they use it.
	WaitUntil([&] {
		editor = FindEditor();
		// This StateOf takes the server's window; the one that takes an editor is declared further
		// down. Waiting for a presented frame keeps keys from being sent to a window that is not
		// up yet.
		return editor != nullptr && StateOf(editor->ServerWindow()).visible
			&& StateOf(editor->ServerWindow()).framesPresented > 0;
	});
	if (editor != nullptr)
		Sync(editor);
	return editor;
}


// Tests read the node straight after this returns, so they count on the write being finished
// before the editor leaves the window list.
bool
EditorGone()
{
	return WaitUntil([] { return FindEditor() == nullptr; });
}


// Types text into the editor, one character at a time.
void
Type(AttributeEditor* editor, const std::string& text)
{
	for (size_t i = 0; i < text.size(); i++) {
		size_t length = 1;
		// Bytes of the form 10xxxxxx continue a UTF-8 character and must travel in the same key
		// press. In "h\xc3\xa9llo" the byte c3 is followed by a9, which masks to 80, so length
		// becomes 2; the "l" after it masks to 40 and ends the character.
		while (i + length < text.size() && (text[i + length] & 0xC0) == 0x80)
			length++;
		KeyDown(editor, text.substr(i, length).c_str());
		// The loop adds one itself, so only the extra bytes of a longer character are skipped
		// here.
		i += length - 1;
	}
	Sync(editor);
}


// A key that leaves the editor open: handled once this returns, with
// what it set off (Return invokes Save, whose message comes after).
void
Press(AttributeEditor* editor, const char* bytes, uint32 modifiers = 0)
{
	KeyDown(editor, bytes, modifiers);
	// One Sync covers the key itself but not a message its handler posts in turn. With a single
	// hop a test could read the notes before Save had run.
	for (int hop = 0; hop < 3; hop++)
		Sync(editor);
}


// A copy of what the editor shows at one moment, taken under one lock so that the fields belong
// together and stay valid after the editor changes or closes.
struct EditorState {
	std::string name;
	std::string type;
	std::string value;
	std::string nameNote;
	std::string typeNote;
	std::string valueNote;
	std::string focus;		// the focused field's name
	int32 selectionStart = 0;
	int32 selectionEnd = 0;
};


EditorState
StateOf(AttributeEditor* editor)
{
	EditorState state;
	editor->Lock();
	state.name = editor->NameField()->Text();
	// No marked item gives an empty type, so a comparison with a label fails cleanly instead of
	// reading through null.
	BMenuItem* marked = editor->TypeField()->Menu()->FindMarked();
	state.type = marked != nullptr ? marked->Label() : "";
	state.value = editor->ValueField()->Text();
	state.nameNote = editor->NameNote()->Text();
	state.typeNote = editor->TypeNote()->Text();
	state.valueNote = editor->ValueNote()->Text();
	BView* focus = editor->CurrentFocus();
	// Both the view and its name may be null, and a std::string must not be made from a null
	// pointer; either case reads as an empty focus.
	state.focus = focus != nullptr && focus->Name() != nullptr ? focus->Name() : "";
	editor->ValueField()->GetSelection(&state.selectionStart, &state.selectionEnd);
	editor->Unlock();
	return state;
}


// Chooses the type labelled label with the type field's arrow keys.
void
ChooseType(AttributeEditor* editor, const std::string& label)
{
	editor->Lock();
	// The focus stays on the type field afterwards, which is why callers need just one Tab to
	// reach the value.
	editor->TypeField()->MakeFocus(true);
	BMenu* menu = editor->TypeField()->Menu();
	int32 target = -1;
	for (int32 i = 0; i < menu->CountItems(); i++) {
		// The match is by the label's text, so a test breaks here when a type is relabelled in the
		// menu.
		if (label == menu->ItemAt(i)->Label())
			target = i;
	}
	int32 at = menu->FindMarkedIndex();
	const int32 count = menu->CountItems();
	editor->Unlock();
	// A failed ASSERT leaves only this function, not the test that called it. The window is
	// unlocked before this point, so leaving early does not keep the lock.
	ASSERT_GE(target, 0) << label;
	// Going to an end first gives a known place to count from. With five items, the mark at 1 and
	// the target at 3, End goes to 4 and one Up reaches 3; with the mark at 3 and the target at 1,
	// Home goes to 0 and one Down reaches 1.
	Press(editor, target < at ? "\x01" : "\x04");	// Home or End
	at = target < at ? 0 : count - 1;
	for (; at < target; at++)
		KeyDown(editor, "\x1f");	// Down
	for (; at > target; at--)
		KeyDown(editor, "\x1e");	// Up
	Sync(editor);
	// Reading the label back catches a key that was lost or moved the mark by more than one item.
	EXPECT_EQ(StateOf(editor).type, label);
}


std::string
String(const char* text)
{
	// The NUL is part of a stored string attribute, hence the extra byte: "bee" gives four bytes.
	return std::string(text, strlen(text) + 1);
}


class AttributeEditorTest : public WindowTest {
protected:
	// Pairs the bytes with their type code, since TypedAttrs compares both: the right bytes under
	// another type would not be equal.
	static Typed Int32(int32 value) { return Typed{B_INT32_TYPE, Int32Bytes(value)}; }
};

}	// namespace


TEST_F(AttributeEditorTest, NewAttributeFromTheKeyboardWritesAStringAndAddsItsRowAtTheEnd)
{
	std::string path = fDir.MakeFile("node");
	ASSERT_TRUE(SetTyped(path, "first", B_INT32_TYPE, Int32Bytes(1)));
	OpenWindow window(path);

	window.Shortcut('n');
	AttributeEditor* editor = WaitForEditor();
	ASSERT_NE(editor, nullptr);
	EditorState state = StateOf(editor);
	EXPECT_TRUE(editor->IsNew());
	EXPECT_EQ(state.name, "");
	EXPECT_EQ(state.type, "string");
	EXPECT_EQ(state.focus, "name");

	// Name, Tab, Tab (past the type), the value, Return.
	Type(editor, "greeting");
	Press(editor, "\t");
	EXPECT_EQ(StateOf(editor).focus, "type");
	Press(editor, "\t");
	// The second Tab leaves the type alone, so the attribute is written with the preselected
	// string type.
	EXPECT_EQ(StateOf(editor).focus, "value");
	Type(editor, "h\xc3\xa9llo");
	KeyDown(editor, "\n");
	ASSERT_TRUE(EditorGone());
	window.Settle();

	EXPECT_EQ(TypedAttrs(path), (std::map<std::string, Typed>{{"first", Int32(1)},
		{"greeting", Typed{B_STRING_TYPE, String("h\xc3\xa9llo")}}}));
	// TypedAttrs is a map sorted by name and says nothing about places; the order of the rows can
	// be seen only here.
	EXPECT_EQ(window.Rows(), (std::vector<std::string>{"first", "greeting"}));
	EXPECT_EQ(window.RowCount(), 2);
}


TEST_F(AttributeEditorTest, AValueThatDoesNotParseWritesNothingAndAGoodOneReplacesTheRowInPlace)
{
	std::string path = fDir.MakeFile("node");
	ASSERT_TRUE(SetTyped(path, "count", B_INT32_TYPE, Int32Bytes(7)));
	ASSERT_TRUE(SetTyped(path, "other", B_INT32_TYPE, Int32Bytes(8)));
	OpenWindow window(path);
	window.ClickRow(0);
	// The row's styles go back to the defaults with the new record.
	window.Post(MsgDataViewHex);
	window.Settle();

	window.Shortcut('e');
	AttributeEditor* editor = WaitForEditor();
	ASSERT_NE(editor, nullptr);
	EditorState state = StateOf(editor);
	EXPECT_EQ(state.name, "count");
	EXPECT_EQ(state.type, "int32");
	EXPECT_EQ(state.value, "7");
	EXPECT_EQ(state.focus, "value");
	// The selection from 0 to 1 spans the whole text "7", so the first key typed takes its place.
	EXPECT_EQ(state.selectionStart, 0);
	EXPECT_EQ(state.selectionEnd, 1);

	// Typing replaces the selected value.
	Type(editor, "seven");
	Press(editor, "\n");
	state = StateOf(editor);
	EXPECT_EQ(state.value, "seven");
	EXPECT_EQ(state.valueNote, "The value is not a whole number.");
	EXPECT_EQ(state.focus, "value");
	EXPECT_EQ(TypedAttrs(path).at("count"), Int32(7));

	// After a refused Save the text is no longer assumed to be selected, so Command+A selects it
	// before the next value is typed.
	Press(editor, "a", B_COMMAND_KEY);
	// This is a whole number, but past the int32 maximum of 2147483647, so it must get the range
	// note and not the one "seven" got.
	Type(editor, "3000000000");
	Press(editor, "\n");
	EXPECT_EQ(StateOf(editor).valueNote,
		"The value must be from -2147483648 to 2147483647.");
	EXPECT_EQ(TypedAttrs(path).at("count"), Int32(7));

	Press(editor, "a", B_COMMAND_KEY);
	Type(editor, "42");
	KeyDown(editor, "\n");
	ASSERT_TRUE(EditorGone());
	window.Settle();
	EXPECT_EQ(TypedAttrs(path), (std::map<std::string, Typed>{{"count", Int32(42)},
		{"other", Int32(8)}}));
	EXPECT_EQ(window.Rows(), (std::vector<std::string>{"count", "other"}));
	window->Lock();
	auto* row = dynamic_cast<AttributeItem*>(window->listView->ItemAt(0));
	ASSERT_NE(row, nullptr);
	// The row was in hex view before the edit; plain "42" shows that both its record and its view
	// were replaced.
	EXPECT_EQ(std::string(row->DataText().String()), "42");
	EXPECT_EQ(row->DataViewStyle(), DataViewDefault);
	EXPECT_TRUE(row->IsSelected());
	window->Unlock();
}


TEST_F(AttributeEditorTest, RenameWritesTheNewNameRemovesTheOldAndKeepsTheRowsPlace)
{
	std::string path = fDir.MakeFile("node");
	ASSERT_TRUE(SetTyped(path, "a", B_INT32_TYPE, Int32Bytes(1)));
	ASSERT_TRUE(SetTyped(path, "b", B_STRING_TYPE, String("bee")));
	OpenWindow window(path);
	window.ClickRow(0);
	window.Choose(kEditMenu, kEditItem);
	AttributeEditor* editor = WaitForEditor();
	ASSERT_NE(editor, nullptr);

	// Back from the value to the name: Shift+Tab twice.
	Press(editor, "\t", B_SHIFT_KEY);
	Press(editor, "\t", B_SHIFT_KEY);
	ASSERT_EQ(StateOf(editor).focus, "name");
	// No select-all is needed: the node ends up with "renamed" and no trace of the old "a", so
	// Shift+Tab must have selected the field's text.
	Type(editor, "renamed");
	KeyDown(editor, "\n");
	ASSERT_TRUE(EditorGone());
	window.Settle();

	EXPECT_EQ(TypedAttrs(path), (std::map<std::string, Typed>{{"renamed", Int32(1)},
		{"b", Typed{B_STRING_TYPE, String("bee")}}}));
	// "renamed" sorts after "b", so finding it first shows that the row kept its place and was
	// neither sorted nor added at the end.
	EXPECT_EQ(window.Rows(), (std::vector<std::string>{"renamed", "b"}));
}


TEST_F(AttributeEditorTest, ANameTheNodeHoldsIsReplacedOnlyAfterTheQuestion)
{
	std::string path = fDir.MakeFile("node");
	ASSERT_TRUE(SetTyped(path, "a", B_INT32_TYPE, Int32Bytes(1)));
	ASSERT_TRUE(SetTyped(path, "b", B_INT32_TYPE, Int32Bytes(2)));
	// Not in the list: another program wrote it after the window read.
	OpenWindow window(path);
	ASSERT_TRUE(SetTyped(path, "late", B_INT32_TYPE, Int32Bytes(3)));

	// A new attribute of a name only the node shows: asked, skipped.
	window.Shortcut('n');
	AttributeEditor* editor = WaitForEditor();
	ASSERT_NE(editor, nullptr);
	Type(editor, "late");
	ChooseType(editor, "int32");
	Press(editor, "\t");
	Type(editor, "30");
	KeyDown(editor, "\n");
	AlertSeen seen;
	// The number picks a button by position: 1 is Skip and 0 is Continue, as the list of buttons
	// below confirms.
	ASSERT_TRUE(Answer("PasteExists", 1, &seen));
	EXPECT_NE(seen.text.find("\n\nlate\n\n"), std::string::npos);
	EXPECT_EQ(seen.buttons, (std::vector<std::string>{"Continue", "Skip"}));
	Sync(editor);
	EXPECT_EQ(StateOf(editor).focus, "name");
	// Skip must leave the other program's 3 in place; a 30 here would mean the write came before
	// the answer.
	EXPECT_EQ(TypedAttrs(path).at("late"), Int32(3));
	KeyDown(editor, "\x1b");
	ASSERT_TRUE(EditorGone());

	// A rename onto a row's name: Continue replaces it, and the edited row
	// takes the name while the other row goes.
	window.ClickRow(0);
	window.Shortcut('e');
	editor = WaitForEditor();
	ASSERT_NE(editor, nullptr);
	Press(editor, "\t", B_SHIFT_KEY);
	Press(editor, "\t", B_SHIFT_KEY);
	Type(editor, "b");
	KeyDown(editor, "\n");
	ASSERT_TRUE(Answer("PasteExists", 0));
	ASSERT_TRUE(EditorGone());
	window.Settle();
	// The value 1 under "b" came from "a", so the old 2 was replaced and the name "a" removed.
	EXPECT_EQ(TypedAttrs(path), (std::map<std::string, Typed>{{"b", Int32(1)},
		{"late", Int32(3)}}));
	// "late" is on the node but not in the list, because the window has not read the node again
	// since it was opened.
	EXPECT_EQ(window.Rows(), (std::vector<std::string>{"b"}));
	EXPECT_EQ(window.RowCount(), 1);
}


TEST_F(AttributeEditorTest, ARefusedWriteShowsTheReasonAndChangesNothing)
{
	std::string path = fDir.MakeFile("node");
	ASSERT_TRUE(SetTyped(path, "a", B_RAW_TYPE, "\x01\x02"));
	OpenWindow window(path);
	window.ClickRow(0);
	window.Shortcut('e');
	AttributeEditor* editor = WaitForEditor();
	ASSERT_NE(editor, nullptr);
	EXPECT_EQ(StateOf(editor).value, "01 02");

	// Renamed, and a value larger than any xattr: the new name is never
	// made and the old one stays.
	std::string huge;
	// Each "ab " is one byte in hex, so this makes a value of 70000 bytes, above the 65536 that
	// Linux allows for an xattr.
	for (int i = 0; i < 70000; i++)
		huge += "ab ";
	editor->Lock();
	editor->NameField()->SetText("big");
	editor->ValueField()->SetText(huge.c_str());
	editor->Unlock();
	KeyDown(editor, "\n");
	AlertSeen seen;
	ASSERT_TRUE(Answer("Error", 0, &seen));
	EXPECT_EQ(seen.text, Why("Error writing attribute", "big",
		"value too large for this file system"));
	EXPECT_EQ(seen.type, B_STOP_ALERT);
	Sync(editor);
	EXPECT_EQ(FindEditor(), editor);
	// A rename has to write the new name before it removes the old one. In the other order this
	// refusal would have lost the value of "a".
	EXPECT_EQ(TypedAttrs(path), (std::map<std::string, Typed>{{"a", Typed{B_RAW_TYPE,
		"\x01\x02"}}}));
	window.Settle();
	EXPECT_EQ(window.Rows(), (std::vector<std::string>{"a"}));

	// Cancel changes nothing either.
	KeyDown(editor, "\x1b");
	ASSERT_TRUE(EditorGone());
	EXPECT_EQ(TypedAttrs(path).size(), 1u);
}


TEST_F(AttributeEditorTest, SaveFindsEveryProblemFirstAndShowsItUnderItsField)
{
	std::string path = fDir.MakeFile("node");
	OpenWindow window(path);
	window.Shortcut('n');
	AttributeEditor* editor = WaitForEditor();
	ASSERT_NE(editor, nullptr);

	// One bad input and where its complaint belongs; field selects both the note to read and the
	// view that must have the focus.
	struct Problem {
		std::string name;
		const char* type;
		const char* value;
		const char* field;		// which note, and the focus
		const char* text;
	};
	const Problem problems[] = {
		{"", "string", "x", "name", "The name is empty."},
		{std::string(300, 'n'), "string", "x", "name",
			"The name is too long for the file system."},
		{"user.haiku.typed", "plain xattr", "x", "name",
			"This is how a typed attribute is stored: use the name without \"user.haiku.\"."},
		{"trusted.secret", "plain xattr", "x", "name",
			"Only names in the user. namespace can be written."},
		{"user.comment", "string", "x", "type",
			"A name with a namespace holds plain bytes: choose plain xattr."},
		{"typed", "plain xattr", "x", "type",
			"A plain xattr needs a name with a namespace (user.)."},
		{"color", "rgb_color", "1, 2, 3", "value", "The value must be red, green, blue, alpha."},
		{"flags", "uint8", "1\n300", "value", "The value on line 2 must be from 0 to 255."},
	};
	for (const Problem& problem : problems) {
		SCOPED_TRACE(problem.text);
		// Views of a running window may be touched from this thread only under its lock, which is
		// released again so that the window can handle the keys that follow.
		editor->Lock();
		editor->NameField()->SetText(problem.name.c_str());
		editor->ValueField()->SetText(problem.value);
		editor->Unlock();
		// This leaves the focus on the type field, so for a name or value problem the focus check
		// below shows that Save moved it.
		ChooseType(editor, problem.type);
		Press(editor, "\n");
		EditorState state = StateOf(editor);
		const std::string& note = std::string(problem.field) == "name" ? state.nameNote
			: std::string(problem.field) == "type" ? state.typeNote : state.valueNote;
		EXPECT_EQ(note, problem.text);
		EXPECT_EQ(state.focus, problem.field);
		// Checked in each round, so a write by one bad input cannot hide behind a later one.
		EXPECT_TRUE(TypedAttrs(path).empty());
	}
	window.Settle();
	EXPECT_EQ(window.Rows(), (std::vector<std::string>{"[File has no attributes.]"}));

	// Fixed, it writes: a plain xattr of text, its own bytes.
	editor->Lock();
	// The same name was refused above with the string type; with plain xattr it is allowed, and
	// the editor is still usable after all the failed saves.
	editor->NameField()->SetText("user.comment");
	editor->ValueField()->SetText("plain words");
	editor->Unlock();
	ChooseType(editor, "plain xattr");
	KeyDown(editor, "\n");
	ASSERT_TRUE(EditorGone());
	window.Settle();
	EXPECT_TRUE(HasXattr(path, "user.comment"));
	// A plain xattr is listed under its full name, while a typed one is listed without
	// "user.haiku.".
	EXPECT_EQ(window.Rows(), (std::vector<std::string>{"user.comment"}));
	EXPECT_EQ(window.RowCount(), 1);
}


TEST_F(AttributeEditorTest, SeveralValuesAreLinesAndShiftReturnStartsOne)
{
	std::string path = fDir.MakeFile("node");
	OpenWindow window(path);
	window.Shortcut('n');
	AttributeEditor* editor = WaitForEditor();
	ASSERT_NE(editor, nullptr);
	Type(editor, "pair");
	ChooseType(editor, "int16");
	Press(editor, "\t");
	Type(editor, "1");
	// Shift turns Return from Save into a line break; without it the editor would close with one
	// value.
	Press(editor, "\n", B_SHIFT_KEY);
	Type(editor, "-2");
	EXPECT_EQ(StateOf(editor).value, "1\n-2");
	KeyDown(editor, "\n");
	ASSERT_TRUE(EditorGone());
	int16 values[2] = {1, -2};
	// Two int16 values of two bytes each, in host order and with nothing between them, make the 4
	// bytes.
	EXPECT_EQ(TypedAttrs(path).at("pair"),
		(Typed{B_INT16_TYPE, std::string(reinterpret_cast<const char*>(values), 4)}));
}


TEST_F(AttributeEditorTest, EditIsEnabledForExactlyOneAttributeRow)
{
	std::string path = fDir.MakeFile("node");
	ASSERT_TRUE(SetTyped(path, "a", B_INT32_TYPE, Int32Bytes(1)));
	ASSERT_TRUE(SetTyped(path, "b", B_INT32_TYPE, Int32Bytes(2)));
	OpenWindow window(path);
	auto enabled = [&window] {
		window->Lock();
		// First is New, second is Edit. New should stay enabled whatever is selected, Edit only
		// with a single attribute row.
		std::pair<bool, bool> state(window->newItem->IsEnabled(), window->editItem->IsEnabled());
		window->Unlock();
		return state;
	};
	EXPECT_EQ(enabled(), std::make_pair(true, false));
	window.ClickRow(0);
	EXPECT_EQ(enabled(), std::make_pair(true, true));
	window.ClickRow(1, B_SHIFT_KEY);
	EXPECT_EQ(enabled(), std::make_pair(true, false));
	// The menu's message by other means does nothing then.
	window.Post(MsgEditAttribute);
	// The absence of an editor proves something only once the posted message has been handled.
	window.Settle();
	EXPECT_EQ(FindEditor(), nullptr);
	window.Post(MsgSelectNone);
	window.Settle();
	EXPECT_EQ(enabled(), std::make_pair(true, false));
	// New from the menu too.
	window.Choose(kEditMenu, kNewItem);
	AttributeEditor* editor = WaitForEditor();
	ASSERT_NE(editor, nullptr);
	KeyDown(editor, "\x1b");
	ASSERT_TRUE(EditorGone());
}


TEST_F(AttributeEditorTest, TheInspectorsEditOpensTheEditorAndTheInspectorFollows)
{
	std::string path = fDir.MakeFile("node");
	ASSERT_TRUE(SetTyped(path, "count", B_INT32_TYPE, Int32Bytes(7)));
	OpenWindow window(path);
	window.ClickRow(0);
	KeyDown(window.Get(), "\n");
	InspectorWindow* inspector = nullptr;
	WaitUntil([&] {
		// The loop stops at the first inspector, since a further pass would overwrite the pointer
		// with null for a window of another class.
		for (int32 i = 0; i < be_app->CountWindows() && inspector == nullptr; i++)
			inspector = dynamic_cast<InspectorWindow*>(be_app->WindowAt(i));
		return inspector != nullptr;
	});
	ASSERT_NE(inspector, nullptr);
	Sync(inspector);

	KeyDown(inspector, "e", B_COMMAND_KEY);
	AttributeEditor* editor = WaitForEditor();
	ASSERT_NE(editor, nullptr);
	EXPECT_EQ(StateOf(editor).value, "7");
	Type(editor, "99");
	KeyDown(editor, "\n");
	ASSERT_TRUE(EditorGone());
	window.Settle();

	// The inspector learns of the change by itself, perhaps after the editor has gone, so its
	// record is polled. The size is tested first so that memcmp never reads past a shorter value.
	EXPECT_TRUE(WaitUntil([inspector] {
		inspector->Lock();
		bool updated = inspector->Record().size == 4
			&& memcmp(inspector->Record().data, Int32Bytes(99).data(), 4) == 0;
		inspector->Unlock();
		return updated;
	}));
	EXPECT_EQ(TypedAttrs(path).at("count"), Int32(99));
}


TEST_F(AttributeEditorTest, NeitherAnUnreadValueNorANewerOneIsWrittenOver)
{
	std::string path = fDir.MakeFile("node");
	// Too short for its type code: listed, but its value cannot be read.
	ASSERT_TRUE(SetXattr(path, "user.haiku.broken", "ab"));
	ASSERT_TRUE(SetTyped(path, "count", B_INT32_TYPE, Int32Bytes(7)));
	OpenWindow window(path);
	ASSERT_EQ(window.Rows(), (std::vector<std::string>{"broken", "count"}));

	window.ClickRow(0);
	window.Shortcut('e');
	AlertSeen seen;
	// Two bytes cannot hold the four-byte type code that comes before the data, so the edit must
	// end in this alert and not in an editor with a made-up value.
	ASSERT_TRUE(Answer("Error", 0, &seen));
	EXPECT_EQ(seen.text, Why("The attribute could not be read, so it cannot be edited.",
		"broken", "the stored value is malformed"));
	window.Settle();
	EXPECT_EQ(FindEditor(), nullptr);

	// Another program changes count while the editor is open: renaming
	// it would remove the newer value, so nothing is written.
	window.ClickRow(1);
	window.Shortcut('e');
	AttributeEditor* editor = WaitForEditor();
	ASSERT_NE(editor, nullptr);
	// The editor still holds the 7 it read, while the node now has 8.
	ASSERT_TRUE(SetTyped(path, "count", B_INT32_TYPE, Int32Bytes(8)));
	Press(editor, "\t", B_SHIFT_KEY);
	Press(editor, "\t", B_SHIFT_KEY);
	Type(editor, "renamed");
	Press(editor, "\n");
	EditorState state = StateOf(editor);
	EXPECT_EQ(state.nameNote,
		"The attribute changed on the node since it was read: refresh the list first.");
	EXPECT_EQ(state.focus, "name");
	EXPECT_EQ(TypedAttrs(path).at("count"), Int32(8));
	// Neither half of the rename may happen: the newer 8 stays under "count", and the stale 7 is
	// not written under the new name.
	EXPECT_EQ(TypedAttrs(path).count("renamed"), 0u);
	KeyDown(editor, "\x1b");
	ASSERT_TRUE(EditorGone());
}
