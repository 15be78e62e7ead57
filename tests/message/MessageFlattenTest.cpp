/*
 * Compares the bytes BMessage writes with bytes put together by hand through the flat helpers,
 * then reads such bytes back. Sample builds a message with many field types and ExpectSample
 * checks it value by value; Level and ExpectLevel do the same for the nested tree inside it, so
 * the two halves of a pair must change together. Running the same checks before and after the trip
 * through bytes shows on which side a difference arose.
 */
#include <Message.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "FlatBytes.h"

using flat::Bytes;

namespace {

Bytes
Le64(uint64_t value)
{
	Bytes bytes;
	flat::PutU64(bytes, value);
	return bytes;
}


// Nine adds under seven names give seven fields: adding again under a name appends an item to its
// field, and fields keep the order in which their names were first added.
TEST(MessageFlattenTest, BytesFollowTheDocumentedLayout)
{
	BMessage m('TEST');
	ASSERT_EQ(m.AddInt32("n", 7), B_OK);
	ASSERT_EQ(m.AddInt32("n", -2), B_OK);
	ASSERT_EQ(m.AddString("s", "hi"), B_OK);
	ASSERT_EQ(m.AddString("s", ""), B_OK);
	ASSERT_EQ(m.AddDouble("d", 1.0), B_OK);
	ASSERT_EQ(m.AddBool("", true), B_OK);
	entry_ref ref(0x0102, 0x0A0B0C0D0E0F, "f");
	ASSERT_EQ(m.AddRef("r", &ref), B_OK);
	ASSERT_EQ(m.AddData("raw", 'WXYZ', "\0a", 2, false), B_OK);
	BMessage inner('INNR');
	ASSERT_EQ(m.AddMessage("m", &inner), B_OK);

	Bytes ref0 = Le64(0x0102);
	flat::Put(ref0, Le64(0x0A0B0C0D0E0F));
	flat::Put(ref0, flat::CString("f"));
	// Numbers go lowest byte first: -2 is 0xFFFFFFFE and becomes FE FF FF FF. The double 1.0 has
	// the bit pattern 0x3FF0000000000000.
	Bytes expected = flat::Message('TEST', {
		flat::FixedField(B_INT32_TYPE, "n", {{7, 0, 0, 0}, {0xFE, 0xFF, 0xFF, 0xFF}}),
		flat::VariableField(B_STRING_TYPE, "s", {flat::CString("hi"), flat::CString("")}),
		flat::FixedField(B_DOUBLE_TYPE, "d", {Le64(0x3FF0000000000000)}),
		flat::FixedField(B_BOOL_TYPE, "", {{1}}),
		flat::VariableField(B_REF_TYPE, "r", {ref0}),
		flat::VariableField('WXYZ', "raw", {{0, 'a'}}),
		flat::VariableField(B_MESSAGE_TYPE, "m", {flat::Message('INNR', {})}),
	});
	Bytes flattened = flat::Flattened(m);
	EXPECT_EQ(flattened, expected);
	EXPECT_EQ(m.FlattenedSize(), ssize_t(expected.size()));

	// The header, spelled out once.
	const uint8_t header[] = {'K', 'M', 'S', 'G', 1, 0, 0, 0};
	ASSERT_GE(flattened.size(), 20u);
	EXPECT_EQ(memcmp(flattened.data(), header, sizeof(header)), 0);
	// Offsets 8 to 19 hold total size, what and field count. The size is spelled with two bytes
	// and two zeros, so this message must stay under 65536 bytes. 'TEST' appears as T S E T
	// because its last letter is the lowest byte.
	EXPECT_EQ(Bytes(flattened.begin() + 8, flattened.begin() + 20),
		(Bytes{uint8_t(expected.size()), uint8_t(expected.size() >> 8), 0, 0,
			'T', 'S', 'E', 'T', 7, 0, 0, 0}));
}


// Recurses to depth 4 and adds the same child twice on the way, so Level(1) holds 1 + 2 + 4 + 8 =
// 15 messages. Depth 2 has what 'LV02' and the label "cccccc", so a message found at the wrong
// depth shows.
BMessage
Level(int depth)
{
	BMessage m('LV00' + depth);
	m.AddInt32("depth", depth);
	m.AddString("label", std::string(size_t(depth) * 3, char('a' + depth)).c_str());
	if (depth < 4) {
		BMessage child = Level(depth + 1);
		m.AddMessage("child", &child);
		m.AddMessage("child", &child);
	}
	return m;
}


// Has no terminator, so sizeof is 5. The NULs in front and inside would cut the data short if it
// were handled as a C string.
const char kNulData[] = {'\0', 'x', '\0', '\0', 'y'};
int gTarget;

BMessage
Sample()
{
	BMessage m('SMPL');
	m.AddString("string", "");
	m.AddString("string", "text");
	m.AddInt8("int8", -3);
	// Chosen to change when read with the wrong sign: 200 as an int8 is -56.
	m.AddUInt8("uint8", 200);
	m.AddInt16("int16", -30000);
	m.AddUInt16("uint16", 60000);
	m.AddInt32("int32", INT32_MIN);
	m.AddInt32("int32", 17);
	m.AddUInt32("uint32", 0xDEADBEEF);
	m.AddInt64("int64", INT64_MIN + 1);
	m.AddUInt64("uint64", UINT64_MAX - 1);
	m.AddBool("bool", false);
	m.AddBool("bool", true);
	m.AddFloat("float", -1.25f);
	m.AddDouble("double", 6.02e23);
	m.AddPointer("pointer", &gTarget);
	entry_ref ref(9, 99, "name with spaces");
	m.AddRef("ref", &ref);
	entry_ref unnamed(1, 2, nullptr);
	m.AddRef("ref", &unnamed);
	m.AddInt32("", 5);
	m.AddData("fixed nul", B_RAW_TYPE, kNulData, sizeof(kNulData));
	m.AddData("fixed nul", B_RAW_TYPE, kNulData, sizeof(kNulData));
	// Items of 5, 0 and 1 bytes need the variable layout; the equal-sized pair above uses the
	// fixed one.
	m.AddData("variable", 'UNKN', kNulData, sizeof(kNulData), false);
	m.AddData("variable", 'UNKN', kNulData, 0, false);
	m.AddData("variable", 'UNKN', kNulData, 1, false);
	BMessage empty;
	m.AddMessage("nested", &empty);
	BMessage levels = Level(1);
	m.AddMessage("nested", &levels);
	return m;
}


// Works out what and label from depth again, as Level does, and descends into both children. A
// failed ASSERT returns from this call alone, and the caller goes on to the next child.
void
ExpectLevel(const BMessage& m, int depth)
{
	SCOPED_TRACE(depth);
	EXPECT_EQ(m.what, uint32('LV00' + depth));
	EXPECT_EQ(m.GetInt32("depth", 0), depth);
	EXPECT_EQ(BString(m.GetString("label", nullptr)),
		BString(std::string(size_t(depth) * 3, char('a' + depth)).c_str()));
	BMessage child;
	if (depth == 4) {
		EXPECT_EQ(m.FindMessage("child", &child), B_NAME_NOT_FOUND);
		return;
	}
	for (int32 i = 0; i < 2; i++) {
		ASSERT_EQ(m.FindMessage("child", i, &child), B_OK);
		ExpectLevel(child, depth + 1);
	}
}


void
ExpectSample(const BMessage& m)
{
	EXPECT_EQ(m.what, uint32('SMPL'));
	// Counts names, not items: the two strings count once, and the field with the empty name
	// counts too.
	EXPECT_EQ(m.CountNames(B_ANY_TYPE), 18);
	const char* string;
	ASSERT_EQ(m.FindString("string", 0, &string), B_OK);
	EXPECT_STREQ(string, "");
	ASSERT_EQ(m.FindString("string", 1, &string), B_OK);
	EXPECT_STREQ(string, "text");

	int8 i8;
	uint8 u8;
	int16 i16;
	uint16 u16;
	int32 i32;
	uint32 u32;
	int64 i64;
	uint64 u64;
	bool flag;
	float f;
	double d;
	void* pointer;
	// The && keeps a variable from being read when the lookup failed and left it unset.
	EXPECT_TRUE(m.FindInt8("int8", &i8) == B_OK && i8 == -3);
	EXPECT_TRUE(m.FindUInt8("uint8", &u8) == B_OK && u8 == 200);
	EXPECT_TRUE(m.FindInt16("int16", &i16) == B_OK && i16 == -30000);
	EXPECT_TRUE(m.FindUInt16("uint16", &u16) == B_OK && u16 == 60000);
	EXPECT_TRUE(m.FindInt32("int32", 0, &i32) == B_OK && i32 == INT32_MIN);
	EXPECT_TRUE(m.FindInt32("int32", 1, &i32) == B_OK && i32 == 17);
	EXPECT_TRUE(m.FindUInt32("uint32", &u32) == B_OK && u32 == 0xDEADBEEF);
	EXPECT_TRUE(m.FindInt64("int64", &i64) == B_OK && i64 == INT64_MIN + 1);
	EXPECT_TRUE(m.FindUInt64("uint64", &u64) == B_OK && u64 == UINT64_MAX - 1);
	EXPECT_TRUE(m.FindBool("bool", 0, &flag) == B_OK && !flag);
	EXPECT_TRUE(m.FindBool("bool", 1, &flag) == B_OK && flag);
	EXPECT_TRUE(m.FindFloat("float", &f) == B_OK && f == -1.25f);
	EXPECT_TRUE(m.FindDouble("double", &d) == B_OK && d == 6.02e23);
	EXPECT_TRUE(m.FindPointer("pointer", &pointer) == B_OK && pointer == &gTarget);
	EXPECT_EQ(m.GetInt32("", 0), 5);

	entry_ref ref;
	ASSERT_EQ(m.FindRef("ref", 0, &ref), B_OK);
	EXPECT_EQ(ref, entry_ref(9, 99, "name with spaces"));
	ASSERT_EQ(m.FindRef("ref", 1, &ref), B_OK);
	EXPECT_EQ(ref, entry_ref(1, 2, nullptr));

	const void* data;
	ssize_t size;
	bool fixedSize;
	type_code type;
	ASSERT_EQ(m.FindData("fixed nul", B_RAW_TYPE, 1, &data, &size), B_OK);
	EXPECT_EQ(std::string(static_cast<const char*>(data), size),
		std::string(kNulData, sizeof(kNulData)));
	ASSERT_EQ(m.GetInfo("fixed nul", &type, &fixedSize), B_OK);
	EXPECT_TRUE(fixedSize);
	const ssize_t variableSizes[] = {sizeof(kNulData), 0, 1};
	for (int32 i = 0; i < 3; i++) {
		ASSERT_EQ(m.FindData("variable", 'UNKN', i, &data, &size), B_OK);
		EXPECT_EQ(std::string(static_cast<const char*>(data), size),
			std::string(kNulData, variableSizes[i]));
	}
	ASSERT_EQ(m.GetInfo("variable", &type, &fixedSize), B_OK);
	EXPECT_FALSE(fixedSize);

	// Starts with what 1, so the check for 0 below shows that FindMessage replaced it.
	BMessage nested(1);
	ASSERT_EQ(m.FindMessage("nested", 0, &nested), B_OK);
	EXPECT_TRUE(nested.IsEmpty());
	EXPECT_EQ(nested.what, 0u);
	ASSERT_EQ(m.FindMessage("nested", 1, &nested), B_OK);
	ExpectLevel(nested, 1);
}


TEST(MessageFlattenTest, EveryTypeRoundTrips)
{
	BMessage sample = Sample();
	ExpectSample(sample);
	Bytes bytes = flat::Flattened(sample);
	ASSERT_FALSE(bytes.empty());

	// Filled and marked dropped first, to show that reading replaces the message instead of adding
	// to it.
	BMessage read('OLD!');
	ASSERT_EQ(read.AddString("old field", "gone after reading"), B_OK);
	read.SetDropped(true);
	ASSERT_EQ(flat::Unflatten(read, bytes), B_OK);
	EXPECT_FALSE(read.HasData("old field", B_ANY_TYPE));
	EXPECT_FALSE(read.WasDropped());
	ExpectSample(read);
	EXPECT_EQ(flat::Flattened(read), bytes);
	EXPECT_EQ(flat::Flattened(BMessage(read)), bytes);
}


TEST(MessageFlattenTest, FlattenIntoABuffer)
{
	BMessage sample = Sample();
	Bytes expected = flat::Flattened(sample);
	ssize_t size = sample.FlattenedSize();
	ASSERT_EQ(size, ssize_t(expected.size()));

	// The spare last byte holds 0x55. A buffer size one short must fail; one too many must succeed
	// and leave that byte alone.
	std::string buffer(size_t(size) + 1, '\x55');
	EXPECT_EQ(sample.Flatten(buffer.data(), size - 1), B_BUFFER_OVERFLOW);
	EXPECT_EQ(sample.Flatten(nullptr, size), B_BAD_VALUE);
	ASSERT_EQ(sample.Flatten(buffer.data(), size + 1), B_OK);
	EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + size), expected);
	EXPECT_EQ(buffer.back(), '\x55');

	// The ten stale bytes must be replaced, not appended to.
	std::vector<uint8> reused(10, 0xAA);
	ASSERT_EQ(sample.Flatten(&reused), B_OK);
	EXPECT_EQ(Bytes(reused.begin(), reused.end()), expected);
	EXPECT_EQ(sample.Flatten(static_cast<std::vector<uint8>*>(nullptr)), B_BAD_VALUE);

	BMessage empty;
	EXPECT_EQ(empty.FlattenedSize(), 20);
	EXPECT_EQ(flat::Flattened(empty), flat::Message(0, {}));
}


