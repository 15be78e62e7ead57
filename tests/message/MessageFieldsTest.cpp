/*
 * Exercises how BMessage stores its fields, through its public calls: typed and raw adds, finds,
 * replaces and removals, field information, copies, moves, flattening and nesting. A table of
 * typed cases puts the differing calls of each type behind function objects with one shape, so a
 * single test body can run the same sequence over the whole table. The other tests build their own
 * messages for behaviour that depends on item size, field order, storage or depth. Within a test
 * the order of calls matters, because later checks count on the fields and items that earlier ones
 * left behind.
 */
#include <Message.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// One typed Add/Find/Replace family. Each case knows two distinct values,
// 0 and 1; find reports which of them it read (-1: neither).
struct TypedCase {
	const char* label;
	// The code GetInfo and HasData must report for a field filled through add.
	type_code type;
	std::function<status_t(BMessage&, const char*, int)> add;
	std::function<status_t(const BMessage&, const char*, int32, int*)> find;
	// Replaces item 0; empty when the type has no Replace call.
	std::function<status_t(BMessage&, const char*, int)> replace;
};

// Builds a case from member function pointers for types passed by value. T is named explicitly by
// the callers, which picks the right overload and converts the literals. A null replace leaves the
// case without a replacer, and the test then skips those checks.
template <typename T>
TypedCase
ValueCase(const char* label, type_code type,
	status_t (BMessage::*add)(const char*, T),
	status_t (BMessage::*find)(const char*, int32, T*) const,
	status_t (BMessage::*replace)(const char*, T), T first, T second)
{
	// Holds copies of both values, and the closures below copy this one in turn, so they stay
	// valid after ValueCase has returned.
	auto value = [first, second](int which) { return which == 0 ? first : second; };
	TypedCase c{label, type,
		[=](BMessage& m, const char* name, int which) {
			return (m.*add)(name, value(which));
		},
		[=](const BMessage& m, const char* name, int32 index, int* which) {
			// Starting from zero keeps the comparison below defined when the find fails. A failed
			// find still sets which, and for uint8, whose first value is 0, an untouched found
			// would report 0, so callers must judge failures by the status.
			T found{};
			status_t status = (m.*find)(name, index, &found);
			// Compare bytes, so that -0.0 and 0.0 or NaNs stay distinct.
			*which = memcmp(&found, &first, sizeof(T)) == 0 ? 0
				: memcmp(&found, &second, sizeof(T)) == 0 ? 1 : -1;
			return status;
		},
		{}};
	if (replace != nullptr) {
		c.replace = [=](BMessage& m, const char* name, int which) {
			return (m.*replace)(name, value(which));
		};
	}
	return c;
}

// Only its address is used, as a non-null pointer value. At namespace scope the address stays
// valid for as long as the cases do, and the lambdas need no capture.
int gTarget;

