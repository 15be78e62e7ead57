#pragma once

// UTF-8 decoding that never fails: each maximal invalid subsequence (a
// stray continuation byte, a truncated or overlong sequence, a surrogate,
// a value past U+10FFFF) decodes as one U+FFFD.

#include <cstdint>

namespace kserver {

constexpr uint32_t kReplacementCharacter = 0xfffd;

// Decodes the code point at text (text < end) and advances text past it.
uint32_t DecodeUtf8(const char*& text, const char* end);

}	// namespace kserver
