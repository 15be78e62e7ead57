/*
 * Feeds BMessage's reader whole, cut, altered and forged bytes and checks that it either keeps
 * them exactly or refuses them and ends up empty. Most inputs go through ReadIntoFullMessage,
 * which starts from a filled message, checks what a refusal leaves behind and returns the status
 * for the test to judge. The replaced operator new records the largest allocation, which is reset
 * right before a read and compared with the input size after it. Patched offsets rely on the
 * 20-byte header, with the total size at 8 and what at 12.
 */
#include <Message.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "FlatBytes.h"

using flat::Bytes;
using flat::FieldHead;
using flat::FixedField;
using flat::Message;
using flat::VariableField;

// The largest single allocation, so that a count trusted before it was
// checked shows up even where the system would hand out the memory lazily.
std::atomic<size_t> gLargestAllocation{0};

void*
operator new(size_t size)
{
	size_t largest = gLargestAllocation.load();
	// A failed exchange reloads largest with the current record, so the loop ends by storing size
	// or by finding that another thread has stored at least as much.
	while (size > largest && !gLargestAllocation.compare_exchange_weak(largest, size)) {
	}
	// malloc(0) may return null, which would pass for a lack of memory, while operator new must
	// return a pointer even for size 0.
	void* memory = malloc(size == 0 ? 1 : size);
	if (memory == nullptr)
		throw std::bad_alloc();
	return memory;
}

// The replaced operator new above allocates with malloc, so free matches;
// the compiler cannot see that through the replacement.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void
operator delete(void* memory) noexcept
{
	free(memory);
}

void
operator delete(void* memory, size_t) noexcept
{
	free(memory);
}
#pragma GCC diagnostic pop

