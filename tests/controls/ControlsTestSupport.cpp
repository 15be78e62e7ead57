/*
 * Gives the control tests their shared helpers: reading the "index" values out of a message,
 * logging the program's own messages in a window, and polling the display server until a titled
 * dialog is visible.
 */
#include "ControlsTestSupport.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include <AppDefs.h>

namespace controls_test {

const char* const kF10Bytes = "\x10";


std::vector<int32>
Indexes(const BMessage& message)
{
	std::vector<int32> indexes;
	int32 index;
	for (int32 i = 0; message.FindInt32("index", i, &index) == B_OK; i++)
		indexes.push_back(index);
	return indexes;
}


LoggingWindow::LoggingWindow(BRect frame, const char* title)
	:
	BWindow(frame, title, B_DOCUMENT_WINDOW, B_ASYNCHRONOUS_CONTROLS)
{
}


void
LoggingWindow::MessageReceived(BMessage* message)
{
	// The first character of a code is its top byte: 'SLCH' shifted by 24 leaves 'S' and is
	// logged, while '_QRQ' is only passed on.
	if ((message->what >> 24) != '_') {
		if (onMessage)
			onMessage(message);
		log.Add(*message);
	}
	BWindow::MessageReceived(message);
}


kserver::WindowId
WaitForDialog(const char* title)
{
	kserver::WindowId found = 0;
	WaitUntil([&] {
		for (kserver::WindowId id : kserver::DisplayServer::Default().Windows()) {
			kserver::WindowState state = StateOf(id);
			if (state.kind == kserver::WindowKind::Dialog && state.visible
				&& state.title == title) {
				found = id;
				return true;
			}
		}
		return false;
	});
	return found;
}


}	// namespace controls_test
