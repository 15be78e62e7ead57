/*
 * Moves plain text between text fields and two stores: the desktop clipboard and the primary
 * selection. Clipboard calls go to an installed hook, or straight to be_clipboard when there is
 * none. Primary calls use the system's primary selection directly and ignore the hooks.
 */
#include "TextClipboard.h"

#include <atomic>
#include <memory>
#include <string>

#include <Clipboard.h>
#include <Message.h>
#include <TypeConstants.h>

#include <ServerDoor.h>

namespace BPrivate {

namespace {

const char* const kTextField = "text/plain";

// Atomic, since one thread may install the hooks while a window thread reads them.
std::atomic<TextClipboardReader> sReader{nullptr};
std::atomic<TextClipboardWriter> sWriter{nullptr};

// A middle click waits no longer than this for another program's text.
const bigtime_t kPrimaryWait = 2000000;


bool
ReadDesktopClipboard(BString* text)
{
	if (be_clipboard == nullptr || !be_clipboard->Lock())
		return false;
	bool found = false;
	const void* data = nullptr;
	ssize_t size = 0;
	if (BMessage* clip = be_clipboard->Data();
		clip != nullptr && clip->FindData(kTextField, B_MIME_TYPE, &data, &size) == B_OK) {
		// The bytes belong to the clipboard's message, so they are copied before Unlock.
		text->SetTo(static_cast<const char*>(data), static_cast<int32>(size));
		found = true;
	}
	be_clipboard->Unlock();
	return found;
}


bool
WriteDesktopClipboard(const char* text, int32 length)
{
	if (be_clipboard == nullptr || !be_clipboard->Lock())
		return false;
	bool written = false;
	if (be_clipboard->Clear() == B_OK) {
		BMessage* clip = be_clipboard->Data();
		// The chain stops at the first failure, so Commit runs only after the text was added.
		written = clip != nullptr
			&& clip->AddData(kTextField, B_MIME_TYPE, text, length) == B_OK
			&& be_clipboard->Commit() == B_OK;
	}
	be_clipboard->Unlock();
	return written;
}

}	// namespace


void
SetTextClipboard(TextClipboardReader reader, TextClipboardWriter writer)
{
	sReader = reader;
	sWriter = writer;
}


bool
ReadClipboardText(BString* text)
{
	if (text == nullptr)
		return false;
	// Loaded once, so the pointer tested is the pointer called.
	TextClipboardReader reader = sReader.load();
	return reader != nullptr ? reader(text) : ReadDesktopClipboard(text);
}


bool
WriteClipboardText(const char* text, int32 length)
{
	TextClipboardWriter writer = sWriter.load();
	return writer != nullptr ? writer(text, length) : WriteDesktopClipboard(text, length);
}


bool
ReadPrimaryText(BString* text)
{
	if (text == nullptr)
		return false;
	kserver::SystemClipboard& primary = kserver::SystemClipboard::Primary();
	// Our own selection answers without a round trip through the transport.
	if (std::shared_ptr<const kserver::ClipboardOffer> own
			= primary.LocalOffer(primary.Generation())) {
		kserver::ClipboardOffer::Conversion conversion;
		if (!own->Convert(kserver::ClipboardOffer::TextTargets().front(), &conversion))
			return false;
		text->SetTo(reinterpret_cast<const char*>(conversion.bytes->data()),
			static_cast<int32>(conversion.bytes->size()));
		return true;
	}
	// Another program's selection has to be fetched, which can block the calling thread for up to
	// two seconds.
	kserver::ClipboardContent content;
	if (primary.Fetch(&content, kPrimaryWait) != B_OK || !content.hasText)
		return false;
	text->SetTo(content.text.data(), static_cast<int32>(content.text.size()));
	return true;
}


bool
WritePrimaryText(const char* text, int32 length)
{
	// Empty text is refused, which leaves the earlier primary selection in place.
	if (text == nullptr || length <= 0)
		return false;
	// The offer holds its own copy of the text, so the caller's buffer may change afterwards.
	kserver::SystemClipboard::Primary().Publish(std::make_shared<const kserver::ClipboardOffer>(
		kserver::ClipboardBytes(), std::string(text, static_cast<size_t>(length)), false));
	return true;
}

}	// namespace BPrivate