std::vector<TypedCase>
TypedCases()
{
	// The value pairs lean on limits and on bit patterns that are easy to lose: 0x12345678 has
	// four different bytes, so swapped or dropped bytes would show, -0.0f equals 0.0f under ==,
	// and 1e-310 is below the smallest normal double. The unsigned types pass nullptr for replace.
	std::vector<TypedCase> cases = {
		ValueCase<int8>("int8", B_INT8_TYPE, &BMessage::AddInt8, &BMessage::FindInt8,
			&BMessage::ReplaceInt8, -128, 127),
		ValueCase<uint8>("uint8", B_UINT8_TYPE, &BMessage::AddUInt8,
			&BMessage::FindUInt8, nullptr, 0, 255),
		ValueCase<int16>("int16", B_INT16_TYPE, &BMessage::AddInt16,
			&BMessage::FindInt16, &BMessage::ReplaceInt16, INT16_MIN, 0x1234),
		ValueCase<uint16>("uint16", B_UINT16_TYPE, &BMessage::AddUInt16,
			&BMessage::FindUInt16, nullptr, 1, 0xFFFE),
		ValueCase<int32>("int32", B_INT32_TYPE, &BMessage::AddInt32,
			&BMessage::FindInt32, &BMessage::ReplaceInt32, INT32_MIN, 0x12345678),
		ValueCase<uint32>("uint32", B_UINT32_TYPE, &BMessage::AddUInt32,
			&BMessage::FindUInt32, nullptr, 'LONG', UINT32_MAX),
		ValueCase<int64>("int64", B_INT64_TYPE, &BMessage::AddInt64,
			&BMessage::FindInt64, &BMessage::ReplaceInt64, INT64_MIN,
			0x0123456789ABCDEF),
		ValueCase<uint64>("uint64", B_UINT64_TYPE, &BMessage::AddUInt64,
			&BMessage::FindUInt64, nullptr, UINT64_MAX, 42),
		ValueCase<bool>("bool", B_BOOL_TYPE, &BMessage::AddBool, &BMessage::FindBool,
			&BMessage::ReplaceBool, true, false),
		ValueCase<float>("float", B_FLOAT_TYPE, &BMessage::AddFloat,
			&BMessage::FindFloat, &BMessage::ReplaceFloat, -0.0f, 3.25e38f),
		ValueCase<double>("double", B_DOUBLE_TYPE, &BMessage::AddDouble,
			&BMessage::FindDouble, &BMessage::ReplaceDouble, 1e-310, -2.5),
	};

	cases.push_back({"string", B_STRING_TYPE,
		[](BMessage& m, const char* name, int which) {
			return m.AddString(name, which == 0 ? "" : "two words");
		},
		[](const BMessage& m, const char* name, int32 index, int* which) {
			BString found;
			status_t status = m.FindString(name, index, &found);
			*which = found == "" ? 0 : found == "two words" ? 1 : -1;
			return status;
		},
		[](BMessage& m, const char* name, int which) {
			return m.ReplaceString(name, which == 0 ? "" : "two words");
		}});

	cases.push_back({"pointer", B_POINTER_TYPE,
		[](BMessage& m, const char* name, int which) {
			return m.AddPointer(name, which == 0 ? &gTarget : nullptr);
		},
		[](const BMessage& m, const char* name, int32 index, int* which) {
			// The starting value 1 is neither of the two expected pointers, so a find that
			// returned B_OK without writing would give -1 instead of passing as the null case.
			void* found = reinterpret_cast<void*>(1);
			status_t status = m.FindPointer(name, index, &found);
			*which = found == &gTarget ? 0 : found == nullptr ? 1 : -1;
			return status;
		},
		[](BMessage& m, const char* name, int which) {
			return m.ReplacePointer(name, which == 0 ? &gTarget : nullptr);
		}});

	// Static, because the lambdas below use the array without capturing it and are called after
	// this function has returned.
	static const entry_ref refs[2] = {
		entry_ref(7, 1234567890123, "some file"),
		entry_ref(static_cast<dev_t>(-1), 2, ""),
	};
	cases.push_back({"ref", B_REF_TYPE,
		[](BMessage& m, const char* name, int which) {
			return m.AddRef(name, &refs[which]);
		},
		[](const BMessage& m, const char* name, int32 index, int* which) {
			entry_ref found;
			status_t status = m.FindRef(name, index, &found);
			*which = found == refs[0] ? 0 : found == refs[1] ? 1 : -1;
			return status;
		},
		[](BMessage& m, const char* name, int which) {
			return m.ReplaceRef(name, &refs[which]);
		}});

	// Returns a new message on each call, so the add and replace lambdas can hand over the address
	// of a local that ends with the call. This also requires the field to keep its own copy.
	auto makeMessage = [](int which) {
		BMessage message(which == 0 ? 'ABCD' : 0);
		if (which == 0)
			message.AddInt32("inner", 5);
		return message;
	};
	cases.push_back({"message", B_MESSAGE_TYPE,
		[makeMessage](BMessage& m, const char* name, int which) {
			BMessage message = makeMessage(which);
			return m.AddMessage(name, &message);
		},
		[](const BMessage& m, const char* name, int32 index, int* which) {
			// A what of 99 matches neither value, so a message that the find left untouched is
			// reported as -1.
			BMessage found(99);
			status_t status = m.FindMessage(name, index, &found);
			*which = found.what == 'ABCD' && found.GetInt32("inner", 0) == 5 ? 0
				: found.what == 0 && found.IsEmpty() ? 1 : -1;
			return status;
		},
		[makeMessage](BMessage& m, const char* name, int which) {
			BMessage message = makeMessage(which);
			return m.ReplaceMessage(name, &message);
		}});
	return cases;
}


// Runs one sequence per type: add two items, look them up, provoke each error, replace, then
// remove until the field is gone. Both "f" and "raw" are set up first because the error checks
// need an existing field of the right type and one of the wrong type.
TEST(MessageFieldsTest, TypedAddFindReplaceRemove)
{
	for (const TypedCase& c : TypedCases()) {
		SCOPED_TRACE(c.label);
		BMessage m;
		ASSERT_EQ(c.add(m, "f", 0), B_OK);
		ASSERT_EQ(c.add(m, "f", 1), B_OK);
		// Another type's field, for the type errors.
		uint8 raw[16] = {};
		ASSERT_EQ(m.AddData("raw", 'XRAW', raw, sizeof(raw)), B_OK);

		// A start of -2 differs from 0, 1 and the -1 that find uses for an unknown value, so a
		// which that was never written stands out.
		int which = -2;
		EXPECT_EQ(c.find(m, "f", 0, &which), B_OK);
		EXPECT_EQ(which, 0);
		EXPECT_EQ(c.find(m, "f", 1, &which), B_OK);
		EXPECT_EQ(which, 1);
		// With two items the valid indices are 0 and 1. The calls from here on check only the
		// status, since which has no meaning after a failed find.
		EXPECT_EQ(c.find(m, "f", 2, &which), B_BAD_INDEX);
		EXPECT_EQ(c.find(m, "f", -1, &which), B_BAD_INDEX);
		EXPECT_EQ(c.find(m, "missing", 0, &which), B_NAME_NOT_FOUND);
		EXPECT_EQ(c.find(m, "raw", 0, &which), B_BAD_TYPE);
		// A field holds one type, so a typed add under an existing name of another type is
		// refused. It must not add a second "raw" either, which the final count of names relies
		// on.
		EXPECT_EQ(c.add(m, "raw", 0), B_BAD_TYPE);

		type_code type = 0;
		int32 count = 0;
		EXPECT_EQ(m.GetInfo("f", &type, &count), B_OK);
		EXPECT_EQ(type, c.type);
		EXPECT_EQ(count, 2);
		EXPECT_TRUE(m.HasData("f", c.type, 1));
		EXPECT_FALSE(m.HasData("f", c.type, 2));

		// An empty function object tests false here; calling it would throw
		// std::bad_function_call.
		if (c.replace) {
			EXPECT_EQ(c.replace(m, "f", 1), B_OK);
			EXPECT_EQ(c.find(m, "f", 0, &which), B_OK);
			// The replacement hits item 0 alone, and as item 1 already held value 1, both items
			// now read as 1.
			EXPECT_EQ(which, 1);
			EXPECT_EQ(c.find(m, "f", 1, &which), B_OK);
			EXPECT_EQ(which, 1);
			EXPECT_EQ(c.replace(m, "missing", 0), B_NAME_NOT_FOUND);
			EXPECT_EQ(c.replace(m, "raw", 0), B_BAD_TYPE);
			// Puts value 0 back into item 0 so that the items differ again. With 1 in both, the
			// removal check below could not tell whether the first or the second item had gone.
			EXPECT_EQ(c.replace(m, "f", 0), B_OK);
		}

		EXPECT_EQ(m.RemoveData("f", 2), B_BAD_INDEX);
		// Removing item 0 moves the old item 1 down, so index 0 must now read as value 1.
		EXPECT_EQ(m.RemoveData("f", 0), B_OK);
		EXPECT_EQ(c.find(m, "f", 0, &which), B_OK);
		EXPECT_EQ(which, 1);
		EXPECT_EQ(m.RemoveData("f", 0), B_OK);
		// Removing the last item takes the field with it, so the lookup reports a missing name and
		// not a bad index. Only "raw" is left to count.
		EXPECT_EQ(c.find(m, "f", 0, &which), B_NAME_NOT_FOUND);
		EXPECT_EQ(m.CountNames(B_ANY_TYPE), 1);
	}
}


