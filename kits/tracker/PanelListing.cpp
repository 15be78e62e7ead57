/*
 * Reads a directory into a sorted vector for the panel's list. Each entry is examined without
 * following links, given a flavour, and marked enterable if it is a directory or a link to one;
 * the sort uses that mark before the name. When reading fails the vector is left empty, so a
 * partial listing is never returned.
 */
#include "PanelListing.h"

#include <algorithm>
#include <cstring>

#include <Directory.h>
#include <Entry.h>
#include <FilePanel.h>

namespace BPrivate {

namespace {

int
CompareNames(const std::string& a, const std::string& b)
{
	size_t length = std::min(a.size(), b.size());
	for (size_t i = 0; i < length; i++) {
		unsigned char x = static_cast<unsigned char>(a[i]);
		unsigned char y = static_cast<unsigned char>(b[i]);
		if (x >= 'A' && x <= 'Z')
			x = static_cast<unsigned char>(x - 'A' + 'a');
		if (y >= 'A' && y <= 'Z')
			y = static_cast<unsigned char>(y - 'A' + 'a');
		if (x != y)
			return x < y ? -1 : 1;
	}
	// When one name begins the other, the shorter goes first. Names that differ only in ASCII case
	// fall through to a byte comparison, which puts "Readme" before "readme" and keeps the order
	// the same on each reading.
	if (a.size() != b.size())
		return a.size() < b.size() ? -1 : 1;
	return a.compare(b);
}

}	// namespace


bool
PanelEntryBefore(const PanelEntry& a, const PanelEntry& b)
{
	if (a.enterable != b.enterable)
		return a.enterable;
	return CompareNames(a.name, b.name) < 0;
}


status_t
ReadPanelDirectory(const std::string& path, HiddenEntries hidden,
	std::vector<PanelEntry>* entries)
{
	entries->clear();
	BDirectory directory(path.c_str());
	if (directory.InitCheck() != B_OK)
		return directory.InitCheck();

	entry_ref ref;
	status_t status;
	while ((status = directory.GetNextRef(&ref)) == B_OK) {
		if (hidden == HiddenEntries::Hide && ref.name[0] == '.')
			continue;
		PanelEntry entry;
		BEntry node(&ref);
		status_t statStatus = node.GetStat(&entry.st);
		// The entry was removed between reading its name and examining it.
		if (statStatus == B_ENTRY_NOT_FOUND)
			continue;
		// Names without their nodes (a directory that may be read but not
		// searched) make the directory one that cannot be read.
		if (statStatus != B_OK) {
			entries->clear();
			return statStatus;
		}
		if (S_ISDIR(entry.st.st_mode)) {
			entry.flavor = B_DIRECTORY_NODE;
			entry.enterable = true;
		} else if (S_ISLNK(entry.st.st_mode)) {
			entry.flavor = B_SYMLINK_NODE;
			entry.enterable = BEntry(&ref, true).IsDirectory();
		} else
			entry.flavor = B_FILE_NODE;
		entry.name = ref.name;
		entry.ref = ref;
		entries->push_back(std::move(entry));
	}
	// B_ENTRY_NOT_FOUND is how GetNextRef reports the end; another status means the reading broke
	// off.
	if (status != B_ENTRY_NOT_FOUND) {
		entries->clear();
		return status;
	}
	std::sort(entries->begin(), entries->end(), PanelEntryBefore);
	return B_OK;
}

}	// namespace BPrivate
