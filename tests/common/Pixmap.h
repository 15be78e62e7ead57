#pragma once

// Reading and writing images for comparisons: binary PPM (P6), which
// ImageMagick writes for `import -window ID ppm:FILE`, and the PNGs the
// display server writes (read back with a small inflater: stored, fixed
// and dynamic Huffman blocks, filter types 0 to 4, 8-bit RGB or RGBA).

#include <string>

#include <FrameBuffer.h>
#include <SupportDefs.h>

namespace kestrine_test {

status_t ReadPpm(const std::string& path, kserver::FrameBuffer* image);
status_t WritePpm(const kserver::FrameBuffer& image, const std::string& path);
status_t ReadPng(const std::string& path, kserver::FrameBuffer* image);

// Pixels of a and b that differ by more than tolerance in any channel,
// over the area both cover; sizes that differ count as all different.
int64 CountDifferentPixels(const kserver::FrameBuffer& a, const kserver::FrameBuffer& b,
	int tolerance = 0);

}	// namespace kestrine_test
