#pragma once

// The program's icon, drawn at any size: a rounded tile with rows of
// names and values, as a node's attributes are listed. Pixels are
// 0xAARRGGBB (not premultiplied), row by row.

#include <cstdint>
#include <vector>

namespace kserver {

std::vector<uint32_t> AppIconPixels(int size);

}	// namespace kserver