namespace {

// Reads bytes into a message that had contents; a rejection must leave it
// empty, what included. Memory stays within a small multiple of the input.
status_t
ReadIntoFullMessage(const Bytes& bytes, BMessage* read = nullptr)
{
	// what, a field and the dropped flag all start set, so each check after a refusal can fail.
	BMessage m('FULL');
	m.AddInt32("old", 1);
	m.SetDropped(true);
	gLargestAllocation = 0;
	status_t status = flat::Unflatten(m, bytes);
	// Bounds one allocation, not their sum. For 100 bytes of input the limit is 1424, while room
	// for 0x7FFFFFFF items would take gigabytes.
	EXPECT_LE(gLargestAllocation.load(), 1024 + 4 * bytes.size());
	if (status != B_OK) {
		EXPECT_TRUE(m.IsEmpty());
		EXPECT_EQ(m.what, 0u);
		EXPECT_FALSE(m.WasDropped());
	}
	// Copied after a refusal too; the caller then gets the empty message.
	if (read != nullptr)
		*read = m;
	return status;
}


// Overwrites four bytes in place, lowest first: 0x0102 becomes 02 01 00 00. bytes must already
// reach offset + 4.
void
PatchU32(Bytes& bytes, size_t offset, uint32_t value)
{
	for (int i = 0; i < 4; i++)
		bytes[offset + size_t(i)] = static_cast<uint8_t>(value >> (8 * i));
}


// A small message with a field of each layout and a nested message.
Bytes
SmallSample()
{
	BMessage inner('INNR');
	inner.AddString("name", "n");
	BMessage m('SMAL');
	m.AddInt32("a", 1);
	m.AddInt32("a", 2);
	m.AddString("s", "xy");
	m.AddMessage("m", &inner);
	return flat::Flattened(m);
}


TEST(MessageUnflattenTest, TruncationAtEveryOffsetFails)
{
	Bytes sample = SmallSample();
	ASSERT_EQ(ReadIntoFullMessage(sample), B_OK);
	for (size_t length = 0; length < sample.size(); length++) {
		SCOPED_TRACE(length);
		Bytes truncated(sample.begin(), sample.begin() + ptrdiff_t(length));
		// Below four bytes the magic is incomplete and the input is no message at all; from there
		// on it is a damaged one.
		EXPECT_EQ(ReadIntoFullMessage(truncated),
			length < 4 ? status_t(B_NOT_A_MESSAGE) : status_t(B_BAD_DATA));
		// With the total size made to agree, the fields must give it away.
		if (length >= 20) {
			// From 20 bytes on the header is whole, so the size field can be patched without
			// writing past the end.
			PatchU32(truncated, 8, uint32_t(length));
			EXPECT_EQ(ReadIntoFullMessage(truncated), B_BAD_DATA);
		}
	}
}


TEST(MessageUnflattenTest, TrailingBytesFail)
{
	for (size_t extra : {1, 4, 100}) {
		Bytes bytes = SmallSample();
		bytes.resize(bytes.size() + extra, 0);
		// Here the total size is short of the input. After the patch it agrees, and the zeros left
		// over behind the last field must be refused.
		EXPECT_EQ(ReadIntoFullMessage(bytes), B_BAD_DATA);
		PatchU32(bytes, 8, uint32_t(bytes.size()));
		EXPECT_EQ(ReadIntoFullMessage(bytes), B_BAD_DATA);
	}
}


// Any one changed byte either fails cleanly or gives a message that
// flattens back to exactly those bytes; in the header only what may change.
TEST(MessageUnflattenTest, EverySingleByteFlip)
{
	Bytes sample = SmallSample();
	for (size_t offset = 0; offset < sample.size(); offset++) {
		for (uint8_t mask : {0x01, 0x80, 0xFF}) {
			SCOPED_TRACE(testing::Message() << "offset " << offset << " mask "
				<< int(mask));
			Bytes flipped = sample;
			flipped[offset] ^= mask;
			BMessage read;
			status_t status = ReadIntoFullMessage(flipped, &read);
			// Any value of what is valid, but other header bytes are not free: the field count 3
			// becomes 2 under mask 0x01 and leaves a field unread.
			bool inWhat = offset >= 12 && offset < 16;
			if (offset < 20 && !inWhat) {
				EXPECT_NE(status, B_OK);
			}
			if (status == B_OK) {
				EXPECT_EQ(flat::Flattened(read), flipped);
			}
		}
	}
}


// A case that gives no status expects B_BAD_DATA; those without a complete, correct magic name
// B_NOT_A_MESSAGE.
struct BadCase {
	const char* label;
	Bytes bytes;
	status_t expected = B_BAD_DATA;
};

std::vector<BadCase>
BadCases()
{
	Bytes int32Item = {1, 0, 0, 0};
	Bytes goodField = FixedField(B_INT32_TYPE, "a", {int32Item});

	// Extends a copy of head, so the caller's bytes stay as they are. Putting lengths and data
	// behind a FieldHead by hand lets a case claim sizes its bytes do not have.
	auto withTail = [](Bytes head, const Bytes& tail) {
		flat::Put(head, tail);
		return head;
	};
	size_t goodSize = Message(0, {goodField}).size();

	// Several numbers are picked to mislead arithmetic: 0x7FFFFFFF items of 4 bytes need
	// 8589934588 bytes, which wraps in 32 bits, and 1000 items of size 0 need none. Nested(32)
	// inside one more message makes 33 levels.
	return {
		{"empty input", {}, B_NOT_A_MESSAGE},
		{"shorter than the magic", {'K', 'M', 'S'}, B_NOT_A_MESSAGE},
		{"wrong magic", [] { Bytes b = Message(0, {}); b[3] = 'H'; return b; }(),
			B_NOT_A_MESSAGE},
		{"magic only", {'K', 'M', 'S', 'G'}},
		{"version 0", Message(0, {}, -1, -1, 0)},
		{"version 2", Message(0, {}, -1, -1, 2)},
		{"reserved bits", Message(0, {}, -1, -1, 1, 0x8000)},
		{"total beyond the input", Message(0, {goodField}, int64_t(goodSize) + 1)},
		{"total short of the input", Message(0, {goodField}, int64_t(goodSize) - 1)},
		{"huge total", Message(0, {goodField}, 0xFFFFFFFF)},
		{"field count beyond the fields", Message(0, {goodField}, -1, 2)},
		{"huge field count", Message(0, {goodField}, -1, 0xFFFFFFFF)},
		{"field count short", Message(0, {goodField, goodField}, -1, 1)},
		{"huge fixed count",
			Message(0, {withTail(FieldHead(B_INT32_TYPE, flat::kFixed, "a", 0x7FFFFFFF),
				withTail(flat::U32(4), int32Item))})},
		{"fixed count over 2^31",
			Message(0, {withTail(FieldHead(B_RAW_TYPE, flat::kFixed, "a", 0x80000000),
				withTail(flat::U32(1), {1}))})},
		{"huge fixed item size",
			Message(0, {withTail(FieldHead(B_RAW_TYPE, flat::kFixed, "a", 1),
				withTail(flat::U32(0xFFFFFFFF), int32Item))})},
		{"fixed item size 0",
			Message(0, {withTail(FieldHead(B_RAW_TYPE, flat::kFixed, "a", 1000),
				flat::U32(0))})},
		{"huge variable count",
			Message(0, {withTail(FieldHead(B_RAW_TYPE, 0, "a", 0x7FFFFFFF),
				withTail(flat::U32(0), flat::U32(0)))})},
		{"huge item length",
			Message(0, {withTail(FieldHead(B_RAW_TYPE, 0, "a", 1),
				withTail(flat::U32(0xFFFFFFFF), int32Item))})},
		{"item length one past the end",
			Message(0, {withTail(FieldHead(B_RAW_TYPE, 0, "a", 1),
				withTail(flat::U32(5), int32Item))})},
		{"no items", Message(0, {withTail(FieldHead(B_RAW_TYPE, 0, "a", 0), {})})},
		{"name past the end", [] {
			// Offset 25 is the name length, five bytes into the first field. It goes from 3 to
			// 200, far past the end.
			Bytes b = Message(0, {FixedField(B_RAW_TYPE, "abc", {{1}})});
			b[20 + 5] = 200;
			return b;
		}()},
		{"NUL in a name", Message(0, {FixedField(B_RAW_TYPE, std::string("a\0b", 3),
			{{1}})})},
		{"two fields of one name", Message(0, {goodField,
			VariableField(B_STRING_TYPE, "a", {flat::CString("x")})})},
		{"unknown flag", Message(0, {withTail(FieldHead(B_RAW_TYPE, 0x03, "a", 1),
			withTail(flat::U32(1), {1}))})},
		{"33 levels", flat::Nested(33)},
		{"33 levels under bytes that are no message", Message(0, {
			VariableField(B_MESSAGE_TYPE, "junk", {flat::Text("not a message")}),
			VariableField(B_MESSAGE_TYPE, "m", {flat::Nested(32)})})},
		{"33 levels through a fixed field", Message(0, {FixedField(B_MESSAGE_TYPE, "f",
			{flat::Nested(32), flat::Nested(32)})})},
		{"far too many levels", flat::Nested(200)},
	};
}


TEST(MessageUnflattenTest, ForgedInputsFail)
{
	for (const BadCase& c : BadCases()) {
		SCOPED_TRACE(c.label);
		EXPECT_EQ(ReadIntoFullMessage(c.bytes), c.expected);
	}
}


// Calls Unflatten directly, since Bytes cannot express a negative size or a null pointer with a
// size. The 20 would fit a header, which leaves the null pointer as the reason to fail.
TEST(MessageUnflattenTest, MisuseFails)
{
	Bytes sample = SmallSample();
	BMessage m(1);
	m.AddInt32("old", 1);
	EXPECT_EQ(m.Unflatten(nullptr, 20), B_BAD_VALUE);
	EXPECT_TRUE(m.IsEmpty());
	EXPECT_EQ(m.what, 0u);
	EXPECT_EQ(m.Unflatten(reinterpret_cast<const char*>(sample.data()), -1), B_BAD_VALUE);
	EXPECT_TRUE(m.IsEmpty());
}


// What the reader must take: everything a writer could have produced,
// including what this program does not know.
TEST(MessageUnflattenTest, UnusualButValidInputsAreKept)
{
	Bytes unknown = {0xDE, 0xAD, 0, 0xBE, 0xEF};
	// The code after the loop picks cases 0, 1 and 3 by index, so their positions must not change.
	struct GoodCase {
		const char* label;
		Bytes bytes;
	} cases[] = {
		{"32 levels", flat::Nested(32)},
		{"unknown type", Message('UNKN', {VariableField('ZZZZ', "blob", {unknown, {}})})},
		{"empty name", Message(0, {FixedField(B_INT8_TYPE, "", {{1}})})},
		{"fixed-size messages", Message(0, {FixedField(B_MESSAGE_TYPE, "f",
			{Message(1, {}), Message(2, {})})})},
		{"255-byte name", Message(0, {FixedField(B_RAW_TYPE, std::string(255, 'n'),
			{{1}})})},
		{"wildcard type", Message(0, {FixedField(B_ANY_TYPE, "a", {{1, 0, 0, 0}})})},
		// Bytes under B_MESSAGE_TYPE that are no message are data.
		{"message-typed garbage", Message(0, {VariableField(B_MESSAGE_TYPE, "m",
			{flat::Text("garbage bytes here, long enough")})})},
		{"a message with a byte after it", Message(0, {VariableField(B_MESSAGE_TYPE,
			"m", {[] { Bytes b = Message(0, {}); b.push_back(0); return b; }()})})},
		{"a message cut short", Message(0, {VariableField(B_MESSAGE_TYPE, "m",
			{[] { Bytes b = Message(0, {}); b.pop_back(); return b; }()})})},
		{"an empty message-typed item", Message(0, {VariableField(B_MESSAGE_TYPE, "m",
			{{}})})},
		{"32 levels beside a broken one", Message(0, {
			VariableField(B_MESSAGE_TYPE, "m", {flat::Nested(31)}),
			VariableField(B_MESSAGE_TYPE, "broken", {[] {
				// One byte short, the 40 levels are no message and count as data. The valid
				// neighbour has 31 levels, 32 with the message around it.
				Bytes b = flat::Nested(40); b.pop_back(); return b; }()})})},
	};
	for (const GoodCase& c : cases) {
		SCOPED_TRACE(c.label);
		BMessage read;
		ASSERT_EQ(ReadIntoFullMessage(c.bytes, &read), B_OK);
		EXPECT_EQ(flat::Flattened(read), c.bytes);
	}

	BMessage read;
	ASSERT_EQ(ReadIntoFullMessage(cases[1].bytes, &read), B_OK);
	const void* data;
	ssize_t size;
	ASSERT_EQ(read.FindData("blob", B_ANY_TYPE, 0, &data, &size), B_OK);
	EXPECT_EQ(Bytes(static_cast<const uint8_t*>(data),
		static_cast<const uint8_t*>(data) + size), unknown);

	// Both items are messages without fields and so equally long, as a fixed field needs; what
	// tells them apart.
	ASSERT_EQ(ReadIntoFullMessage(cases[3].bytes, &read), B_OK);
	BMessage second;
	ASSERT_EQ(read.FindMessage("f", 1, &second), B_OK);
	EXPECT_EQ(second.what, 2u);

	// The deepest message a reader takes can still be walked to the bottom.
	ASSERT_EQ(ReadIntoFullMessage(cases[0].bytes, &read), B_OK);
	// The outermost message counts as level 1, and the walk ends at the one without a field "m".
	int levels = 1;
	BMessage inner;
	while (read.FindMessage("m", &inner) == B_OK) {
		read = inner;
		levels++;
	}
	EXPECT_EQ(levels, 32);
}


TEST(MessageUnflattenTest, ManyFieldsAreReadAndChecked)
{
	Bytes body;
	const uint32_t kFields = 5000;
	for (uint32_t i = 0; i < kFields; i++)
		flat::Put(body, FixedField(B_INT32_TYPE, "f" + std::to_string(i), {flat::U32(i)}));
	// body is passed as one element though it holds 5000 fields, so the count has to be given.
	Bytes good = Message(0, {body}, -1, kFields);
	BMessage read;
	ASSERT_EQ(ReadIntoFullMessage(good, &read), B_OK);
	EXPECT_EQ(read.GetInt32("f4999", -1), 4999);

	// A repeated name far from its first use is still caught.
	flat::Put(body, FixedField(B_INT32_TYPE, "f17", {flat::U32(0)}));
	// The count rises to 5001 with the added field, which leaves the repeated name as the reason
	// to fail.
	EXPECT_EQ(ReadIntoFullMessage(Message(0, {body}, -1, kFields + 1)), B_BAD_DATA);
}

}	// namespace
