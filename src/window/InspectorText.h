#pragma once

// The texts an inspector shows of one record, as lines: pure functions, so
// that what the user reads and copies can be checked without a window.

#include <string>
#include <string_view>
#include <vector>

#include <GraphicsDefs.h>
#include <String.h>
#include <SupportDefs.h>

#include <Attribute.h>
#include <AttributeError.h>

enum class InspectorMode : int32 { Typed = 0, Text = 1, Hex = 2 };

// What one view of a record shows: its lines, held as one text with a
// newline between lines (thousands of lines cost one allocation), and for
// colours a swatch per line (swatches is empty otherwise, or one a line).
// There is always at least one line.
//
// A dump (sixteen bytes a line) is written only as far as its lines are
// read: every full line has the same length, so the count and where each
// line starts are known without writing any, and opening a large value
// costs what the lines shown cost. Its text is reserved whole before the
// first line is written, so a line read stays valid while later ones are
// written.
struct InspectorContent {
	InspectorContent();

	size_t CountLines() const { return fDump != Dump::None ? fDumpLines : starts.size(); }
	std::string_view Line(size_t index) const;
	// The index of a line no line is longer than, in bytes.
	size_t LongestLine() const;
	// Starts the next line; the first line is there from the start.
	void NewLine();
	// Appends to the last line.
	void Append(std::string_view text) { whole += text; }
	void Append(char character) { whole += character; }
	void Reserve(size_t bytes, size_t lines)
	{
		whole.reserve(bytes);
		starts.reserve(lines);
	}
	// Every line, each but the last followed by a newline.
	const std::string& Joined() const;
	std::vector<std::string> Lines() const;

	// The bytes of data as a dump: "Bytes" the hex pairs only, "Hex" with
	// offsets and the printable column. Copied, the content keeps its own
	// bytes; borrowed, it reads data's until it is replaced or destroyed,
	// so data must stay valid and unchanged that long (an inspector's
	// record: opening on a large value copies it once, not twice).
	enum class Dump { None, Bytes, Hex };
	enum class Bytes { Copied, Borrowed };
	void SetDump(Dump kind, const uint8* data, uint32 size, Bytes bytes = Bytes::Copied);

	std::vector<rgb_color> swatches;
	// Hex dumps line up in the fixed font; text keeps the UI font.
	bool fixedFont = false;

private:
	// Writes the dump's lines up to (not including) line end.
	void _WriteDump(size_t end) const;
	size_t _DumpLineLength(size_t index) const;

	mutable std::string whole;
	std::vector<size_t> starts;
	Dump fDump = Dump::None;
	const uint8* _DumpBytes() const
	{
		return fBorrowed != nullptr ? fBorrowed : reinterpret_cast<const uint8*>(fBytes.data());
	}

	std::string fBytes;
	// The bytes read instead of fBytes, or nullptr.
	const uint8* fBorrowed = nullptr;
	size_t fDumpSize = 0;
	size_t fDumpLines = 0;
	// Length of a full dump line and its newline.
	size_t fStride = 0;
	mutable size_t fWritten = 0;
};

class InspectorText {
public:
	// status is the row's: a record the row could not read shows why.
	// bytes: whether a dump copies the record's bytes or reads them where
	// they are (InspectorContent::SetDump says how long they must last).
	static InspectorContent Build(const Attribute& record, AttributeError status,
		InspectorMode mode,
		InspectorContent::Bytes bytes = InspectorContent::Bytes::Copied);
	static InspectorContent Typed(const Attribute& record, AttributeError status,
		InspectorContent::Bytes bytes = InspectorContent::Bytes::Copied);
	static InspectorContent Text(const uint8* data, uint32 size);
	static InspectorContent Hex(const uint8* data, uint32 size,
		InspectorContent::Bytes bytes = InspectorContent::Bytes::Copied);

	// The view an inspector opens in.
	static InspectorMode InitialMode(const Attribute& record, AttributeError status);
	// Valid UTF-8 with no control character but tab and newline, and at
	// most one NUL, as the last byte.
	static bool IsPlainText(const uint8* data, uint32 size);

	// The lines above the value: name, type (catalogue name, eight hex
	// digits, four characters) and size.
	static BString TypeLine(uint32 type);
	static BString SizeLine(uint32 size);
	// Under those, for a record whose information or data could not be
	// read, why, in words; "" for a record read whole.
	static BString ReasonLine(const Attribute& record);
};
