#pragma once

// Reading and writing images for comparisons and screenshots: binary PPM
// (P6), which ImageMagick writes for `import -window ID ppm:FILE`, and PNG
// (through libpng: any PNG reads, as 8-bit RGB; written as 8-bit RGB).

#include <string>

#include <FrameBuffer.h>
#include <SupportDefs.h>

namespace kestrine_test {

status_t ReadPpm(const std::string& path, kserver::FrameBuffer* image);
status_t WritePpm(const kserver::FrameBuffer& image, const std::string& path);
status_t ReadPng(const std::string& path, kserver::FrameBuffer* image);
// B_OK or the failure of opening or writing path.
status_t WritePng(const kserver::FrameBuffer& frame, const std::string& path);

// Pixels of a and b that differ by more than tolerance in any channel,
// over the area both cover; sizes that differ count as all different.
int64 CountDifferentPixels(const kserver::FrameBuffer& a, const kserver::FrameBuffer& b,
	int tolerance = 0);

}	// namespace kestrine_test
