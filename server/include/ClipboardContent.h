#pragma once

// What a fetch from the clipboard's owner gives, and how a probe answers.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <SupportDefs.h>

namespace kserver {

// What the current owner offered, as fetched. Bytes from another program:
// untrusted.
struct ClipboardContent {
	bool hasAttributeData = false;
	std::vector<uint8_t> attributeData;	// the private target's bytes
	bool hasText = false;
	std::string text;					// UTF-8
};

// Whether the owner offers attribute data (the private target), asked
// without fetching it; status as for a fetch (ClipboardService::Fetch).
using ProbeDone = std::function<void(status_t status, bool offersAttributes)>;

}	// namespace kserver
