// Cut and Paste with the real binary lose nothing, whatever the xattrs:
// a node holding every type code at several lengths, B_MESSAGE_TYPE bytes
// that another program wrote, B_ANY_TYPE, names the typed convention
// cannot name, colliding names, a plain user. xattr and a 60 KiB value.
// Cut then Paste in the same window, and Cut, quit with no clipboard
// manager running, a new start and Paste into another node; getfattr, as
// another program, checks every xattr byte for byte.

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include <Message.h>
#include <TypeConstants.h>

#include "Wait.h"
#include "XvfbProgramTest.h"

using namespace kestrine_test;
using namespace std::chrono_literals;
using kestrine_test::Subprocess;

namespace {

// Where an xattr belongs after a Cut and a Paste into another node.
enum class Place {
	Moved,		// on the other node only
	MovedOrKept,	// whole on exactly one of them (it may not travel)
};

struct Row {
	std::string xattr;
	std::string value;
	Place place = Place::Moved;
};

using Xattrs = std::map<std::string, std::string>;


std::string
Typed(uint32 type, const std::string& data)
{
	std::string value(sizeof(type), '\0');
	memcpy(value.data(), &type, sizeof(type));
	return value + data;
}


std::string
Bytes(size_t size, unsigned seed)
{
	std::string bytes(size, '\0');
	for (size_t i = 0; i < size; i++)
		bytes[i] = static_cast<char>((i * 131 + seed * 7 + (i >> 8)) & 0xff);
	return bytes;
}


std::vector<Row>
Rows()
{
	const uint32 types[] = {B_AFFINE_TRANSFORM_TYPE, B_ALIGNMENT_TYPE, B_ANY_TYPE, B_ATOM_TYPE,
		B_ATOMREF_TYPE, B_BOOL_TYPE, B_CHAR_TYPE, B_COLOR_8_BIT_TYPE, B_DOUBLE_TYPE,
		B_FLOAT_TYPE, B_GRAYSCALE_8_BIT_TYPE, B_INT16_TYPE, B_INT32_TYPE, B_INT64_TYPE,
		B_INT8_TYPE, B_LARGE_ICON_TYPE, B_MEDIA_PARAMETER_GROUP_TYPE, B_MEDIA_PARAMETER_TYPE,
		B_MEDIA_PARAMETER_WEB_TYPE, B_MESSAGE_TYPE, B_MESSENGER_TYPE, B_MIME_TYPE,
		B_MINI_ICON_TYPE, B_MONOCHROME_1_BIT_TYPE, B_OBJECT_TYPE, B_OFF_T_TYPE, B_PATTERN_TYPE,
		B_POINTER_TYPE, B_POINT_TYPE, B_PROPERTY_INFO_TYPE, B_RAW_TYPE, B_RECT_TYPE,
		B_REF_TYPE, B_RGB_32_BIT_TYPE, B_RGB_COLOR_TYPE, B_SIZE_T_TYPE, B_SSIZE_T_TYPE,
		B_STRING_TYPE, B_STRING_LIST_TYPE, B_TIME_TYPE, B_UINT16_TYPE, B_UINT32_TYPE,
		B_UINT64_TYPE, B_UINT8_TYPE, B_VECTOR_ICON_TYPE, B_XATTR_TYPE, B_NETWORK_ADDRESS_TYPE,
		B_MIME_STRING_TYPE, B_ASCII_TYPE};
	std::vector<Row> rows;
	unsigned seed = 0;
	for (uint32 type : types) {
		for (size_t length : {size_t{0}, size_t{1}, size_t{4}, size_t{8}, size_t{37}}) {
			char code[5] = {static_cast<char>(type >> 24), static_cast<char>(type >> 16),
				static_cast<char>(type >> 8), static_cast<char>(type), '\0'};
			// B_MESSAGE_TYPE rows here are bytes of no message format ours.
			rows.push_back({"user.haiku.t-" + std::string(code) + "-" + std::to_string(length),
				Typed(type, Bytes(length, ++seed)),
				type == B_ANY_TYPE ? Place::MovedOrKept : Place::Moved});
		}
	}

	BMessage message('abcd');
	message.AddString("text", "a message of this program's format");
	message.AddInt32("number", 42);
	std::vector<uint8> flat;
	message.Flatten(&flat);
	rows.push_back({"user.haiku.own-message", Typed(B_MESSAGE_TYPE, std::string(flat.begin(),
		flat.end()))});
	// Another program's message format.
	rows.push_back({"user.haiku.foreign-message",
		Typed(B_MESSAGE_TYPE, "\x1f\x8b\x08 not ours at all" + Bytes(200, 99))});
	rows.push_back({"user.haiku.big", Typed(B_RAW_TYPE, Bytes(60 * 1024, 7))});
	rows.push_back({"user.haiku.esc%%aped%\\slash", Typed(B_STRING_TYPE, std::string("ok\0", 3))});
	// Names the typed convention cannot name, or names that collide with
	// another xattr's: listed and written back as plain xattrs.
	rows.push_back({"user.haiku.a%b", Typed(B_INT32_TYPE, "\1\2\3\4")});
	rows.push_back({"user.haiku.lone%", "raw bytes, no type"});
	rows.push_back({"user.haiku.user.x", Typed(B_STRING_TYPE, "typed twin")});
	rows.push_back({"user.x", "plain value"});
	rows.push_back({"user.plain", Bytes(100, 3)});
	return rows;
}


// Every xattr of path as getfattr reads it.
Xattrs
Dump(kestrine_test::XvfbServer& x, const std::string& path)
{
	std::string out;
	x.Run("getfattr -d -m - -e hex --absolute-names " + path + " 2>/dev/null", &out, 20);
	Xattrs xattrs;
	std::stringstream lines(out);
	for (std::string line; std::getline(lines, line);) {
		if (line.empty() || line[0] == '#')
			continue;
		size_t equals = line.find('=');
		// Names come with \ooo escapes.
		std::string name;
		std::string escaped = line.substr(0, equals);
		for (size_t i = 0; i < escaped.size(); i++) {
			if (escaped[i] == '\\' && i + 3 < escaped.size()) {
				name.push_back(static_cast<char>(std::stoi(escaped.substr(i + 1, 3), nullptr, 8)));
				i += 3;
			} else {
				name.push_back(escaped[i]);
			}
		}
		std::string value;
		std::string hex = equals == std::string::npos ? "" : line.substr(equals + 1);
		if (hex.rfind("0x", 0) == 0) {
			for (size_t i = 2; i + 1 < hex.size(); i += 2)
				value.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
		}
		xattrs[name] = value;
	}
	return xattrs;
}


bool
Restore(kestrine_test::XvfbServer& x, const std::string& path, const std::vector<Row>& rows,
	const std::filesystem::path& scratch)
{
	std::ostringstream dump;
	dump << "# file: " << path << "\n";
	for (const Row& row : rows) {
		for (char c : row.xattr) {
			if (c == '\\')
				dump << "\\134";
			else
				dump << c;
		}
		dump << "=0x";
		for (unsigned char byte : row.value) {
			const char* digits = "0123456789abcdef";
			dump << digits[byte >> 4] << digits[byte & 15];
		}
		dump << "\n";
	}
	std::ofstream(scratch) << dump.str();
	return x.Run("setfattr --restore=" + scratch.string()) == 0;
}


class CutPasteEndToEndTest : public XvfbProgramTest {
protected:
	void SetUp() override
	{
		XvfbProgramTest::SetUp();
		if (IsSkipped() || HasFatalFailure())
			return;
		fRows = Rows();
		fSource = Node("source");
		ASSERT_TRUE(Restore(fX, fSource, fRows, fRoot / "dump"));
		for (const Row& row : fRows)
			fOriginal[row.xattr] = row.value;
		Xattrs made = Dump(fX, fSource);
		for (const auto& [name, value] : fOriginal)
			EXPECT_EQ(made[name].size(), value.size()) << name;
		ASSERT_EQ(made, fOriginal) << "the fixture did not take";
	}

