#pragma once

#include <SupportDefs.h>

// A row's status. A fixed underlying type, because statuses outside the
// named ones (3, 5, 8 ...) are valid values with a text of their own.
enum AttributeError : uint32 {
	AttrNoError = 0,
	AttrInfoError = 1,
	AttrDataError = 2,
	AttrUnexpectedError = 4,
	AttrTypeNotHandled = 6,
	AttrUnknownType = 7
};