TEST(MessageFieldsTest, IndexedReplacesTouchOnlyTheirItem)
{
	BMessage m;
	for (int32 i = 0; i < 4; i++) {
		ASSERT_EQ(m.AddInt32("n", i), B_OK);
		// Item i is i + 1 copies of one letter: "a", "bb", "ccc", "dddd". The differing lengths
		// make a wrong offset visible after the replacements.
		ASSERT_EQ(m.AddString("s", std::string(size_t(i) + 1, char('a' + i)).c_str()),
			B_OK);
	}
	EXPECT_EQ(m.ReplaceInt32("n", 2, -7), B_OK);
	// Index 4 is one past the four items; a replace does not append.
	EXPECT_EQ(m.ReplaceInt32("n", 4, 0), B_BAD_INDEX);
	// Variable-size items that grow and shrink shift the ones after them.
	EXPECT_EQ(m.ReplaceString("s", 1, "a much longer string"), B_OK);
	// Item 1 has just grown from 2 to 20 characters and item 2 now shrinks from 3 to 0. "dddd"
	// moves both times and must still read back whole.
	EXPECT_EQ(m.ReplaceString("s", 2, ""), B_OK);
	EXPECT_EQ(m.ReplaceString("s", 9, "x"), B_BAD_INDEX);

	const int32 numbers[] = {0, 1, -7, 3};
	const char* strings[] = {"a", "a much longer string", "", "dddd"};
	for (int32 i = 0; i < 4; i++) {
		int32 number;
		ASSERT_EQ(m.FindInt32("n", i, &number), B_OK);
		EXPECT_EQ(number, numbers[i]);
		const char* string;
		ASSERT_EQ(m.FindString("s", i, &string), B_OK);
		EXPECT_STREQ(string, strings[i]);
	}

	// The items after the removed one close up: "a", "", "dddd", so the empty string is now at
	// index 1 and "dddd" at 2.
	EXPECT_EQ(m.RemoveData("s", 1), B_OK);
	const char* string;
	ASSERT_EQ(m.FindString("s", 1, &string), B_OK);
	EXPECT_STREQ(string, "");
	ASSERT_EQ(m.FindString("s", 2, &string), B_OK);
	EXPECT_STREQ(string, "dddd");
}


