#pragma once

// What this process offers while it owns the clipboard, under the names
// other programs ask for (targets): the whole flattened data message under
// the private attribute target, and the data message's text, when it has
// some, under the usual text targets. Immutable once built, so transfers
// in flight share it with the transport.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kserver {

using ClipboardBytes = std::vector<uint8_t>;

class ClipboardOffer {
public:
	// flattened: the data message; text: its "text/plain" field, if any;
	// holdsAttributes: whether the data message has attribute items (a
	// message under the private field), which only the kits can tell.
	ClipboardOffer(ClipboardBytes flattened, std::optional<std::string> text,
		bool holdsAttributes = true);

	struct Conversion {
		std::string type;	// the type the bytes are written under
		std::shared_ptr<const ClipboardBytes> bytes;
	};

	// The data targets offered, private target first; the protocol targets
	// (TARGETS, TIMESTAMP, MULTIPLE, SAVE_TARGETS) are the transport's.
	const std::vector<std::string>& Targets() const { return fTargets; }
	// false when target is not offered.
	bool Convert(std::string_view target, Conversion* conversion) const;

	const ClipboardBytes& AttributeData() const { return *fFlattened; }
	bool HasText() const { return fText != nullptr; }
	bool HoldsAttributes() const { return fHoldsAttributes; }

	static constexpr const char* kAttributeTarget = "application/x-kestrine-attribute";
	// The field of the data message that holds plain text.
	static constexpr const char* kTextField = "text/plain";
	// Text targets a requestor asks for, best first; all but STRING are
	// UTF-8.
	static const std::vector<std::string>& TextTargets();

	// STRING is Latin-1: what it cannot hold becomes '?'.
	static ClipboardBytes Utf8ToLatin1(std::string_view text);
	static std::string Latin1ToUtf8(std::string_view text);

private:
	std::shared_ptr<const ClipboardBytes> fFlattened;
	std::shared_ptr<const ClipboardBytes> fText;	// UTF-8
	std::shared_ptr<const ClipboardBytes> fLatin1;
	std::vector<std::string> fTargets;
	bool fHoldsAttributes;
};

}	// namespace kserver
