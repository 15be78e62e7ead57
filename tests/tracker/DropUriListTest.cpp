// Which local files a dropped text/uri-list names.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "x11/DropUriList.h"

using kserver::FilePathsFromUriList;

namespace {

struct Case {
	const char* what;
	// A std::string and not a C string, because one list holds a raw NUL byte.
	std::string list;
	std::vector<std::string> paths;
};

}	// namespace


TEST(DropUriListTest, TakesLocalFileUrisAndLeavesOutTheRest)
{
	using namespace std::string_literals;
	// In the raw NUL case \0d is a NUL and then the letter d, which is no octal digit; without the
	// s suffix the text would end at that NUL and the last URI would be lost.
	const Case cases[] = {
		{"CRLF lines, in order", "file:///a/one\r\nfile:///b/two\r\n", {"/a/one", "/b/two"}},
		{"bare LF and no final newline", "file:///a\nfile:///b", {"/a", "/b"}},
		{"percent escapes, either case", "file:///with%20space/%C3%A9t%c3%a9", {"/with space/\xc3\xa9t\xc3\xa9"}},
		{"an escaped slash and percent", "file:///a%2Fb%25c", {"/a/b%c"}},
		{"localhost and our host", "file://localhost/x\r\nfile://KESTREL/y", {"/x", "/y"}},
		{"another host is not ours", "file://elsewhere/x\r\nfile:///z", {"/z"}},
		{"the short form without a host", "file:/short", {"/short"}},
		{"scheme in capitals", "FILE:///caps", {"/caps"}},
		{"comments and blank lines", "# from a drag\r\n\r\nfile:///kept\r\n#file:///not", {"/kept"}},
		{"other schemes", "http://host/a\r\ntrash:///b\r\nsmb://s/c\r\nfile:///d", {"/d"}},
		{"query and fragment end the path", "file:///p?q=1\r\nfile:///r#frag", {"/p", "/r"}},
		{"broken escapes drop the line", "file:///a%2\r\nfile:///b%zz\r\nfile:///c%", {}},
		{"a NUL, escaped or raw, drops the line", "file:///a%00b\r\nfile:///c\0d\r\nfile:///e"s, {"/e"}},
		{"relative or hostless paths", "file:relative\r\nfile://hostonly\r\nfile://", {}},
		{"surrounding blanks", "  file:///t \t\r\n", {"/t"}},
		{"empty", "", {}},
	};
	// The host is given in lower case while a list says KESTREL, so the match has to ignore case.
	// Vectors compare in order, so the paths must come out as listed.
	for (const Case& c : cases)
		EXPECT_EQ(FilePathsFromUriList(c.list, "kestrel"), c.paths) << c.what;
}


TEST(DropUriListTest, WithoutAHostNameOnlyLocalhostCounts)
{
	// The first URI has an empty host and stays; the second names a host, which an empty host name
	// from the caller does not match.
	EXPECT_EQ(FilePathsFromUriList("file:///a\r\nfile://kestrel/b\r\nfile://localhost/c", ""),
		(std::vector<std::string>{"/a", "/c"}));
}
