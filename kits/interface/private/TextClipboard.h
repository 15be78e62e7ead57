#pragma once

// Kit-internal: how text fields reach the clipboard. By default they use
// the desktop clipboard (be_clipboard) and its "text/plain" field
// (B_MIME_TYPE, UTF-8), which other programs see as text. Tests may put
// other hooks in its place; nullptr puts the desktop clipboard back.
//
// Thread contract: any thread; the hooks are called in the text field's
// window thread and must not wait on that window (the desktop clipboard's
// lock waits a bounded time at most).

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

// The text selected last (PRIMARY): selecting text offers it there, the
// middle button pastes it. Reading waits a bounded time for another owner.
bool ReadPrimaryText(BString* text);
bool WritePrimaryText(const char* text, int32 length);

}	// namespace BPrivate
