#pragma once

// The question asked before an attribute of the same name is replaced
// ("PasteExists"): by Paste and by the attribute editor alike.

#include <String.h>
#include <SupportDefs.h>

class ReplaceQuestion {
public:
	// 0 Continue, 1 Skip (Esc, close box), -1 given up unanswered.
	static int32 Ask(const BString& name);
};
