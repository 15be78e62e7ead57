#include "AttributeItem.h"

#include <cinttypes>

#include <Font.h>
#include <InterfaceDefs.h>
#include <View.h>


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
	// The copy is made before the old record goes: attribute may be it.
	if (attribute != nullptr)
		record = std::make_unique<Attribute>(*attribute);
	else
		record = std::make_unique<Attribute>(BString(), 0, 0, nullptr, ReadNoError);

	status = static_cast<AttributeError>(record->readStatus);

	dataView = newDataView <= DataViewCString ? newDataView : DataViewDefault;
	typeView = newTypeView <= TypeViewString ? newTypeView : TypeViewDefault;
	endian = newEndian <= BigEndian ? newEndian : LittleEndian;

	typeText = GetTypeString(record->type, typeView);

	if (error == AttrNoError || error == AttrTypeNotHandled || error == AttrUnknownType) {
		if (!IsTypeKnown(record->type))
			status = AttrUnknownType;
		else if (!IsTypeHandled(record->type))
			status = AttrTypeNotHandled;
	}

	dataText = GetDataString();
	initialized = true;
}


bool
AttributeItem::SetDataViewStyle(DataView style)
{
	if (style == dataView)
		return true;
	if (style > DataViewCString)
		return false;
	dataView = style;
	dataText = GetDataString();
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
	typeText = GetTypeString(record->type, typeView);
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
	owner->MovePenTo(2, baseline);
	owner->DrawString(record->name.String(), record->name.Length());
	owner->MovePenTo(120, baseline);
	owner->DrawString(typeText.String(), typeText.Length());

	BString sizeText("-");
	if (record->HasData())
		sizeText.SetToFormat("%" PRIu32, record->size);
	owner->MovePenTo(170, baseline);
	owner->DrawString(sizeText.String());

	owner->MovePenTo(200, baseline);
	owner->SetHighColor(status != AttrNoError ? ErrTextColor : textColor);
	owner->DrawString(dataText.String(), dataText.Length());
}


BString
AttributeItem::GetDataString()
{
	return GetDataString(*record, dataView, status);
}