TEST(MessageFieldsTest, FixedAndVariableSizeData)
{
	BMessage m;
	// The embedded zero bytes show that raw data is measured by the size given and not cut at a
	// NUL.
	const char four[] = {'a', '\0', 'b', '\0'};
	ASSERT_EQ(m.AddData("fixed", B_RAW_TYPE, four, 4), B_OK);
	// The first item set this field's size to 4, so an item of 3 bytes does not fit.
	EXPECT_EQ(m.AddData("fixed", B_RAW_TYPE, four, 3), B_BAD_VALUE);
	// The fixed-size flag counts only when the add creates the field. Passing false here is
	// accepted as the size matches, and GetInfo still reports a fixed size below.
	EXPECT_EQ(m.AddData("fixed", B_RAW_TYPE, four, 4, false), B_OK);
	EXPECT_EQ(m.ReplaceData("fixed", B_RAW_TYPE, 1, four, 2), B_BAD_VALUE);

	ASSERT_EQ(m.AddData("var", B_RAW_TYPE, four, 4, false), B_OK);
	// The same rule the other way round: the field already has variable size, so the true is
	// ignored and a 1-byte item goes in beside the 4-byte one.
	EXPECT_EQ(m.AddData("var", B_RAW_TYPE, four, 1, true), B_OK);
	// Null data is accepted when the size is 0, whereas a null pointer with a size of 4 is
	// B_BAD_VALUE.
	EXPECT_EQ(m.AddData("var", B_RAW_TYPE, nullptr, 0, false), B_OK);

	bool fixedSize = false;
	type_code type;
	EXPECT_EQ(m.GetInfo("fixed", &type, &fixedSize), B_OK);
	EXPECT_TRUE(fixedSize);
	EXPECT_EQ(m.GetInfo("var", &type, &fixedSize), B_OK);
	EXPECT_FALSE(fixedSize);

	const void* data = nullptr;
	ssize_t size = -1;
	ASSERT_EQ(m.FindData("fixed", B_RAW_TYPE, 1, &data, &size), B_OK);
	ASSERT_EQ(size, 4);
	EXPECT_EQ(memcmp(data, four, 4), 0);
	ASSERT_EQ(m.FindData("var", B_ANY_TYPE, 1, &data, &size), B_OK);
	EXPECT_EQ(size, 1);
	ASSERT_EQ(m.FindData("var", B_RAW_TYPE, 2, &data, &size), B_OK);
	EXPECT_EQ(size, 0);
	// An item of no bytes still yields a non-null pointer, so null cannot be taken as the sign of
	// an empty item.
	EXPECT_NE(data, nullptr);
	EXPECT_EQ(m.FindData("var", B_STRING_TYPE, 0, &data, &size), B_BAD_TYPE);

	// A fixed item of no bytes could be counted without bound.
	EXPECT_EQ(m.AddData("empty", B_RAW_TYPE, four, 0, true), B_BAD_VALUE);
	// The refused add must not leave an empty field behind.
	EXPECT_FALSE(m.HasData("empty", B_ANY_TYPE));
}


// FindData returns a pointer into the message's own storage, and here that pointer is passed
// straight back as the source of an add or a replace. The source bytes must survive any move of
// that storage during the call.
TEST(MessageFieldsTest, DataFromTheMessageItselfCanBeAddedAndReplaced)
{
	BMessage m;
	std::string big(1000, 'x');
	ASSERT_EQ(m.AddData("d", B_RAW_TYPE, big.data(), 1000, false), B_OK);
	for (int i = 0; i < 8; i++) {
		const void* data;
		ssize_t size;
		ASSERT_EQ(m.FindData("d", B_RAW_TYPE, 0, &data, &size), B_OK);
		// Growing the field moves its bytes away from under data.
		ASSERT_EQ(m.AddData("d", B_RAW_TYPE, data, size, false), B_OK);
	}
	const void* first;
	ssize_t firstSize;
	ASSERT_EQ(m.FindData("d", B_RAW_TYPE, 0, &first, &firstSize), B_OK);
	// After eight adds the field has items 0 to 8. The source starts 10 bytes into item 0 and the
	// target shrinks from 1000 to 500 bytes, so source and destination lie in the same field while
	// its later items shift.
	ASSERT_EQ(m.ReplaceData("d", B_RAW_TYPE, 3, static_cast<const char*>(first) + 10,
		500), B_OK);
	const void* data;
	ssize_t size;
	// Item 8 is the last one, behind the item that shrank, so its content shows that the tail was
	// moved intact.
	ASSERT_EQ(m.FindData("d", B_RAW_TYPE, 8, &data, &size), B_OK);
	EXPECT_EQ(std::string(static_cast<const char*>(data), size), big);
	ASSERT_EQ(m.FindData("d", B_RAW_TYPE, 3, &data, &size), B_OK);
	EXPECT_EQ(std::string(static_cast<const char*>(data), size), std::string(500, 'x'));
}


TEST(MessageFieldsTest, ArgumentErrors)
{
	BMessage m;
	ASSERT_EQ(m.AddInt32("n", 1), B_OK);
	const void* data;
	ssize_t size;
	int32 value;
	const char* string;
	entry_ref ref;
	BMessage message;

	// The calls run while the array is being initialised, in the order written, and the loop
	// afterwards only compares the stored statuses. Several calls find a null destination and a
	// wrong type at once: "n" is an int32, yet FindString into null gives B_BAD_VALUE, so
	// arguments are checked before the type. The name cases meet at 255 bytes, the most that a
	// one-byte length can hold.
	struct Case {
		const char* label;
		status_t status;
		status_t expected;
	} cases[] = {
		{"null name", m.AddInt32(nullptr, 1), B_BAD_VALUE},
		{"null string", m.AddString("s", static_cast<const char*>(nullptr)), B_BAD_VALUE},
		{"null data", m.AddData("d", B_RAW_TYPE, nullptr, 4), B_BAD_VALUE},
		{"negative size", m.AddData("d", B_RAW_TYPE, "abcd", -1), B_BAD_VALUE},
		{"null ref", m.AddRef("r", nullptr), B_BAD_VALUE},
		{"null message", m.AddMessage("m", nullptr), B_BAD_VALUE},
		{"255-byte name", m.AddInt32(std::string(255, 'n').c_str(), 1), B_OK},
		{"256-byte name", m.AddInt32(std::string(256, 'n').c_str(), 1), B_NAME_TOO_LONG},
		{"find into null", m.FindInt32("n", static_cast<int32*>(nullptr)), B_BAD_VALUE},
		{"find data into null", m.FindData("n", B_ANY_TYPE, nullptr, &size), B_BAD_VALUE},
		{"find null name", m.FindInt32(nullptr, &value), B_BAD_VALUE},
		{"find string null", m.FindString("n", static_cast<const char**>(nullptr)),
			B_BAD_VALUE},
		{"find ref null", m.FindRef("n", nullptr), B_BAD_VALUE},
		{"find message null", m.FindMessage("n", nullptr), B_BAD_VALUE},
		{"replace null data", m.ReplaceData("n", B_INT32_TYPE, nullptr, 4), B_BAD_VALUE},
		{"remove null", m.RemoveName(nullptr), B_BAD_VALUE},
		{"remove missing", m.RemoveName("missing"), B_NAME_NOT_FOUND},
		{"remove data missing", m.RemoveData("missing", 0), B_NAME_NOT_FOUND},
		{"info null name", m.GetInfo(nullptr, static_cast<type_code*>(nullptr)),
			B_BAD_VALUE},
		{"find data ok", m.FindData("n", B_ANY_TYPE, &data, &size), B_OK},
		{"find string wrong type", m.FindString("n", &string), B_BAD_TYPE},
		{"find ref wrong type", m.FindRef("n", &ref), B_BAD_TYPE},
		{"find message wrong type", m.FindMessage("n", &message), B_BAD_TYPE},
	};
	for (const Case& c : cases)
		EXPECT_EQ(c.status, c.expected) << c.label;
}


