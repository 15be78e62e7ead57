#pragma once

// The width of a row's column texts in a font, cheap enough to take for
// every row as a list fills: printable ASCII is summed from advances taken
// once per font, anything else is laid out by the font. The sum leaves out
// kerning, which in the UI fonts narrows text: a long row is taken a few
// units wider than it draws, so its end can always be scrolled to.

#include <Font.h>
#include <SupportDefs.h>

class TextWidth {
public:
	// The table of font, shared by every row sized with an equal font and
	// kept for the life of the process; safe from any thread.
	static const TextWidth* For(const BFont& font);

	explicit TextWidth(const BFont& font);
	TextWidth(const TextWidth&) = delete;
	TextWidth& operator=(const TextWidth&) = delete;

	float Of(const char* text, int32 length) const;
	// At least Of of any text of length characters that are all printable
	// ASCII, with room for the rounding of the sum.
	float MostFor(int32 length) const { return static_cast<float>(length) * fWidest + 1; }
	bool IsFor(const BFont& font) const { return fFont == font; }

	// Sums the width of a text character by character, as Of does, for a
	// text that is not kept: a character outside the table makes the sum
	// unknown (Of lays such a text out whole).
	class Sum {
	public:
		explicit Sum(const TextWidth& table) : fTable(table) {}
		// The advance of the character before, then this one waits for
		// what follows it; nothing is pending at first (entry 0, which
		// adds nothing).
		void Add(char c)
		{
			const auto byte = static_cast<uint8>(c);
			fKnown &= InTable(byte);
			AddPrintable(byte);
		}
		// The same for a character the caller knows is printable ASCII.
		void AddPrintable(uint8 byte)
		{
			fWidth += fTable.fAdvances[fPending];
			fPending = byte;
		}
		// False when a character was outside the table.
		bool Known() const { return fKnown; }
		float Width() const { return fWidth + fTable.fLast[fPending]; }

	private:
		const TextWidth& fTable;
		float fWidth = 0;
		uint8 fPending = 0;
		bool fKnown = true;
	};

private:
	// The characters the table holds: printable ASCII.
	static bool InTable(uint8 byte) { return static_cast<uint8>(byte - 0x20) < 0x5F; }

	BFont fFont;
	// How far each character moves the pen inside a run, and how wide it
	// is at a run's end; 0 for every byte outside the table.
	float fAdvances[256] = {};
	float fLast[256] = {};
	// The largest of them.
	float fWidest = 0;
};
