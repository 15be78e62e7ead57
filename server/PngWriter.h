#pragma once

// PNG encoding of frame buffers (8-bit RGB, no interlace). The image data
// goes in stored deflate blocks: screenshots are for tests and people, and
// this keeps the encoder small and free of zlib.

#include <cstdint>
#include <string>
#include <vector>

#include <SupportDefs.h>

#include "FrameBuffer.h"

namespace kserver {

std::vector<uint8_t> EncodePng(const FrameBuffer& frame);
// B_OK or the failure of opening or writing path.
status_t WritePng(const FrameBuffer& frame, const std::string& path);

}	// namespace kserver
