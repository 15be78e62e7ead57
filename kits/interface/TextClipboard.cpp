#include "TextClipboard.h"

#include <atomic>

namespace BPrivate {

namespace {

std::atomic<TextClipboardReader> sReader{nullptr};
std::atomic<TextClipboardWriter> sWriter{nullptr};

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
	TextClipboardReader reader = sReader.load();
	return reader != nullptr && text != nullptr && reader(text);
}


bool
WriteClipboardText(const char* text, int32 length)
{
	TextClipboardWriter writer = sWriter.load();
	return writer != nullptr && writer(text, length);
}

}	// namespace BPrivate