// Items whose bytes came from elsewhere and do not fit their type code must
// not be read past their end.
TEST(MessageFieldsTest, MisshapenItemsAreBadData)
{
	// AddData takes the bytes without comparing them with the type code, so each of these adds
	// succeeds. The mismatch is reported by the typed find.
	BMessage m;
	ASSERT_EQ(m.AddData("short", B_INT32_TYPE, "ab", 2), B_OK);
	ASSERT_EQ(m.AddData("unterminated", B_STRING_TYPE, "abc", 3, false), B_OK);
	ASSERT_EQ(m.AddData("short ref", B_REF_TYPE, "0123456789abcde", 15, false), B_OK);
	ASSERT_EQ(m.AddData("unterminated ref", B_REF_TYPE, "0123456789abcdefgh", 18,
		false), B_OK);
	ASSERT_EQ(m.AddData("wide bool", B_BOOL_TYPE, "\x01\x00", 2), B_OK);

	int32 number;
	const char* string = "unchanged";
	entry_ref ref;
	bool flag;
	EXPECT_EQ(m.FindInt32("short", &number), B_BAD_DATA);
	EXPECT_EQ(m.FindString("unterminated", &string), B_BAD_DATA);
	// A find that fails leaves the caller's pointer as it was.
	EXPECT_STREQ(string, "unchanged");
	// The Get calls have no status to return, so bad data gives the default, just as a missing
	// field does.
	EXPECT_STREQ(m.GetString("unterminated", "default"), "default");
	EXPECT_EQ(m.FindRef("short ref", &ref), B_BAD_DATA);
	EXPECT_EQ(m.FindRef("unterminated ref", &ref), B_BAD_DATA);
	// The size must match exactly: two bytes are refused as a bool even though the first one alone
	// would be valid.
	EXPECT_EQ(m.FindBool("wide bool", &flag), B_BAD_DATA);
	EXPECT_EQ(m.GetInt32("short", -1), -1);
	EXPECT_TRUE(m.GetBool("wide bool", true));

	// Any non-zero byte reads as true.
	ASSERT_EQ(m.AddData("odd bool", B_BOOL_TYPE, "\x02", 1), B_OK);
	EXPECT_TRUE(m.GetBool("odd bool", false));
}


TEST(MessageFieldsTest, RefWithoutNameAndStringsStopAtNul)
{
	BMessage m;
	entry_ref unnamed(3, 4, nullptr);
	ASSERT_EQ(m.AddRef("r", &unnamed), B_OK);
	// Begins with other numbers and a name, so the find has to overwrite all three parts and also
	// clear the old name to null.
	entry_ref found(1, 1, "old");
	ASSERT_EQ(m.FindRef("r", &found), B_OK);
	EXPECT_EQ(found.name, nullptr);
	EXPECT_EQ(found.device, 3u);
	EXPECT_EQ(found.directory, 4u);

	BString withNul("ab");
	// The BString now holds five bytes, "ab", a NUL and "cd". The item ends at the first NUL, so
	// only "ab" comes back.
	withNul.Append('\0', 1).Append("cd");
	ASSERT_EQ(m.AddString("s", withNul), B_OK);
	BString back;
	ASSERT_EQ(m.FindString("s", &back), B_OK);
	EXPECT_STREQ(back.String(), "ab");
	EXPECT_STREQ(m.GetString("s", nullptr), "ab");
	EXPECT_STREQ(m.GetString("missing", "fallback"), "fallback");
}


