#pragma once

#include <SupportDefs.h>

// How a row shows its data bytes. Any 32-bit value may arrive; the row clamps.
enum DataView : uint32 {
	DataViewDefault = 0,	// typed rendering
	DataViewHex = 1,
	DataViewString = 2,
	DataViewCString = 3
};
