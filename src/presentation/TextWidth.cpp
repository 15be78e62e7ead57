#include "TextWidth.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>


const TextWidth*
TextWidth::For(const BFont& font)
{
	// A program shows its lists in a handful of fonts: the tables stay, and
	// the one asked for last is found without the lock (rows of one list
	// ask for the same one, row after row).
	static std::atomic<const TextWidth*> last{nullptr};
	const TextWidth* recent = last.load(std::memory_order_acquire);
	if (recent != nullptr && recent->IsFor(font))
		return recent;

	static std::mutex lock;
	static std::vector<std::unique_ptr<const TextWidth>> tables;
	std::lock_guard<std::mutex> guard(lock);
	const TextWidth* found = nullptr;
	for (const std::unique_ptr<const TextWidth>& table : tables) {
		if (table->IsFor(font)) {
			found = table.get();
			break;
		}
	}
	if (found == nullptr) {
		tables.push_back(std::make_unique<const TextWidth>(font));
		found = tables.back().get();
	}
	last.store(found, std::memory_order_release);
	return found;
}


TextWidth::TextWidth(const BFont& font)
	:
	fFont(font)
{
	for (int c = 0x20; c < 0x7F; c++) {
		const char pair[2] = {static_cast<char>(c), static_cast<char>(c)};
		fLast[c] = fFont.StringWidth(pair, 1);
		fAdvances[c] = fFont.StringWidth(pair, 2) - fLast[c];
		fWidest = std::max({fWidest, fLast[c], fAdvances[c]});
	}
}


float
TextWidth::Of(const char* text, int32 length) const
{
	if (text == nullptr || length <= 0)
		return 0;
	// In the text's order, the last character at its end width: the same
	// sum as Sum's.
	float width = 0;
	const int32 last = length - 1;
	for (int32 i = 0; i < last; i++) {
		const auto byte = static_cast<uint8>(text[i]);
		if (!InTable(byte))
			return fFont.StringWidth(text, length);
		width += fAdvances[byte];
	}
	const auto byte = static_cast<uint8>(text[last]);
	if (!InTable(byte))
		return fFont.StringWidth(text, length);
	return width + fLast[byte];
}
