#include "AttributeItem.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <Font.h>
#include <InterfaceDefs.h>
#include <View.h>

#include "TextWidth.h"


namespace {

// The size column's text into buffer; its length. Written by hand: a row
// takes it when it is measured and each time it is drawn.
constexpr size_t kSizeTextLength = 11;
int32
FormatSize(const Attribute& record, char (&buffer)[kSizeTextLength])
{
	if (!record.HasData()) {
		buffer[0] = '-';
		return 1;
	}
	return static_cast<int32>(std::to_chars(buffer, buffer + kSizeTextLength, record.size).ptr
		- buffer);
}

}	// namespace


AttributeItem::AttributeItem(const Attribute* attribute, AttributeError error,
	DataEndian endian, DataView dataView, TypeView typeView)
	:
	BListItem(0, true)
{
	Initialize(attribute, error, endian, dataView, typeView);
}


AttributeItem::~AttributeItem() = default;


void
AttributeItem::Initialize(const Attribute* attribute, AttributeError error,
	DataEndian newEndian, DataView newDataView, TypeView newTypeView)
{
	// Assigning a record to itself leaves it as it is: attribute may be it.
	if (attribute != nullptr)
		record = *attribute;
	else
		record = Attribute(BString(), 0, 0, nullptr, ReadNoError);

	status = static_cast<AttributeError>(record.readStatus);

	dataView = newDataView <= DataViewCString ? newDataView : DataViewDefault;
	typeView = newTypeView <= TypeViewString ? newTypeView : TypeViewDefault;
	endian = newEndian <= BigEndian ? newEndian : LittleEndian;

	typeText = GetTypeString(record.type, typeView);

	if (error == AttrNoError || error == AttrTypeNotHandled || error == AttrUnknownType) {
		if (!IsTypeKnown(record.type))
			status = AttrUnknownType;
		else if (!IsTypeHandled(record.type))
			status = AttrTypeNotHandled;
	}

	_SetDataText();
	initialized = true;
	_MeasureWidth();
}


void
AttributeItem::_SetDataText()
{
	conversion = _ConversionOf(record, dataView, status);
	if (conversion.kind == Conversion::None) {
		dataText = GetDataString();
		dataBuilt = true;
	} else {
		// The text of another view goes, and its memory with it.
		if (!dataText.IsEmpty())
			dataText = BString();
		dataBuilt = false;
	}
}


void
AttributeItem::_BuildDataText() const
{
	// The conversion leaves the status as it is (_ConversionOf).
	AttributeError unchanged = status;
	dataText = GetDataString(record, dataView, unchanged);
	dataBuilt = true;
}


const BString&
AttributeItem::DataText() const
{
	if (!dataBuilt)
		_BuildDataText();
	return dataText;
}


bool
AttributeItem::SetDataViewStyle(DataView style)
{
	if (style == dataView)
		return true;
	if (style > DataViewCString)
		return false;
	dataView = style;
	_SetDataText();
	_MeasureWidth();
	return true;
}


bool
AttributeItem::SetTypeViewStyle(TypeView style)
{
	if (style == typeView)
		return true;
	if (style > TypeViewString)
		return false;
	typeView = style;
	typeText = GetTypeString(record.type, typeView);
	_MeasureWidth();
	return true;
}


bool
AttributeItem::SetEndian(DataEndian newEndian)
{
	if (newEndian == endian)
		return true;
	if (newEndian > BigEndian)
		return false;
	endian = newEndian;
	return true;
}


void
AttributeItem::DrawItem(BView* owner, BRect frame, bool)
{
	if (!initialized || owner == nullptr)
		return;

	font_height height;
	owner->GetFontHeight(&height);
	float baseline = static_cast<float>(static_cast<int32>(frame.top
		+ ((frame.bottom - frame.top) + height.ascent - height.descent) * 0.5f + 1));

	owner->SetDrawingMode(B_OP_COPY);
	owner->SetHighColor(IsSelected() ? SelectionColor : owner->ViewColor());
	owner->FillRect(frame, B_SOLID_HIGH);

	owner->SetDrawingMode(B_OP_OVER);
	rgb_color textColor = IsSelected() ? SelTextColor : UnselTextColor;
	owner->SetHighColor(textColor);

	// Columns are placed from the view's own x = 0, not from the frame.
	owner->MovePenTo(kNameLeft, baseline);
	owner->DrawString(record.name.String(), record.name.Length());
	owner->MovePenTo(kTypeLeft, baseline);
	owner->DrawString(typeText.String(), typeText.Length());

	char sizeText[kSizeTextLength];
	int32 sizeLength = FormatSize(record, sizeText);
	owner->MovePenTo(kSizeLeft, baseline);
	owner->DrawString(sizeText, sizeLength);

	owner->MovePenTo(kDataLeft, baseline);
	owner->SetHighColor(status != AttrNoError ? ErrTextColor : textColor);
	const BString& data = DataText();
	owner->DrawString(data.String(), data.Length());
}


BString
AttributeItem::SizeText() const
{
	char text[kSizeTextLength];
	return BString(text, FormatSize(record, text));
}


void
AttributeItem::Update(BView* owner, const BFont* font)
{
	BListItem::Update(owner, font);
	// Rows of one list share a font: the table is looked up only when it
	// changes.
	if (font != nullptr) {
		if (widths == nullptr || !widths->IsFor(*font))
			widths = TextWidth::For(*font);
	} else if (owner != nullptr) {
		BFont owners;
		owner->GetFont(&owners);
		if (widths == nullptr || !widths->IsFor(owners))
			widths = TextWidth::For(owners);
	}
	_MeasureWidth();
}


void
AttributeItem::_MeasureWidth()
{
	// A row that has not joined a list keeps the width it was given.
	if (widths == nullptr)
		return;
	float data = 0;
	if (dataBuilt || !_ConversionWidth(conversion, record.data, *widths, &data))
		data = widths->Of(DataText().String(), DataText().Length());
	float width = kDataLeft + data;
	width = std::max(width, kNameLeft + widths->Of(record.name.String(), record.name.Length()));
	// The type and size texts are measured only when they could reach past
	// the others: they are printable ASCII (a catalogue name, hex digits, a
	// count), unless the type is shown as its four bytes or is unknown.
	const bool asciiType = typeView == TypeViewHex
		|| (typeView == TypeViewDefault && IsTypeKnown(record.type));
	if (!asciiType || kTypeLeft + widths->MostFor(typeText.Length()) > width)
		width = std::max(width, kTypeLeft + widths->Of(typeText.String(), typeText.Length()));
	char sizeText[kSizeTextLength];
	int32 sizeLength = FormatSize(record, sizeText);
	if (kSizeLeft + widths->MostFor(sizeLength) > width)
		width = std::max(width, kSizeLeft + widths->Of(sizeText, sizeLength));
	SetWidth(std::ceil(width));
}


BString
AttributeItem::GetDataString()
{
	return GetDataString(record, dataView, status);
}
