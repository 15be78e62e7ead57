#pragma once

// The rows of a list, which the list does not own.

class BListView;

class ListRows {
public:
	// Empties list, then deletes the rows it held.
	static void DeleteAll(BListView* list);
};
