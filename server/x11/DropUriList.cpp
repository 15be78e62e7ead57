/*
 * Cuts a URI list into lines, checks each remaining one as a local file URI and decodes its path.
 * The steps before decoding work on views into the caller's text; Decoded makes the copy, so the
 * returned paths outlive the list. A line that fails yields nullopt and is skipped without ending
 * the pass.
 */
#include "DropUriList.h"

#include <optional>

namespace kserver {

namespace {

// Folds ASCII letters only, whatever the locale; other bytes must match exactly.
bool
EqualsIgnoringCase(std::string_view a, std::string_view b)
{
	if (a.size() != b.size())
		return false;
	for (size_t i = 0; i < a.size(); i++) {
		char x = a[i] >= 'A' && a[i] <= 'Z' ? char(a[i] - 'A' + 'a') : a[i];
		char y = b[i] >= 'A' && b[i] <= 'Z' ? char(b[i] - 'A' + 'a') : b[i];
		if (x != y)
			return false;
	}
	return true;
}


int
HexValue(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}


std::string_view
Trimmed(std::string_view line)
{
	auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
	while (!line.empty() && blank(line.front()))
		line.remove_prefix(1);
	while (!line.empty() && blank(line.back()))
		line.remove_suffix(1);
	return line;
}


std::optional<std::string>
Decoded(std::string_view encoded)
{
	std::string path;
	path.reserve(encoded.size());
	for (size_t i = 0; i < encoded.size(); i++) {
		char c = encoded[i];
		if (c == '%') {
			// The '%' and two digits must remain: "%4" at the end leaves 2 and fails.
			if (encoded.size() - i < 3)
				return std::nullopt;
			int high = HexValue(encoded[i + 1]);
			int low = HexValue(encoded[i + 2]);
			if (high < 0 || low < 0)
				return std::nullopt;
			// "%2F" gives 2 * 16 + 15 = 47, a '/'.
			c = static_cast<char>(high * 16 + low);
			i += 2;
		}
		if (c == '\0')
			return std::nullopt;
		path.push_back(c);
	}
	return path;
}


// The path of one file URI of this machine, or nothing.
std::optional<std::string>
LocalPath(std::string_view uri, std::string_view localHost)
{
	constexpr std::string_view scheme = "file:";
	if (uri.size() < scheme.size() || !EqualsIgnoringCase(uri.substr(0, scheme.size()), scheme))
		return std::nullopt;
	uri.remove_prefix(scheme.size());
	if (uri.substr(0, 2) == "//") {
		uri.remove_prefix(2);
		size_t slash = uri.find('/');
		if (slash == std::string_view::npos)
			return std::nullopt;
		std::string_view host = uri.substr(0, slash);
		if (!host.empty() && !EqualsIgnoringCase(host, "localhost")
			&& (localHost.empty() || !EqualsIgnoringCase(host, localHost)))
			return std::nullopt;
		// The slash stays, as the first character of the path.
		uri.remove_prefix(slash);
	}
	if (uri.empty() || uri.front() != '/')
		return std::nullopt;
	// Cut before decoding, so that an escaped "%23" stays in the name as '#'.
	uri = uri.substr(0, uri.find_first_of("?#"));
	return Decoded(uri);
}

}	// namespace


std::vector<std::string>
FilePathsFromUriList(std::string_view list, std::string_view localHost)
{
	std::vector<std::string> paths;
	while (!list.empty()) {
		size_t end = list.find('\n');
		std::string_view line = Trimmed(list.substr(0, end));
		// Without a last newline, end + 1 would wrap to 0, remove nothing and loop forever.
		list.remove_prefix(end == std::string_view::npos ? list.size() : end + 1);
		if (line.empty() || line.front() == '#')
			continue;
		if (std::optional<std::string> path = LocalPath(line, localHost))
			paths.push_back(std::move(*path));
	}
	return paths;
}

}	// namespace kserver
