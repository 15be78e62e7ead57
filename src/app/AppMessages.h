#pragma once

// Messages that node windows and the windows list send to the application.
// The menu commands a node window aims at the application (MsgOpenPanel,
// MsgShowWindowsList) belong to the window's own header.

#include <SupportDefs.h>

enum : uint32 {
	// Field "index" (int32, first value read): registry index of the window
	// to bring to the front.
	MsgActivateWindow = 'AWIN',
	// Field "window" (pointer to the FileWindow asking to close).
	MsgWindowClosing = 'KLME',
};
