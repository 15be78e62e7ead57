#pragma once

// Path text as the open panel's location field takes it: worked out on the
// text alone, without asking the file system, so that a path that names
// nothing can still be shown and left by its parent.

#include <string>

namespace BPrivate {

// An absolute path with no ".", ".." or repeated and trailing slashes;
// ".." above the root stays at the root. typed is taken relative to base
// (an absolute path) unless it starts with '/'; "~" and "~/..." start at
// home when home is not empty.
std::string ResolvePanelPath(const std::string& typed, const std::string& base,
	const std::string& home);

// The directory that holds path (normalized, absolute); "/" for "/".
std::string PanelParentPath(const std::string& path);

// directory and leaf joined by one slash.
std::string PanelJoinPath(const std::string& directory, const std::string& leaf);

}	// namespace BPrivate
