#pragma once

// One directory's entries as the open panel lists them: directories (and
// links to directories) first, then everything else, each group by name
// (letters compared without case, then byte by byte).

#include <sys/stat.h>

#include <string>
#include <vector>

#include <EntryRef.h>
#include <SupportDefs.h>

namespace BPrivate {

struct PanelEntry {
	std::string name;
	entry_ref ref;
	struct stat st = {};		// of the entry itself: a link is the link
	uint32 flavor = 0;			// B_FILE_NODE, B_SYMLINK_NODE or B_DIRECTORY_NODE
	bool enterable = false;		// a directory, or a link to one
};

enum class HiddenEntries { Hide, Show };

// Fills entries from the directory at path. B_OK, or why the directory
// could not be read (entries are then empty), also when its entries can be
// named but not looked at. Names that start with a dot are hidden entries.
// An entry that goes away while it is read is left out.
status_t ReadPanelDirectory(const std::string& path, HiddenEntries hidden,
	std::vector<PanelEntry>* entries);

// The listing order: true when a comes before b.
bool PanelEntryBefore(const PanelEntry& a, const PanelEntry& b);

}	// namespace BPrivate
