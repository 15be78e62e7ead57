#pragma once

// The width of a row's column texts in a font, cheap enough to take for
// every row as a list fills: printable ASCII is summed from advances taken
// once per font, anything else is laid out by the font. The sum leaves out
// kerning, which in the UI fonts narrows text: a long row is taken a few
// units wider than it draws, so its end can always be scrolled to.

#include <memory>

#include <Font.h>
#include <SupportDefs.h>

class TextWidth {
public:
	// The table of font, shared by every row sized with an equal font; safe
	// from any thread.
	static std::shared_ptr<const TextWidth> For(const BFont& font);

	explicit TextWidth(const BFont& font);
	float Of(const char* text, int32 length) const;
	bool IsFor(const BFont& font) const { return fFont == font; }

private:
	BFont fFont;
	// How far each character moves the pen inside a run, and how wide it
	// is at a run's end.
	float fAdvances[128] = {};
	float fLast[128] = {};
};
