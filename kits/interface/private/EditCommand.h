#pragma once

// The clipboard and select-all keys every text field takes: Ctrl+C, X, V
// and A, and the other usual ones, Ctrl+Insert (copy), Shift+Insert
// (paste) and Shift+Delete (cut).

#include <InterfaceDefs.h>
#include <SupportDefs.h>

namespace BPrivate {

enum class EditCommand {
	None,			// not a command key
	Copy,
	Cut,
	Paste,
	SelectAll,
	OtherCommand,	// another key with the command key: not the field's
};


inline EditCommand
EditCommandFor(const char* bytes, int32 numBytes, uint32 modifiers)
{
	uint32 held = modifiers & (B_SHIFT_KEY | B_COMMAND_KEY | B_OPTION_KEY | B_CONTROL_KEY);
	if (numBytes == 1 && bytes[0] == B_INSERT && held == B_COMMAND_KEY)
		return EditCommand::Copy;
	if (numBytes == 1 && bytes[0] == B_INSERT && held == B_SHIFT_KEY)
		return EditCommand::Paste;
	if (numBytes == 1 && bytes[0] == B_DELETE && held == B_SHIFT_KEY)
		return EditCommand::Cut;
	if ((modifiers & B_COMMAND_KEY) == 0)
		return EditCommand::None;
	switch (bytes[0] | 0x20) {
		case 'a':
			return EditCommand::SelectAll;
		case 'c':
			return EditCommand::Copy;
		case 'x':
			return EditCommand::Cut;
		case 'v':
			return EditCommand::Paste;
	}
	return EditCommand::OtherCommand;
}


// Runs a field's own command on it; None and OtherCommand are not the
// field's and return false.
template<typename Field>
bool
RunEditCommand(Field& field, EditCommand command)
{
	switch (command) {
		case EditCommand::Copy:
			field.Copy();
			return true;
		case EditCommand::Cut:
			field.Cut();
			return true;
		case EditCommand::Paste:
			field.Paste();
			return true;
		case EditCommand::SelectAll:
			field.SelectAll();
			return true;
		case EditCommand::None:
		case EditCommand::OtherCommand:
			break;
	}
	return false;
}

}	// namespace BPrivate