TEST(MessageFieldsTest, InfoCountsAndOrderOfFirstAddition)
{
	BMessage m;
	ASSERT_EQ(m.AddString("b", "x"), B_OK);
	ASSERT_EQ(m.AddInt32("a", 1), B_OK);
	// An empty name is a valid field name, unlike a null one.
	ASSERT_EQ(m.AddString("", "empty name"), B_OK);
	ASSERT_EQ(m.AddInt32("a", 2), B_OK);
	ASSERT_EQ(m.AddString("b", "y"), B_OK);
	ASSERT_EQ(m.AddInt32("c", 3), B_OK);

	struct Expected {
		const char* name;
		type_code type;
		int32 count;
	};
	// Checks the fields of one type, in order, against the expected list. It refers to m, so each
	// call sees the message as it is then. The index counts only matching fields: under
	// B_INT32_TYPE, index 1 is "c", although "c" is the fourth field of the message. A failed
	// ASSERT leaves just this lambda, and the test goes on.
	auto expectFields = [&](type_code type, std::vector<Expected> expected) {
		EXPECT_EQ(m.CountNames(type), int32(expected.size()));
		for (size_t i = 0; i < expected.size(); i++) {
			char* name = nullptr;
			type_code found = 0;
			int32 count = 0;
			ASSERT_EQ(m.GetInfo(type, int32(i), &name, &found, &count), B_OK);
			EXPECT_STREQ(name, expected[i].name);
			EXPECT_EQ(found, expected[i].type);
			EXPECT_EQ(count, expected[i].count);
		}
		EXPECT_EQ(m.GetInfo(type, int32(expected.size()), nullptr, nullptr), B_BAD_INDEX);
		EXPECT_EQ(m.GetInfo(type, -1, nullptr, nullptr), B_BAD_INDEX);
	};
	// Adding to "a" and "b" again raised their counts without moving them, so the order is that of
	// the first adds: b, a, the empty name, c.
	expectFields(B_ANY_TYPE, {{"b", B_STRING_TYPE, 2}, {"a", B_INT32_TYPE, 2},
		{"", B_STRING_TYPE, 1}, {"c", B_INT32_TYPE, 1}});
	expectFields(B_INT32_TYPE, {{"a", B_INT32_TYPE, 2}, {"c", B_INT32_TYPE, 1}});
	expectFields(B_STRING_TYPE, {{"b", B_STRING_TYPE, 2}, {"", B_STRING_TYPE, 1}});
	EXPECT_EQ(m.CountNames(B_FLOAT_TYPE), 0);
	// When no field has the type the answer is B_BAD_TYPE; B_BAD_INDEX is kept for types that do
	// have fields.
	EXPECT_EQ(m.GetInfo(B_FLOAT_TYPE, 0, nullptr, nullptr), B_BAD_TYPE);
	EXPECT_EQ(m.GetInfo("nope", nullptr), B_NAME_NOT_FOUND);

	// Removing a field keeps the others in order; adding it again puts it last.
	ASSERT_EQ(m.RemoveName("b"), B_OK);
	ASSERT_EQ(m.AddString("b", "z"), B_OK);
	expectFields(B_ANY_TYPE, {{"a", B_INT32_TYPE, 2}, {"", B_STRING_TYPE, 1},
		{"c", B_INT32_TYPE, 1}, {"b", B_STRING_TYPE, 1}});

	m.what = 'KEEP';
	EXPECT_FALSE(m.IsEmpty());
	// MakeEmpty drops the fields but leaves what alone.
	EXPECT_EQ(m.MakeEmpty(), B_OK);
	EXPECT_TRUE(m.IsEmpty());
	EXPECT_EQ(m.CountNames(B_ANY_TYPE), 0);
	EXPECT_EQ(m.what, uint32('KEEP'));
}


// Past a handful of fields names are hashed; the index must follow every
// change and every copy.
TEST(MessageFieldsTest, ManyFieldsStayFindable)
{
	BMessage m;
	const int kFields = 300;
	for (int i = 0; i < kFields; i++)
		ASSERT_EQ(m.AddInt32(("f" + std::to_string(i)).c_str(), i), B_OK);
	// Removes 100 of the 300 fields, spread over the whole range, so the positions of nearly all
	// the remaining ones change. Adding "f0" again then puts it behind "f299".
	for (int i = 0; i < kFields; i += 3)
		ASSERT_EQ(m.RemoveName(("f" + std::to_string(i)).c_str()), B_OK);
	ASSERT_EQ(m.AddInt32("f0", -1), B_OK);
	// Fails only if "f1" is still found as an int32 after the removals; a lost name would let a
	// second field be created.
	EXPECT_EQ(m.AddString("f1", "x"), B_BAD_TYPE);

	BMessage copy(m);
	BMessage assigned;
	assigned = m;
	BMessage moved(std::move(assigned));
	for (const BMessage* message : {&m, &copy, &moved}) {
		for (int i = 0; i < kFields; i++) {
			// The lookup default -2 marks a missing field: i = 3 was removed and gives -2, i = 4
			// gives 4, and i = 0 gives the -1 it was added again with.
			int32 expected = i == 0 ? -1 : i % 3 == 0 ? -2 : i;
			EXPECT_EQ(message->GetInt32(("f" + std::to_string(i)).c_str(), -2), expected)
				<< i;
		}
		char* name;
		// 200 fields survived and "f0" came back, so the last index is 200.
		ASSERT_EQ(message->GetInfo(B_ANY_TYPE, message->CountNames(B_ANY_TYPE) - 1,
			&name, nullptr), B_OK);
		EXPECT_STREQ(name, "f0");
	}
}


