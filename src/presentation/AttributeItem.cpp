#include "AttributeItem.h"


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


BString
AttributeItem::GetDataString()
{
	return GetDataString(*record, dataView, status);
}
