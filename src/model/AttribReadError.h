#pragma once

#include <SupportDefs.h>

// How reading an attribute from its node went. The values are those of the
// first three AttributeError values: a row's status starts as its record's
// read status.
enum AttribReadError : uint32 {
	ReadNoError = 0,
	ReadInfoError = 1,	// type and size unobtainable; no data
	ReadDataError = 2	// type and size known, data unreadable; no data
};
