#pragma once

// Kit-internal: the icons of the alert types, drawn with view calls.
//
// Stop: a red octagon with a white bar. Warning: a yellow triangle with a
// black exclamation mark. Info: a blue disc with a white "i". Idea: a
// yellow disc with a white bar. Empty: nothing.

#include <Alert.h>
#include <Rect.h>

class BView;

namespace BPrivate {

// The side of the square the icon fills.
const float kAlertIconSize = 32;

void DrawAlertIcon(BView* view, BRect frame, alert_type type);

}	// namespace BPrivate
