#pragma once

#include <SupportDefs.h>

// How a row shows its type code. Any 32-bit value may arrive; the row clamps.
enum TypeView : uint32 {
	TypeViewDefault = 0,	// display name
	TypeViewHex = 1,	// eight hexadecimal digits
	TypeViewString = 2	// the four characters
};
