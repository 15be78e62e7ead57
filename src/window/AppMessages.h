#pragma once

// Messages that node windows and the windows list send to the application.
// The menu commands a node window aims at the application (MsgOpenPanel,
// MsgShowWindowsList) belong to the window's own header.

#include <SupportDefs.h>

enum : uint32 {
	// Field "index" (int32, first value read): registry index of the window
	// to bring to the front.
	MsgActivateWindow = 'AWIN',
	// Field "window" (pointer to the FileWindow asking to close), and
	// kWindowIdentityField beside it.
	MsgWindowClosing = 'KLME',
};

// A BMessenger to the window asking to close (B_MESSENGER_TYPE, its bytes):
// an address may name a newer window once the old one is gone, a
// messenger's looper id is never used again.
inline constexpr char kWindowIdentityField[] = "window:identity";