TEST(MessageFlattenTest, UnflattenFromItsOwnItem)
{
	BMessage m = Sample();
	const void* data;
	ssize_t size;
	// data points at bytes that m itself holds, so Unflatten must be done with them before it lets
	// go of the old contents. Item 1 is the Level(1) tree.
	ASSERT_EQ(m.FindData("nested", B_MESSAGE_TYPE, 1, &data, &size), B_OK);
	ASSERT_EQ(m.Unflatten(static_cast<const char*>(data), size), B_OK);
	ExpectLevel(m, 1);
}


// Many large items of different sizes: each is found by its index intact.
TEST(MessageFlattenTest, ManyLargeNestedItems)
{
	BMessage clipboard;
	const int kItems = 300;
	for (int i = 0; i < kItems; i++) {
		BMessage attribute;
		attribute.AddString("name", ("attr" + std::to_string(i)).c_str());
		// Neighbouring sizes can differ widely: item 135 has 4996 bytes, item 136 has 33. The + 1
		// keeps item 0 from being empty.
		std::string data(size_t(i) * 37 % 5000 + 1, char(i));
		attribute.AddData("data", B_RAW_TYPE, data.data(), ssize_t(data.size()));
		ASSERT_EQ(clipboard.AddMessage("items", &attribute), B_OK);
	}
	BMessage read;
	ASSERT_EQ(flat::Unflatten(read, flat::Flattened(clipboard)), B_OK);
	// Goes backwards from 299 to 5 in steps of 7, so a lookup gets no help from being called in
	// order.
	for (int i = kItems - 1; i >= 0; i -= 7) {
		BMessage attribute;
		ASSERT_EQ(read.FindMessage("items", i, &attribute), B_OK);
		EXPECT_EQ(BString(attribute.GetString("name", "")),
			BString(("attr" + std::to_string(i)).c_str()));
		const void* data;
		ssize_t size;
		ASSERT_EQ(attribute.FindData("data", B_RAW_TYPE, &data, &size), B_OK);
		EXPECT_EQ(std::string(static_cast<const char*>(data), size),
			std::string(size_t(i) * 37 % 5000 + 1, char(i)));
	}
}

}	// namespace
