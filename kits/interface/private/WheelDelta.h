#pragma once

// The wheel's turn that a B_MOUSE_WHEEL_CHANGED carries, in steps along
// each axis (0 where it carries none).

#include <Message.h>

namespace BPrivate {

struct WheelDelta {
	float x = 0;
	float y = 0;
};


inline WheelDelta
ReadWheelDelta(const BMessage* message)
{
	WheelDelta delta;
	message->FindFloat("be:wheel_delta_x", &delta.x);
	message->FindFloat("be:wheel_delta_y", &delta.y);
	return delta;
}

}	// namespace BPrivate
