#pragma once

#include <SupportDefs.h>

// A row's byte order. Stored and settable; values are always read in host
// order whatever it says.
enum DataEndian : uint32 {
	LittleEndian = 0,
	BigEndian = 1
};
