#pragma once

// One row of a file window's attribute list: its own copy of an Attribute,
// its styles, its status and the cached texts of its type and data columns.
// It also carries, as class-level operations, the type catalogue and the
// data conversions.
//
// A data text that is a conversion of the bytes (hex, string, C string) is
// built when it is first asked for or drawn, not with the row: a list of
// thousands of rows shows a few dozen. Its width is summed from the bytes
// without it, and its status cannot change when it is built.
//
// A row is created, changed and drawn only while its window is locked; it
// has no locking of its own. The window owns its rows and deletes them.

#include <GraphicsDefs.h>
#include <ListItem.h>
#include <String.h>
#include <SupportDefs.h>

#include <Attribute.h>
#include <AttributeError.h>
#include <DataEndian.h>
#include <DataView.h>
#include <TypeView.h>

class TextWidth;

inline constexpr rgb_color SelectionColor = {216, 216, 216, 255};
inline constexpr rgb_color UnselTextColor = {0, 0, 0, 255};
inline constexpr rgb_color SelTextColor = {0, 0, 0, 255};
inline constexpr rgb_color ErrTextColor = {255, 0, 0, 255};

class AttributeItem : public BListItem {
public:
	// The row copies attribute; the caller keeps its record. A null
	// attribute gives a row of an empty record.
	AttributeItem(const Attribute* attribute, AttributeError error,
		DataEndian endian, DataView dataView, TypeView typeView);
	~AttributeItem() override;

	void Initialize(const Attribute* attribute, AttributeError error,
		DataEndian endian, DataView dataView, TypeView typeView);

	void DrawItem(BView* owner, BRect frame, bool complete = false) override;
	// The height of a line of font; the width from the left edge to the end
	// of the row's longest column text, measured again whenever a view
	// changes a text.
	void Update(BView* owner, const BFont* font) override;

	// Where each column's text starts, from the list's left edge.
	static constexpr float kNameLeft = 2;
	static constexpr float kTypeLeft = 120;
	static constexpr float kSizeLeft = 170;
	static constexpr float kDataLeft = 200;

	// False, changing nothing, for a value out of range.
	bool SetDataViewStyle(DataView style);
	bool SetTypeViewStyle(TypeView style);
	bool SetEndian(DataEndian endian);

	const Attribute* Record() const { return &record; }
	AttributeError Status() const { return status; }
	DataView DataViewStyle() const { return dataView; }
	TypeView TypeViewStyle() const { return typeView; }
	DataEndian Endian() const { return endian; }
	const BString& TypeText() const { return typeText; }
	const BString& DataText() const;
	// The size column: the byte count, or "-" for a record without data.
	BString SizeText() const;

	// The data column text of this row; may move the status to
	// AttrUnexpectedError.
	BString GetDataString();
	// The same rendering for any record, view and status: what the row does,
	// without a row.
	static BString GetDataString(const Attribute& record, DataView view,
		AttributeError& status);

	static BString GetErrorString(AttributeError error);

	// The type catalogue.
	static BString GetTypeString(uint32 type, TypeView style);
	static BString GetTypeAsString(uint32 type);
	static bool IsTypeKnown(uint32 type);
	static bool IsTypeHandled(uint32 type);
	// The catalogue's codes in its own order, for choosing a type.
	static int32 CountKnownTypes();
	static uint32 KnownTypeAt(int32 index);
	// The size of one value, and through fixedSize (which may be null)
	// whether every value has exactly that size.
	static uint32 GetTypeSize(uint32 type, bool* fixedSize);

	// Conversions of length bytes; each empties out first.
	static void ConvHex(const uint8* data, BString& out, uint32 length);
	static void ConvString(const uint8* data, BString& out, uint32 length);
	static void ConvCString(const uint8* data, BString& out, uint32 length);

private:
	// How a data text that converts bytes is made: which conversion, of how
	// many bytes, and whether " <more>" follows.
	struct Conversion {
		enum Kind { None, Hex, String, CString };
		Kind kind = None;
		uint32 length = 0;
		bool more = false;
	};
	// The conversion GetDataString makes of record in view with status, or
	// None when its text is anything else (or when making it could change
	// the status).
	static Conversion _ConversionOf(const Attribute& record, DataView view,
		AttributeError status);
	// The width in table of the text conversion makes of data; false when a
	// character of it is one the table does not hold.
	static bool _ConversionWidth(const Conversion& conversion, const uint8* data,
		const TextWidth& table, float* width);

	// The data text of the current view, now or when it is first needed.
	void _SetDataText();
	void _BuildDataText() const;
	void _MeasureWidth();

	// In this order the members pack into the fewest bytes; a list holds
	// thousands of rows.
	bool initialized = false;
	Attribute record{BString(), 0, 0, nullptr, ReadNoError};
	BString typeText;
	// Valid when dataBuilt; else conversion says how to build it.
	mutable BString dataText;
	// The widths in the font the row was last sized with, once it joined a
	// list (the tables live as long as the process).
	const TextWidth* widths = nullptr;
	DataEndian endian = LittleEndian;
	DataView dataView = DataViewDefault;
	TypeView typeView = TypeViewDefault;
	AttributeError status = AttrNoError;
	Conversion conversion;
	mutable bool dataBuilt = false;
};
