#pragma once

// The visual order of a line of text (the Unicode bidirectional algorithm,
// through FriBidi): runs of one direction, left to right on the screen.
// The paragraph's direction is that of its first strong character.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kserver {

struct BidiRun {
	size_t start = 0;	// code point index, logical order
	size_t length = 0;
	bool rightToLeft = false;
};

// Whether the code point makes a line need reordering (right-to-left
// letters and the explicit marks and embeddings).
bool IsRightToLeft(uint32_t codePoint);

std::vector<BidiRun> VisualRuns(const std::vector<uint32_t>& text);

}	// namespace kserver
