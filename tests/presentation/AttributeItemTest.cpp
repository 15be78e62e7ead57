/*
 * Checks the row that presents one attribute: the status it settles on when built, the type and
 * data texts it shows, and what later changes of style do to them. Each test makes a record, hands
 * it to a row together with an error value, a byte order and two view styles, and then reads the
 * row back through its getters. The error value decides whether the type is checked against the
 * catalogue, and the resulting status in turn decides whether the data text shows data or a
 * message. The last test covers ownership, since a row must outlive the record it was made from.
 */
#include <AttributeItem.h>
#include <TypeConstants.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Four bytes that the typed int32 view is expected to show as 1, so the first byte is the lowest
// one.
const uint8 kOne[] = {1, 0, 0, 0};
const uint8 kTwo[] = {1, 2};


// Takes the length from the BString instead of stopping at the first zero byte, so a stray zero
// inside a text would make a comparison fail.
std::string
Text(const BString& string)
{
	return std::string(string.String(), static_cast<size_t>(string.Length()));
}

}	// namespace


TEST(AttributeItemTest, StatusFromTheRecordAndTheCatalogue)
{
	// The table pairs the error passed in with the status that comes out, because the two often
	// differ. An entry_ref passed with AttrInfoError skips the catalogue check, finds no typed
	// rendering and ends as AttrUnexpectedError.
	struct Case {
		const char* label;
		uint32 type;
		uint32 size;
		const uint8* data;
		AttribReadError read;
		AttributeError error;	// as passed to the row
		AttributeError status;
		const char* typeText;
		const char* dataText;
	} cases[] = {
		{"good int32", B_INT32_TYPE, 4, kOne, ReadNoError, AttrNoError, AttrNoError, "int32",
			"1"},
		{"entry_ref", B_REF_TYPE, 2, kTwo, ReadNoError, AttrNoError, AttrTypeNotHandled,
			"entry_ref", "Type not handled"},
		{"unreadable int32", B_INT32_TYPE, 0, nullptr, ReadDataError, AttrNoError,
			AttrDataError, "int32", "Reading error"},
		// No information: type 0 is outside the catalogue, which wins.
		{"no information", 0, 0, nullptr, ReadInfoError, AttrNoError, AttrUnknownType, "",
			"Unknown type"},
		{"unknown", 0x12345678, 2, kTwo, ReadNoError, AttrNoError, AttrUnknownType,
			"\x12\x34\x56\x78", "Unknown type"},
		// The other two values that ask for the check.
		{"check by not-handled", B_INT32_TYPE, 4, kOne, ReadNoError, AttrTypeNotHandled,
			AttrNoError, "int32", "1"},
		{"check by unknown", B_REF_TYPE, 2, kTwo, ReadNoError, AttrUnknownType,
			AttrTypeNotHandled, "entry_ref", "Type not handled"},
		// Any other value skips the check; the read status stands.
		{"skipped, read failed", 0x12345678, 0, nullptr, ReadDataError, AttrDataError,
			AttrDataError, "\x12\x34\x56\x78", "Reading error"},
		{"skipped, no rendering", B_REF_TYPE, 2, kTwo, ReadNoError, AttrInfoError,
			AttrUnexpectedError, "entry_ref", "Unexpected error"},
		{"skipped, good", B_INT32_TYPE, 4, kOne, ReadNoError, AttrUnexpectedError,
			AttrNoError, "int32", "1"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.label);
		Attribute record("name", c.type, c.size, c.data, c.read);
		AttributeItem row(&record, c.error, LittleEndian, DataViewDefault, TypeViewDefault);
		// Read before either text is asked for, so the status must already be settled when the
		// constructor returns.
		EXPECT_EQ(row.Status(), c.status);
		EXPECT_EQ(Text(row.TypeText()), c.typeText);
		EXPECT_EQ(Text(row.DataText()), c.dataText);
		EXPECT_EQ(row.OutlineLevel(), 0u);
		EXPECT_TRUE(row.IsExpanded());
	}
}


