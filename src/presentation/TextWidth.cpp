#include "TextWidth.h"

#include <mutex>
#include <vector>


std::shared_ptr<const TextWidth>
TextWidth::For(const BFont& font)
{
	// A program shows its lists in a handful of fonts: the tables stay.
	static std::mutex lock;
	static std::vector<std::shared_ptr<const TextWidth>> tables;
	std::lock_guard<std::mutex> guard(lock);
	for (const std::shared_ptr<const TextWidth>& table : tables) {
		if (table->fFont == font)
			return table;
	}
	tables.push_back(std::make_shared<const TextWidth>(font));
	return tables.back();
}


TextWidth::TextWidth(const BFont& font)
	:
	fFont(font)
{
	for (int c = 0x20; c < 0x7F; c++) {
		const char pair[2] = {static_cast<char>(c), static_cast<char>(c)};
		fLast[c] = fFont.StringWidth(pair, 1);
		fAdvances[c] = fFont.StringWidth(pair, 2) - fLast[c];
	}
}


float
TextWidth::Of(const char* text, int32 length) const
{
	if (text == nullptr || length <= 0)
		return 0;
	float width = 0;
	for (int32 i = 0; i < length; i++) {
		const auto byte = static_cast<uint8>(text[i]);
		if (byte < 0x20 || byte >= 0x7F)
			return fFont.StringWidth(text, length);
		width += i + 1 < length ? fAdvances[byte] : fLast[byte];
	}
	return width;
}
