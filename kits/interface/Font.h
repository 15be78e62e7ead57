#pragma once

// A font: a family and style found through fontconfig, and a size in
// units. Measuring is thread-safe; the faces and glyphs behind every BFont
// are shared by the whole process.

#include <atomic>

#include <String.h>
#include <SupportDefs.h>

struct font_height {
	float ascent;
	float descent;
	float leading;
};

const int32 B_FONT_FAMILY_LENGTH = 63;
const int32 B_FONT_STYLE_LENGTH = 63;
typedef char font_family[B_FONT_FAMILY_LENGTH + 1];
typedef char font_style[B_FONT_STYLE_LENGTH + 1];

// SetFont masks.
enum {
	B_FONT_FAMILY_AND_STYLE = 0x00000001,
	B_FONT_SIZE = 0x00000002,
	B_FONT_SHEAR = 0x00000004,
	B_FONT_ROTATION = 0x00000008,
	B_FONT_SPACING = 0x00000010,
	B_FONT_ENCODING = 0x00000020,
	B_FONT_FACE = 0x00000040,
	B_FONT_FLAGS = 0x00000080,
	B_FONT_ALL = 0x000000ff
};

// Faces.
enum {
	B_ITALIC_FACE = 0x0001,
	B_UNDERSCORE_FACE = 0x0002,
	B_NEGATIVE_FACE = 0x0004,
	B_OUTLINED_FACE = 0x0008,
	B_STRIKEOUT_FACE = 0x0010,
	B_BOLD_FACE = 0x0020,
	B_REGULAR_FACE = 0x0040
};

// TruncateString modes.
enum {
	B_TRUNCATE_END = 0,
	B_TRUNCATE_BEGINNING = 1,
	B_TRUNCATE_MIDDLE = 2
};

class BFont {
public:
	// The plain font.
	BFont();
	BFont(const BFont& font);
	explicit BFont(const BFont* font);
	BFont& operator=(const BFont& font);

	// B_OK, or B_NAME_NOT_FOUND when fontconfig has no such family (the
	// font is then unchanged).
	status_t SetFamilyAndStyle(const char* family, const char* style);
	void GetFamilyAndStyle(font_family* family, font_style* style) const;
	void SetSize(float size);
	float Size() const { return fSize; }
	// Regular, bold and italic choose the style; other bits are kept.
	void SetFace(uint16 face);
	uint16 Face() const { return fFace; }

	void GetHeight(font_height* height) const;
	float StringWidth(const char* string) const;
	float StringWidth(const char* string, int32 length) const;
	// Shortens inOut to fit width, with an ellipsis where text was cut.
	void TruncateString(BString* inOut, uint32 mode, float width) const;

	bool operator==(const BFont& other) const;
	bool operator!=(const BFont& other) const { return !(*this == other); }

	// For the kit's drawing: the font engine's font, or -1 when no face
	// could be found.
	int32 EngineFont() const;

	// The system fonts, unresolved until first used.
	static BFont _System(const char* pattern, uint16 face);

private:
	void _SetPattern(const BString& pattern);

	BString fPattern = "sans-serif";
	float fSize = 12;
	uint16 fFace = B_REGULAR_FACE;
	// Resolved on first use, so that linking the kit costs no font lookup.
	mutable std::atomic<int32> fEngineFont{kUnresolved};

	static constexpr int32 kUnresolved = -2;
};

// The system fonts; never deleted.
extern const BFont* be_plain_font;
extern const BFont* be_bold_font;
extern const BFont* be_fixed_font;
