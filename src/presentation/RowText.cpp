#include "RowText.h"

#include "AttributeItem.h"
#include "NameText.h"


BString
RowText::Line(const AttributeItem& row)
{
	// The data column is ASCII with no tab or line break in every view;
	// the type's four characters may be any bytes.
	BString line = NameText::Escaped(row.Record()->name);
	line << '\t' << NameText::Escaped(row.TypeText()) << '\t' << row.SizeText() << '\t'
		<< row.DataText() << '\n';
	return line;
}