	// Answers what the program asks on the way: a warning about rows it
	// could not copy, a paste's error.
	void DismissAlerts()
	{
		for (const char* title : {"CopyAttribSkip", "Error"}) {
			for (const std::string& alert : Windows(title))
				Type(alert, "Return");
		}
	}

	// Select all and Cut; returns once the Cut has removed something, with
	// every question answered.
	void CutAll(const std::string& window, const std::string& path)
	{
		ASSERT_EQ(SelectAll(window), 0);
		ASSERT_EQ(Type(window, "ctrl+x"), 0);
		EXPECT_TRUE(WaitUntil([&] {
			DismissAlerts();
			return Dump(fX, path) != fOriginal && Windows("CopyAttribSkip").empty();
		}, 30s)) << "Cut removed nothing";
	}

	std::vector<Row> fRows;
	Xattrs fOriginal;
	std::string fSource;
};

}	// namespace


TEST_F(CutPasteEndToEndTest, CutThenPasteInTheSameWindowRestoresEveryXattr)
{
	Subprocess program;
	ASSERT_EQ(Start(program, {fSource}), B_OK);
	std::string window = WaitForWindow(TitleOf(fSource), 20s);
	ASSERT_FALSE(window.empty());

	CutAll(window, fSource);
	// As below: press again until the paste has begun (the Cut's own
	// clipboard change is probed without blocking, so Paste may still be
	// off for a moment).
	Xattrs cut = Dump(fX, fSource);
	ASSERT_TRUE(WaitUntil([&] {
		Type(window, "ctrl+v");
		return WaitUntil([&] { return Dump(fX, fSource) != cut; }, 5s);
	}, 30s)) << "Paste did nothing";
	WaitUntil([&] {
		DismissAlerts();
		return Dump(fX, fSource) == fOriginal;
	}, 30s);

	Xattrs after = Dump(fX, fSource);
	for (const Row& row : fRows) {
		auto found = after.find(row.xattr);
		EXPECT_TRUE(found != after.end() && found->second == row.value)
			<< row.xattr << (found == after.end() ? ": lost" : ": changed");
	}
	for (const auto& [name, value] : after)
		EXPECT_TRUE(fOriginal.contains(name)) << name << ": made up";

	ASSERT_EQ(Type(window, "ctrl+q"), 0);
	EXPECT_EQ(program.Wait(20000), 0);
}


