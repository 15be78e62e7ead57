#include <Attribute.h>
#include <TypeConstants.h>

#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace {

std::string
DataOf(const Attribute& record)
{
	if (record.data == nullptr)
		return "<none>";
	return std::string(reinterpret_cast<const char*>(record.data), record.size);
}


// The invariant every constructor and copy must leave behind.
void
ExpectConsistent(const Attribute& record)
{
	EXPECT_EQ(record.data == nullptr, record.size == 0);
}

}	// namespace


TEST(AttributeTest, FieldConstructorTakesAPrivateCopy)
{
	uint8 buffer[] = {'a', 'b', 'c', 'd'};
	struct Case {
		const uint8* data;
		uint32 size;
		std::string expected;
	} cases[] = {
		{buffer, 4, "abcd"},
		{buffer, 2, "ab"},	// only the first size bytes
		{nullptr, 12, "<none>"},	// a null buffer gives no data and size 0
		{buffer, 0, "<none>"},
	};
	for (const Case& c : cases) {
		Attribute record("name", B_STRING_TYPE, c.size, c.data, ReadDataError);
		EXPECT_STREQ(record.name.String(), "name");
		EXPECT_EQ(record.type, uint32(B_STRING_TYPE));
		EXPECT_EQ(record.readStatus, ReadDataError);
		EXPECT_EQ(DataOf(record), c.expected) << c.size;
		ExpectConsistent(record);
		EXPECT_NE(record.data, buffer);
	}

	Attribute record("n", B_RAW_TYPE, 4, buffer, ReadNoError);
	buffer[0] = 'z';
	EXPECT_EQ(DataOf(record), "abcd");
}


// A node's read is taken as it is: the record holds that very array, and
// an empty or missing one gives a record without data.
TEST(AttributeTest, AdoptingConstructorTakesTheArray)
{
	auto bytes = std::make_unique<uint8[]>(3);
	bytes[0] = 'x';
	bytes[1] = 'y';
	bytes[2] = 'z';
	const uint8* array = bytes.get();
	Attribute record("n", B_RAW_TYPE, std::move(bytes), 3, ReadNoError);
	EXPECT_EQ(record.data, array);
	EXPECT_EQ(DataOf(record), "xyz");
	ExpectConsistent(record);

	Attribute empty("e", B_RAW_TYPE, std::make_unique<uint8[]>(0), 0, ReadNoError);
	EXPECT_EQ(DataOf(empty), "<none>");
	ExpectConsistent(empty);
	Attribute missing("m", B_RAW_TYPE, std::unique_ptr<uint8[]>(), 8, ReadDataError);
	EXPECT_EQ(DataOf(missing), "<none>");
	ExpectConsistent(missing);
}


TEST(AttributeTest, CopiesAreEqualAndIndependent)
{
	const uint8 bytes[] = {1, 2, 3};
	Attribute original("orig", B_RAW_TYPE, 3, bytes, ReadInfoError);

	Attribute copied(original);
	Attribute assigned("other", B_INT32_TYPE, 1, bytes, ReadNoError);
	assigned = original;
	Attribute viaCopy("x", 0, 0, nullptr, ReadNoError);
	viaCopy.Copy(original);

	for (const Attribute* record : {&copied, &assigned, &viaCopy}) {
		EXPECT_STREQ(record->name.String(), "orig");
		EXPECT_EQ(record->type, uint32(B_RAW_TYPE));
		EXPECT_EQ(record->readStatus, ReadInfoError);
		EXPECT_EQ(DataOf(*record), DataOf(original));
		EXPECT_NE(record->data, original.data);
	}

	original.data[0] = 9;
	EXPECT_EQ(copied.data[0], 1);

	// Copying a record without data drops the data held before.
	Attribute empty("empty", B_STRING_TYPE, 0, nullptr, ReadDataError);
	assigned = empty;
	EXPECT_EQ(DataOf(assigned), "<none>");
	ExpectConsistent(assigned);
	EXPECT_EQ(assigned.readStatus, ReadDataError);
}


TEST(AttributeTest, CopyingItselfChangesNothing)
{
	const uint8 bytes[] = {'x', 'y'};
	Attribute record("self", B_STRING_TYPE, 2, bytes, ReadNoError);
	const uint8* before = record.data;

	Attribute& alias = record;
	record = alias;
	record.Copy(alias);
	record.CopyData(record.data, record.size);

	EXPECT_EQ(record.data, before);
	EXPECT_EQ(DataOf(record), "xy");
	EXPECT_STREQ(record.name.String(), "self");
}


TEST(AttributeTest, CopyDataReplacesTheData)
{
	const uint8 bytes[] = {'p', 'q', 'r', 's'};
	Attribute record("r", B_RAW_TYPE, 4, bytes, ReadNoError);

	record.CopyData(bytes + 1, 2);
	EXPECT_EQ(DataOf(record), "qr");

	// Bytes from inside the record's own array are copied before it goes.
	record.CopyData(record.data + 1, 1);
	EXPECT_EQ(DataOf(record), "r");

	record.CopyData(nullptr, 7);
	EXPECT_EQ(DataOf(record), "<none>");
	ExpectConsistent(record);

	record.CopyData(bytes, 0);
	EXPECT_EQ(DataOf(record), "<none>");
	ExpectConsistent(record);
}


// Small values live in the record and larger ones in an array of their
// own: every copy and replacement is whole and independent on both sides
// of that line, also from the record's own bytes.
TEST(AttributeTest, ValuesOfEverySizeCopyWholeAcrossTheInlineLimit)
{
	const uint32 limit = Attribute::kInlineSize;
	std::string source;
	for (uint32 i = 0; i < 3 * limit + 16; i++)
		source += static_cast<char>('a' + i % 26);
	const auto* bytes = reinterpret_cast<const uint8*>(source.data());

	for (uint32 size : {1u, limit - 1, limit, limit + 1, 2 * limit + 8}) {
		SCOPED_TRACE(size);
		const std::string whole = source.substr(0, size);
		Attribute record("r", B_RAW_TYPE, size, bytes, ReadNoError);
		EXPECT_EQ(DataOf(record), whole);

		Attribute copied(record);
		Attribute assigned("a", B_RAW_TYPE, 1, bytes, ReadNoError);
		assigned = record;
		for (const Attribute* copy : {&copied, &assigned}) {
			EXPECT_EQ(DataOf(*copy), whole);
			EXPECT_NE(copy->data, record.data);
		}
		record.data[0] = '!';
		EXPECT_EQ(DataOf(copied), whole);

		// From the record's own bytes: its tail, then back to a larger
		// value, then to one on the other side of the limit.
		copied.CopyData(copied.data + 1, copied.size - 1);
		EXPECT_EQ(DataOf(copied), size > 1 ? whole.substr(1) : "<none>");
		ExpectConsistent(copied);
		copied.CopyData(bytes, size + limit);
		EXPECT_EQ(DataOf(copied), source.substr(0, size + limit));
		copied.CopyData(copied.data + 2, size > 2 ? size - 2 : 1);
		EXPECT_EQ(DataOf(copied), source.substr(2, size > 2 ? size - 2 : 1));
		ExpectConsistent(copied);

		// Copying a record into itself, and an emptied one.
		const Attribute& alias = assigned;
		assigned = alias;
		EXPECT_EQ(DataOf(assigned), whole);
		assigned.CopyData(nullptr, 0);
		EXPECT_EQ(DataOf(assigned), "<none>");
		ExpectConsistent(assigned);
	}
}