// A value out of range falls back to the default and not to the nearest valid one: byte order 3
// gives LittleEndian, although BigEndian is the highest valid value. The row with 2, 4 and 3 tests
// the first value past each range.
TEST(AttributeItemTest, StylesAreClampedAndShownFromTheStart)
{
	Attribute record("n", B_INT32_TYPE, 4, kOne, ReadNoError);
	struct Case {
		// Held as plain numbers so that the table can carry values outside the enums; they are
		// cast when the row is built.
		uint32 endian, dataView, typeView;
		DataEndian endianAfter;
		DataView dataAfter;
		TypeView typeAfter;
		const char* typeText;
		const char* dataText;
	} cases[] = {
		{3, 9, 5, LittleEndian, DataViewDefault, TypeViewDefault, "int32", "1"},
		{1, 1, 1, BigEndian, DataViewHex, TypeViewHex, "4C4F4E47", "01 00 00 00 "},
		{0, 3, 2, LittleEndian, DataViewCString, TypeViewString, "LONG",
			"\\001\\000\\000\\000"},
		{2, 4, 3, LittleEndian, DataViewDefault, TypeViewDefault, "int32", "1"},
		{UINT32_MAX, UINT32_MAX, UINT32_MAX, LittleEndian, DataViewDefault, TypeViewDefault,
			"int32", "1"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.dataView);
		AttributeItem row(&record, AttrNoError, static_cast<DataEndian>(c.endian),
			static_cast<DataView>(c.dataView), static_cast<TypeView>(c.typeView));
		EXPECT_EQ(row.Endian(), c.endianAfter);
		EXPECT_EQ(row.DataViewStyle(), c.dataAfter);
		EXPECT_EQ(row.TypeViewStyle(), c.typeAfter);
		EXPECT_EQ(Text(row.TypeText()), c.typeText);
		EXPECT_EQ(Text(row.DataText()), c.dataText);
	}
}


TEST(AttributeItemTest, SettersChangeOnlyWhatTheyOwn)
{
	// Four bytes make the int32 and two are left over, which is why the texts end in a more mark.
	// In the hex view each byte brings its own trailing space, so two spaces come before the mark.
	const uint8 six[] = {1, 0, 0, 0, 2, 0};
	Attribute record("n", B_INT32_TYPE, 6, six, ReadNoError);
	AttributeItem row(&record, AttrNoError, LittleEndian, DataViewDefault, TypeViewDefault);
	EXPECT_EQ(Text(row.DataText()), "1 <more>");

	EXPECT_TRUE(row.SetDataViewStyle(DataViewHex));
	EXPECT_EQ(Text(row.DataText()), "01 00 00 00 02 00  <more>");
	EXPECT_EQ(Text(row.TypeText()), "int32");
	// Setting the style already in use succeeds too: the result tells whether the value was valid,
	// not whether anything changed.
	EXPECT_TRUE(row.SetDataViewStyle(DataViewHex));

	// 4 is the first value past the data views. A refused value must leave both the stored style
	// and the text as they were.
	EXPECT_FALSE(row.SetDataViewStyle(static_cast<DataView>(4)));
	EXPECT_EQ(row.DataViewStyle(), DataViewHex);
	EXPECT_EQ(Text(row.DataText()), "01 00 00 00 02 00  <more>");

	EXPECT_TRUE(row.SetTypeViewStyle(TypeViewString));
	EXPECT_EQ(Text(row.TypeText()), "LONG");
	EXPECT_FALSE(row.SetTypeViewStyle(static_cast<TypeView>(3)));
	EXPECT_EQ(row.TypeViewStyle(), TypeViewString);
	EXPECT_EQ(Text(row.TypeText()), "LONG");

	// The byte order is stored, and no text follows it.
	EXPECT_TRUE(row.SetEndian(BigEndian));
	EXPECT_EQ(row.Endian(), BigEndian);
	EXPECT_TRUE(row.SetEndian(BigEndian));
	EXPECT_FALSE(row.SetEndian(static_cast<DataEndian>(2)));
	EXPECT_EQ(row.Endian(), BigEndian);
	EXPECT_EQ(Text(row.DataText()), "01 00 00 00 02 00  <more>");
	EXPECT_EQ(Text(row.TypeText()), "LONG");
	EXPECT_EQ(row.Status(), AttrNoError);
}


