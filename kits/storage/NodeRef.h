#pragma once

// A node by device and inode, as stat gives them.

#include <sys/types.h>

struct node_ref {
	node_ref() = default;
	node_ref(dev_t device, ino_t node) : device(device), node(node) {}

	bool operator==(const node_ref& other) const
		{ return device == other.device && node == other.node; }
	bool operator!=(const node_ref& other) const { return !(*this == other); }

	dev_t device = -1;
	ino_t node = static_cast<ino_t>(-1);
};
