/*
 * Works on paths as text, without asking the file system. A ".." therefore removes the name before
 * it, even when that name is a link.
 */
#include "PanelPath.h"

#include <vector>

namespace BPrivate {

std::string
ResolvePanelPath(const std::string& typed, const std::string& base, const std::string& home)
{
	std::string path;
	if (!home.empty() && (typed == "~" || typed.rfind("~/", 0) == 0))
		path = home + typed.substr(1);
	else if (!typed.empty() && typed.front() == '/')
		path = typed;
	else
		path = base + "/" + typed;

	// Empty parts and "." are dropped, and ".." at the root has no effect. With base "/boot/home",
	// "../x//y/." becomes "/boot/x/y".
	std::vector<std::string> parts;
	size_t start = 0;
	while (start <= path.size()) {
		size_t end = path.find('/', start);
		if (end == std::string::npos)
			end = path.size();
		std::string part = path.substr(start, end - start);
		if (part == "..") {
			if (!parts.empty())
				parts.pop_back();
		} else if (!part.empty() && part != ".")
			parts.push_back(std::move(part));
		start = end + 1;
	}
	if (parts.empty())
		return "/";
	std::string result;
	for (const std::string& part : parts)
		result += "/" + part;
	return result;
}


std::string
PanelParentPath(const std::string& path)
{
	// A slash at position 0 means the parent is the root: "/a" gives "/".
	size_t slash = path.rfind('/');
	if (slash == std::string::npos || slash == 0)
		return "/";
	return path.substr(0, slash);
}


std::string
PanelJoinPath(const std::string& directory, const std::string& leaf)
{
	// Keeps the root from giving "//etc" for "etc".
	if (!directory.empty() && directory.back() == '/')
		return directory + leaf;
	return directory + "/" + leaf;
}

}	// namespace BPrivate
