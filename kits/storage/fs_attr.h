#pragma once

// What GetAttrInfo tells of an attribute.

#include <sys/types.h>

#include <SupportDefs.h>

struct attr_info {
	uint32 type;
	off_t size;
};