TEST_F(CutPasteEndToEndTest, CutQuitStartAgainAndPasteMovesEveryXattrToTheOtherNode)
{
	std::string target = Node("target");
	{
		Subprocess program;
		ASSERT_EQ(Start(program, {fSource}), B_OK);
		std::string window = WaitForWindow(TitleOf(fSource), 20s);
		ASSERT_FALSE(window.empty());
		CutAll(window, fSource);
		// No clipboard manager runs: what the program owned stays served.
		ASSERT_EQ(Type(window, "ctrl+q"), 0);
		EXPECT_EQ(program.Wait(20000), 0);
	}
	ASSERT_TRUE(ClipboardOffersAttributes()) << "the clipboard died with the program";

	Subprocess program;
	ASSERT_EQ(Start(program, {target}), B_OK);
	std::string window = WaitForWindow(TitleOf(target), 20s);
	ASSERT_FALSE(window.empty());
	// Paste is enabled once the start's clipboard probe has answered,
	// which on a busy machine may come after the window: press again
	// until the paste has begun.
	ASSERT_TRUE(WaitUntil([&] {
		Type(window, "ctrl+v");
		return WaitUntil([&] { return !Dump(fX, target).empty(); }, 5s);
	}, 30s)) << "Paste did nothing";
	WaitUntil([&] {
		DismissAlerts();
		Xattrs pasted = Dump(fX, target);
		for (const Row& row : fRows) {
			if (row.place == Place::Moved && !pasted.contains(row.xattr))
				return false;
		}
		return true;
	}, 30s);

	Xattrs source = Dump(fX, fSource);
	Xattrs pasted = Dump(fX, target);
	for (const Row& row : fRows) {
		auto there = pasted.find(row.xattr);
		auto here = source.find(row.xattr);
		bool moved = there != pasted.end() && there->second == row.value && here == source.end();
		bool kept = here != source.end() && here->second == row.value && there == pasted.end();
		if (row.place == Place::Moved)
			EXPECT_TRUE(moved) << row.xattr << (kept ? ": not moved" : ": lost or changed");
		else
			EXPECT_TRUE(moved || kept) << row.xattr << ": lost or changed";
	}
	for (const auto& [name, value] : pasted)
		EXPECT_TRUE(fOriginal.contains(name)) << name << ": made up";

	ASSERT_EQ(Type(window, "ctrl+q"), 0);
	EXPECT_EQ(program.Wait(20000), 0);
}


TEST_F(CutPasteEndToEndTest, TermIntAndHupQuitAsTheProgramDoesAndTheCutStaysOnTheClipboard)
{
	std::string target = Node("target");
	// Large enough to go through INCR from the process that keeps it.
	const Row& row = *std::find_if(fRows.begin(), fRows.end(),
		[](const Row& r) { return r.xattr == "user.haiku.big"; });
	for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
		SCOPED_TRACE(strsignal(signal));
		std::string node = Node("one-" + std::to_string(signal));
		ASSERT_TRUE(Restore(fX, node, {row}, fRoot / "dump"));
		Subprocess program;
		ASSERT_EQ(Start(program, {node}), B_OK);
		std::string window = WaitForWindow(TitleOf(node), 20s);
		ASSERT_FALSE(window.empty());
		ASSERT_EQ(SelectAll(window), 0);
		ASSERT_EQ(Type(window, "ctrl+x"), 0);
		ASSERT_TRUE(WaitUntil([&] { return Dump(fX, node).empty(); }, 20s));

		ASSERT_EQ(kill(program.Pid(), signal), 0);
		EXPECT_EQ(program.Wait(20000), 0) << "not the program's own quit";

		// A later start pastes what was cut.
		Subprocess later;
		ASSERT_EQ(Start(later, {target}), B_OK);
		std::string pasteInto = WaitForWindow(TitleOf(target), 20s);
		ASSERT_FALSE(pasteInto.empty());
		ASSERT_TRUE(WaitUntil([&] {
			Type(pasteInto, "ctrl+v");
			return WaitUntil([&] { return Dump(fX, target).contains(row.xattr); }, 5s);
		}, 20s));
		EXPECT_EQ(Dump(fX, target)[row.xattr], row.value);
		ASSERT_EQ(fX.Run("setfattr -x " + row.xattr + " " + target), 0);
		ASSERT_EQ(Type(pasteInto, "ctrl+q"), 0);
		EXPECT_EQ(later.Wait(20000), 0);
	}
}
