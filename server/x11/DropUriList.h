#pragma once

// The local files named by a text/uri-list, as drag sources send it: one
// URI a line (CRLF, or a bare LF), '#' lines are comments.
//
// A line counts when it is a file URI of this machine: "file:" (any case),
// then either "//" with an empty host, "localhost" or localHost (any case)
// and an absolute path, or the path alone ("file:/path"). Its path ends
// at '?' or '#' and is percent-decoded. Lines of other schemes, of other
// hosts, with a broken escape, or whose path decodes to a NUL are left
// out. The paths come back in the list's order.

#include <string>
#include <string_view>
#include <vector>

namespace kserver {

std::vector<std::string> FilePathsFromUriList(std::string_view list,
	std::string_view localHost);

}	// namespace kserver