TEST(MessageFieldsTest, CopyAndMoveAreDeep)
{
	BMessage original('ORIG');
	ASSERT_EQ(original.AddString("s", "text"), B_OK);
	ASSERT_EQ(original.AddInt32("n", 1), B_OK);
	original.SetDropped(true);

	BMessage copy(original);
	// Replacing an item and adding one to the copy must leave the original's fields alone. The
	// what code and the dropped state are copied too.
	ASSERT_EQ(copy.ReplaceString("s", "changed"), B_OK);
	ASSERT_EQ(copy.AddInt32("n", 2), B_OK);
	EXPECT_STREQ(original.GetString("s", ""), "text");
	EXPECT_EQ(copy.what, uint32('ORIG'));
	EXPECT_TRUE(copy.WasDropped());

	BMessage assigned(5);
	// This field must vanish on assignment, which replaces the content and does not merge into it.
	ASSERT_EQ(assigned.AddBool("old", true), B_OK);
	assigned = original;
	EXPECT_FALSE(assigned.HasData("old", B_ANY_TYPE));
	EXPECT_STREQ(assigned.GetString("s", ""), "text");
	BMessage& self = assigned;
	// Assigning a message to itself must not clear the fields before they have been copied.
	assigned = self;
	EXPECT_STREQ(assigned.GetString("s", ""), "text");

	BMessage moved(std::move(copy));
	EXPECT_STREQ(moved.GetString("s", ""), "changed");
	int32 count = 0;
	EXPECT_EQ(moved.GetInfo("n", nullptr, &count), B_OK);
	EXPECT_EQ(count, 2);
	// The source of a move ends up empty and can be filled again.
	EXPECT_TRUE(copy.IsEmpty());
	EXPECT_EQ(copy.AddInt32("reused", 1), B_OK);
}


TEST(MessageFieldsTest, MessagesAreStoredAndFoundAsCopies)
{
	BMessage inner('INNR');
	ASSERT_EQ(inner.AddString("name", "a"), B_OK);
	BMessage outer;
	ASSERT_EQ(outer.AddMessage("m", &inner), B_OK);
	// The first item was stored before this change, so it keeps "a" while the second gets "b".
	ASSERT_EQ(inner.ReplaceString("name", "b"), B_OK);
	ASSERT_EQ(outer.AddMessage("m", &inner), B_OK);

	BMessage found;
	ASSERT_EQ(outer.FindMessage("m", 0, &found), B_OK);
	EXPECT_STREQ(found.GetString("name", ""), "a");
	// Changing the found message does not reach the stored item, as the next find shows.
	ASSERT_EQ(found.ReplaceString("name", "c"), B_OK);
	ASSERT_EQ(outer.FindMessage("m", 0, &found), B_OK);
	EXPECT_STREQ(found.GetString("name", ""), "a");
	EXPECT_EQ(outer.FindMessage("m", 2, &found), B_BAD_INDEX);

	// A message may take a copy of itself, and read an item into itself.
	ASSERT_EQ(outer.AddMessage("m", &outer), B_OK);
	ASSERT_EQ(outer.FindMessage("m", 2, &found), B_OK);
	int32 count = 0;
	ASSERT_EQ(found.GetInfo("m", nullptr, &count), B_OK);
	EXPECT_EQ(count, 2);
	ASSERT_EQ(outer.ReplaceMessage("m", &outer), B_OK);
	// The destination is also the owner of the item, so the item's bytes have to be read before
	// the old fields are dropped. Afterwards outer is the former item 1.
	ASSERT_EQ(outer.FindMessage("m", 1, &outer), B_OK);
	EXPECT_EQ(outer.what, uint32('INNR'));
	EXPECT_STREQ(outer.GetString("name", ""), "b");

}


// Bytes under B_MESSAGE_TYPE are data, kept as given whatever they are:
// another program's message format must travel byte for byte. Only
// reading them as a message needs them to be one.
TEST(MessageFieldsTest, MessageTypedBytesAreKeptAsGiven)
{
	BMessage inner('INNR');
	ASSERT_EQ(inner.AddString("name", "b"), B_OK);
	std::vector<uint8> flat;
	ASSERT_EQ(inner.Flatten(&flat), B_OK);
	const std::string message(flat.begin(), flat.end());
	// The length is given explicitly because the bytes contain a NUL, at which a plain C string
	// would end.
	const std::string foreign("HMF1\x01\x00\xff another program's message", 32);
	const std::string truncated = message.substr(0, message.size() - 1);

	// Each byte string goes into a message of its own, since items of different sizes cannot share
	// a fixed-size field. Only the variable-size round also collects them all in raw, where a
	// well-formed item is followed by others that are not messages.
	for (bool fixed : {false, true}) {
		SCOPED_TRACE(fixed ? "fixed size" : "variable size");
		BMessage raw;
		for (const std::string* bytes : {&message, &foreign, &truncated}) {
			BMessage single;
			ASSERT_EQ(single.AddData("m", B_MESSAGE_TYPE, bytes->data(),
				static_cast<ssize_t>(bytes->size()), fixed), B_OK);
			if (!fixed) {
				ASSERT_EQ(raw.AddData("m", B_MESSAGE_TYPE, bytes->data(),
					static_cast<ssize_t>(bytes->size()), false), B_OK);
			}

			std::vector<uint8> travelled;
			ASSERT_EQ(single.Flatten(&travelled), B_OK);
			BMessage arrived;
			ASSERT_EQ(arrived.Unflatten(reinterpret_cast<const char*>(travelled.data()),
				static_cast<ssize_t>(travelled.size())), B_OK);
			const void* data;
			ssize_t size;
			ASSERT_EQ(arrived.FindData("m", B_MESSAGE_TYPE, 0, &data, &size), B_OK);
			EXPECT_EQ(std::string(static_cast<const char*>(data), size), *bytes);
			BMessage found;
			// The loop yields the addresses of the three strings, so the right side is true just
			// for the well-formed one; the other two must fail to read as a message.
			EXPECT_EQ(arrived.FindMessage("m", &found) == B_OK, bytes == &message);
		}
	}

	// Replacing works the same way; a message item reads as one again.
	BMessage raw;
	ASSERT_EQ(raw.AddData("m", B_MESSAGE_TYPE, "junk", 4, false), B_OK);
	BMessage found;
	// Only success is ruled out, so the test does not tie the kit to a particular error code.
	EXPECT_NE(raw.FindMessage("m", &found), B_OK);
	ASSERT_EQ(raw.ReplaceData("m", B_MESSAGE_TYPE, 0, flat.data(),
		static_cast<ssize_t>(flat.size())), B_OK);
	ASSERT_EQ(raw.FindMessage("m", &found), B_OK);
	EXPECT_STREQ(found.GetString("name", ""), "b");
	ASSERT_EQ(raw.ReplaceData("m", B_MESSAGE_TYPE, 0, "other junk", 10), B_OK);
	EXPECT_NE(raw.FindMessage("m", &found), B_OK);
}


