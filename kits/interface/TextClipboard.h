#pragma once

// Kit-internal: how text fields reach the desktop clipboard. The
// application kit's clipboard installs a reader and a writer when it
// starts; until then (and in tests that install none) paste finds no text
// and copy keeps it nowhere.
//
// Thread contract: any thread; the hooks are called in the text field's
// window thread and must not wait on that window.

#include <String.h>
#include <SupportDefs.h>

namespace BPrivate {

// Fills text with the clipboard's plain text; false when there is none.
using TextClipboardReader = bool (*)(BString* text);
// Makes text the clipboard's plain text; false when it could not.
using TextClipboardWriter = bool (*)(const char* text, int32 length);

void SetTextClipboard(TextClipboardReader reader, TextClipboardWriter writer);
bool ReadClipboardText(BString* text);
bool WriteClipboardText(const char* text, int32 length);

}	// namespace BPrivate
