#pragma once

// The kits' one door into the display server, and the only server header
// a kit includes (a test of the build holds them to it):
// - WindowServer: windows, presenting frames, the pointer, the screen and
//   its scale;
// - SystemClipboard: the clipboard and the primary selection;
// - FontService: finding and measuring fonts;
// - the types these speak in: geometry, events and key values, frame
//   buffers, clip regions and the painter that draws into them.
// Everything else of server/ (backends, the server thread, transports,
// the font engine's insides) is private to it; what tests inject and read
// back is in the test-only DisplayServer.h.

#include "ClipRegion.h"
#include "DisplayEvent.h"
#include "FontService.h"
#include "FrameBuffer.h"
#include "Geometry.h"
#include "Painter.h"
#include "SystemClipboard.h"
#include "WindowClient.h"
#include "WindowParams.h"
#include "WindowServer.h"