TEST(AttributeItemTest, NotHandledRowsShowBytesAndUnexpectedStaysForGood)
{
	Attribute ref("r", B_REF_TYPE, 2, kTwo, ReadNoError);
	AttributeItem notHandled(&ref, AttrNoError, LittleEndian, DataViewDefault,
		TypeViewDefault);
	EXPECT_TRUE(notHandled.SetDataViewStyle(DataViewHex));
	EXPECT_EQ(Text(notHandled.DataText()), "01 02 ");
	// The byte view shows the data without clearing the status, so going back to the typed view
	// brings the message back.
	EXPECT_EQ(notHandled.Status(), AttrTypeNotHandled);
	EXPECT_TRUE(notHandled.SetDataViewStyle(DataViewDefault));
	EXPECT_EQ(Text(notHandled.DataText()), "Type not handled");

	// Built past the check, in a byte view: fine until the typed view is asked.
	AttributeItem unchecked(&ref, AttrInfoError, LittleEndian, DataViewHex, TypeViewDefault);
	EXPECT_EQ(unchecked.Status(), AttrNoError);
	EXPECT_EQ(Text(unchecked.DataText()), "01 02 ");
	EXPECT_TRUE(unchecked.SetDataViewStyle(DataViewDefault));
	EXPECT_EQ(unchecked.Status(), AttrUnexpectedError);
	// The setter accepts the view, but the status set by the typed view stays, and it hides the
	// bytes that this same view showed before.
	EXPECT_TRUE(unchecked.SetDataViewStyle(DataViewHex));
	EXPECT_EQ(Text(unchecked.DataText()), "Unexpected error");
}


TEST(AttributeItemTest, TheRowOwnsItsCopy)
{
	uint8 bytes[] = {1, 0, 0, 0};
	auto record = std::make_unique<Attribute>("n", B_INT32_TYPE, 4, bytes, ReadNoError);
	AttributeItem row(record.get(), AttrNoError, LittleEndian, DataViewDefault,
		TypeViewDefault);
	ASSERT_NE(row.Record(), record.get());
	// With the source record destroyed, the name and data read below can only come from the row's
	// own copy.
	record.reset();
	EXPECT_STREQ(row.Record()->name.String(), "n");
	EXPECT_EQ(row.Record()->data[0], 1);

	// Re-initialised from another record, and from its own.
	Attribute other("other", B_STRING_TYPE, 3, reinterpret_cast<const uint8*>("ab"),
		ReadNoError);
	// The size of 3 counts the terminating zero. The typed string view leaves that last byte out
	// and gives "ab", while the plain string view further down shows it as a dot, "ab.".
	row.Initialize(&other, AttrNoError, LittleEndian, DataViewDefault, TypeViewHex);
	EXPECT_STREQ(row.Record()->name.String(), "other");
	EXPECT_EQ(Text(row.DataText()), "ab");
	EXPECT_EQ(Text(row.TypeText()), "43535452");
	// The source here is the record the row already holds, so its contents must survive being
	// replaced by themselves.
	row.Initialize(row.Record(), AttrNoError, LittleEndian, DataViewString, TypeViewDefault);
	EXPECT_STREQ(row.Record()->name.String(), "other");
	EXPECT_EQ(Text(row.DataText()), "ab.");

	// Without a record the row shows an empty one.
	AttributeItem empty(nullptr, AttrNoError, LittleEndian, DataViewDefault, TypeViewDefault);
	// AttrNoError asks for the catalogue check, and the type of the empty record is not in the
	// catalogue.
	EXPECT_EQ(empty.Status(), AttrUnknownType);
	EXPECT_FALSE(empty.Record()->HasData());
}
