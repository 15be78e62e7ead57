#pragma once

// A row as plain text for other programs: its name, type, size and data
// columns as the row shows them, separated by tabs, ending in a newline.
// The name and type are shown as alerts show names, so that no byte of
// theirs can break the line or the text's UTF-8.

#include <String.h>

class AttributeItem;

class RowText {
public:
	static BString Line(const AttributeItem& row);
};
