#include "ListRows.h"

#include <vector>

#include <ListView.h>


void
ListRows::DeleteAll(BListView* list)
{
	// Out of the list first: it must never hold a deleted row.
	std::vector<BListItem*> rows;
	rows.reserve(static_cast<size_t>(list->CountItems()));
	for (int32 i = 0; i < list->CountItems(); i++)
		rows.push_back(list->ItemAt(i));
	list->MakeEmpty();
	for (BListItem* row : rows)
		delete row;
}
