#pragma once

// One row of a file window's attribute list: its own copy of an Attribute,
// its styles, its status and the cached texts of its type and data columns.
// It also carries, as class-level operations, the type catalogue and the
// data conversions.
//
// A row is created, changed and drawn only while its window is locked; it
// has no locking of its own. The window owns its rows and deletes them.

#include <memory>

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

	const Attribute* Record() const { return record.get(); }
	AttributeError Status() const { return status; }
	DataView DataViewStyle() const { return dataView; }
	TypeView TypeViewStyle() const { return typeView; }
	DataEndian Endian() const { return endian; }
	const BString& TypeText() const { return typeText; }
	const BString& DataText() const { return dataText; }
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
	void _MeasureWidth();

	std::unique_ptr<Attribute> record;
	DataEndian endian = LittleEndian;
	DataView dataView = DataViewDefault;
	TypeView typeView = TypeViewDefault;
	BString typeText;
	BString dataText;
	AttributeError status = AttrNoError;
	bool initialized = false;
	// The widths in the font the row was last sized with, once it joined a
	// list.
	std::shared_ptr<const TextWidth> widths;
};