// B_ANY_TYPE names a field like any other code (an attribute may carry it);
// looking up under it still matches every type.
TEST(MessageFieldsTest, AnyTypeFieldsAreStoredAndTravel)
{
	BMessage m;
	ASSERT_EQ(m.AddData("d", B_ANY_TYPE, "abcd", 4, true), B_OK);
	ASSERT_EQ(m.AddData("d", B_ANY_TYPE, "efgh", 4, true), B_OK);
	// When adding, B_ANY_TYPE is an ordinary type code and no wildcard, so raw data does not fit
	// into this field.
	EXPECT_EQ(m.AddData("d", B_RAW_TYPE, "ijkl", 4, true), B_BAD_TYPE);
	ASSERT_EQ(m.AddInt32("n", 1), B_OK);

	std::vector<uint8> flat;
	ASSERT_EQ(m.Flatten(&flat), B_OK);
	BMessage arrived;
	ASSERT_EQ(arrived.Unflatten(reinterpret_cast<const char*>(flat.data()),
		static_cast<ssize_t>(flat.size())), B_OK);
	type_code type = 0;
	int32 count = 0;
	ASSERT_EQ(arrived.GetInfo("d", &type, &count), B_OK);
	EXPECT_EQ(type, B_ANY_TYPE);
	EXPECT_EQ(count, 2);
	const void* data;
	ssize_t size;
	ASSERT_EQ(arrived.FindData("d", B_ANY_TYPE, 1, &data, &size), B_OK);
	EXPECT_EQ(std::string(static_cast<const char*>(data), size), "efgh");
	// The wildcard works only on the asking side: a request for B_RAW_TYPE misses a field stored
	// as B_ANY_TYPE, while a request for B_ANY_TYPE finds the int32 below.
	EXPECT_EQ(arrived.FindData("d", B_RAW_TYPE, 0, &data, &size), B_BAD_TYPE);
	EXPECT_EQ(arrived.FindData("n", B_ANY_TYPE, 0, &data, &size), B_OK);
}


TEST(MessageFieldsTest, NestingStopsAtTheBound)
{
	// levels[i] holds i + 1 levels of messages.
	std::vector<BMessage> levels(1);
	levels[0].AddInt32("bottom", 1);
	// Each round wraps the deepest message in one more, up to levels[31] with 32 levels, the
	// deepest that is accepted. AddMessage stores a copy, so the vector may move its elements
	// afterwards.
	while (levels.size() < 32) {
		BMessage next;
		ASSERT_EQ(next.AddMessage("m", &levels.back()), B_OK) << levels.size();
		levels.push_back(std::move(next));
	}
	BMessage tooDeep;
	// Wrapping 32 levels once more would make 33.
	EXPECT_EQ(tooDeep.AddMessage("m", &levels.back()), B_BAD_VALUE);
	ASSERT_EQ(tooDeep.AddInt32("m", 0), B_OK);	// the failed add left no field
	BMessage holder;
	ASSERT_EQ(holder.AddMessage("m", &levels[0]), B_OK);
	// A replace is held to the same bound as an add, even though the field already exists.
	EXPECT_EQ(holder.ReplaceMessage("m", &levels.back()), B_BAD_VALUE);

	std::vector<uint8> bytes;
	ASSERT_EQ(levels.back().Flatten(&bytes), B_OK);
	// Raw bytes are normally kept as given under B_MESSAGE_TYPE, but a well-formed message among
	// them still counts towards the depth.
	EXPECT_EQ(tooDeep.AddData("raw", B_MESSAGE_TYPE, bytes.data(), bytes.size(), false),
		B_BAD_VALUE);

	BMessage walk = levels.back();
	// 32 levels are 31 steps apart, so the walk ends at levels[0] with its "bottom" field. Each
	// step reads into a separate message before it replaces walk.
	for (int i = 0; i < 31; i++) {
		BMessage inner;
		ASSERT_EQ(walk.FindMessage("m", &inner), B_OK) << i;
		walk = std::move(inner);
	}
	EXPECT_EQ(walk.GetInt32("bottom", 0), 1);
}

}	// namespace
