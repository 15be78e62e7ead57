#pragma once

// The lines above an inspector's value: the attribute's name, type and
// size, drawn in the UI font.

#include <vector>

#include <String.h>
#include <View.h>

class InspectorHeader : public BView {
public:
	InspectorHeader(BRect frame, std::vector<BString> lines);

	const std::vector<BString>& Lines() const { return fLines; }
	// Within the height the header has.
	void SetLines(std::vector<BString> lines);
	// The height that shows every line.
	static float HeightFor(size_t lines);

	void Draw(BRect updateRect) override;

private:
	std::vector<BString> fLines;
};
