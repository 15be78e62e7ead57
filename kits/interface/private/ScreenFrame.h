#pragma once

// Kit-internal: the screen's frame in units, for placing popups and alerts.

#include <Rect.h>

namespace BPrivate {

BRect ScreenFrame();

}	// namespace BPrivate
