/*
 * Builds the prompt around the escaped name, then blocks in an alert until it yields a button
 * index.
 */
#include "ReplaceQuestion.h"

#include <Alert.h>
#include <InterfaceDefs.h>

#include <NameText.h>


int32
ReplaceQuestion::Ask(const BString& name)
{
	BString prompt("You're going to paste an attribute named \n\n");
	prompt << NameText::Escaped(name);
	prompt << "\n\nSince there's already one attribute with the same name, if "
		"you continue the existing attribute will be replaced with this one. "
		"Otherwise, you can skip this attribute and proceed with the next.";
	// Allocated with new because Go runs the alert modally and disposes of it itself.
	auto* alert = new BAlert("PasteExists", prompt.String(), "Continue", "Skip",
		nullptr, B_WIDTH_AS_USUAL, B_INFO_ALERT);
	alert->SetShortcut(1, B_ESCAPE);
	return alert->Go();
}
