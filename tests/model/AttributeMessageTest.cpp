#include <Attribute.h>
#include <Exception.h>
#include <Message.h>
#include <TypeConstants.h>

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


// The text of the Exception that building a record from message throws, or
// "" when it builds.
std::string
FailureOf(const BMessage& message)
{
	try {
		Attribute record(&message);
	} catch (Exception* exception) {
		std::string text = exception->message.String();
		EXPECT_EQ(exception->code, 0);
		delete exception;
		return text;
	}
	return "";
}

}	// namespace


TEST(AttributeMessageTest, RoundTrip)
{
	const uint8 bytes[] = {0, 'a', 0xFF, 0};
	struct Case {
		const char* name;
		uint32 type;
		uint32 size;
		const uint8* data;
		AttribReadError status;
	} cases[] = {
		{"plain", B_STRING_TYPE, 4, bytes, ReadNoError},
		{"", 0x80000001, 3, bytes, ReadNoError},	// type bit for bit, even negative
		{"empty", B_INT32_TYPE, 0, nullptr, ReadNoError},
		// The read status is not carried: a record from a message has no error.
		{"failed", B_INT32_TYPE, 0, nullptr, ReadDataError},
		// Types the message layer has its own use for are data here too.
		{"any", B_ANY_TYPE, 4, bytes, ReadNoError},
		{"foreign message", B_MESSAGE_TYPE, 4, bytes, ReadNoError},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		Attribute original(c.name, c.type, c.size, c.data, c.status);
		std::unique_ptr<BMessage> message = original.GetMessage();
		ASSERT_NE(message, nullptr);
		EXPECT_EQ(message->what, 0u);

		type_code fieldType;
		int32 count;
		EXPECT_EQ(message->GetInfo("name", &fieldType, &count), B_OK);
		EXPECT_EQ(fieldType, uint32(B_STRING_TYPE));
		EXPECT_EQ(message->GetInfo("type", &fieldType, &count), B_OK);
		EXPECT_EQ(fieldType, uint32(B_INT32_TYPE));
		EXPECT_EQ(message->GetInfo("size", &fieldType, &count), B_OK);
		EXPECT_EQ(fieldType, uint32(B_INT32_TYPE));
		bool hasData = message->GetInfo("data", &fieldType, &count) == B_OK;
		EXPECT_EQ(hasData, c.size != 0);
		if (hasData) {
			EXPECT_EQ(fieldType, c.type);
			EXPECT_EQ(count, 1);
		}
		EXPECT_EQ(message->CountNames(B_ANY_TYPE), hasData ? 4 : 3);

		// Through the flattened form too, as the clipboard carries it.
		std::vector<uint8> flat;
		ASSERT_EQ(message->Flatten(&flat), B_OK);
		BMessage carried;
		ASSERT_EQ(carried.Unflatten(reinterpret_cast<const char*>(flat.data()),
			static_cast<ssize_t>(flat.size())), B_OK);

		for (const BMessage* from : {message.get(), &carried}) {
			Attribute copy(from);
			EXPECT_STREQ(copy.name.String(), c.name);
			EXPECT_EQ(copy.type, c.type);
			EXPECT_EQ(copy.size, c.size);
			EXPECT_EQ(DataOf(copy), DataOf(original));
			EXPECT_EQ(copy.readStatus, ReadNoError);
		}
	}
}


TEST(AttributeMessageTest, SizeAndDataDisagreeing)
{
	const uint8 bytes[] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
	struct Case {
		int32 size;
		int32 dataBytes;	// -1: no data field
		std::string expected;
	} cases[] = {
		{5, 3, "abc"},	// a short field shrinks the record
		{4, 8, "abcd"},	// bytes beyond the size are dropped
		{0, 8, "<none>"},	// size 0: the field is ignored
		{-1, 2, "ab"},	// the size counts unsigned
	};
	for (const Case& c : cases) {
		BMessage message;
		message.AddString("name", "n");
		message.AddInt32("type", B_RAW_TYPE);
		message.AddInt32("size", c.size);
		if (c.dataBytes >= 0)
			message.AddData("data", B_RAW_TYPE, bytes, c.dataBytes);
		message.AddString("other", "ignored");

		Attribute record(&message);
		EXPECT_EQ(DataOf(record), c.expected) << c.size;
		EXPECT_EQ(record.data == nullptr, record.size == 0);
	}
}


TEST(AttributeMessageTest, FailuresInTheirOrder)
{
	const uint8 four[] = {1, 2, 3, 4};
	struct Case {
		const char* label;
		void (*fill)(BMessage&, const uint8*);
		std::string failure;
	} cases[] = {
		{"nothing", [](BMessage&, const uint8*) {}, "name not found"},
		{"name of the wrong type",
			[](BMessage& m, const uint8*) {
				m.AddInt32("name", 1);
				m.AddInt32("type", B_RAW_TYPE);
				m.AddInt32("size", 0);
			},
			"name not found"},
		{"no type and no size",
			[](BMessage& m, const uint8*) { m.AddString("name", "n"); }, "type not found"},
		{"type as int64",
			[](BMessage& m, const uint8*) {
				m.AddString("name", "n");
				m.AddInt64("type", B_RAW_TYPE);
				m.AddInt32("size", 0);
			},
			"type not found"},
		{"no size",
			[](BMessage& m, const uint8*) {
				m.AddString("name", "n");
				m.AddInt32("type", B_RAW_TYPE);
			},
			"size not found"},
		{"size as uint32",
			[](BMessage& m, const uint8*) {
				m.AddString("name", "n");
				m.AddInt32("type", B_RAW_TYPE);
				m.AddUInt32("size", 4);
			},
			"size not found"},
		{"no data",
			[](BMessage& m, const uint8*) {
				m.AddString("name", "n");
				m.AddInt32("type", B_INT32_TYPE);
				m.AddInt32("size", 4);
			},
			"data not found"},
		{"data under another type",
			[](BMessage& m, const uint8* bytes) {
				m.AddString("name", "n");
				m.AddInt32("type", B_INT32_TYPE);
				m.AddInt32("size", 4);
				m.AddData("data", B_RAW_TYPE, bytes, 4);
			},
			"data not found"},
		// A lookup under B_ANY_TYPE matches any field: the type must still
		// be exactly the one read.
		{"B_ANY_TYPE with data under another type",
			[](BMessage& m, const uint8* bytes) {
				m.AddString("name", "n");
				m.AddInt32("type", static_cast<int32>(B_ANY_TYPE));
				m.AddInt32("size", 4);
				m.AddData("data", B_RAW_TYPE, bytes, 4);
			},
			"data not found"},
	};
	for (const Case& c : cases) {
		BMessage message;
		c.fill(message, four);
		EXPECT_EQ(FailureOf(message), c.failure) << c.label;
	}

	try {
		Attribute record(static_cast<const BMessage*>(nullptr));
		ADD_FAILURE() << "a null message built a record";
	} catch (Exception* exception) {
		EXPECT_STREQ(exception->message.String(), "name not found");
		delete exception;
	}
}


// A record whose message cannot hold it whole gives no message at all,
// never one without its data.
TEST(AttributeMessageTest, ARecordThatCannotBeHeldWholeGivesNoMessage)
{
	BMessage deepest('BTTM');
	for (int levels = 1; levels < 32; levels++) {
		BMessage outer;
		ASSERT_EQ(outer.AddMessage("m", &deepest), B_OK);
		deepest = outer;
	}
	std::vector<uint8> flat;
	ASSERT_EQ(deepest.Flatten(&flat), B_OK);
	Attribute record(BString("deep"), B_MESSAGE_TYPE, static_cast<uint32>(flat.size()),
		flat.data(), ReadNoError);
	EXPECT_EQ(record.GetMessage(), nullptr);

	// One level less fits, and is carried byte for byte.
	BMessage inner;
	ASSERT_EQ(deepest.FindMessage("m", &inner), B_OK);
	ASSERT_EQ(inner.Flatten(&flat), B_OK);
	Attribute fits(BString("deep"), B_MESSAGE_TYPE, static_cast<uint32>(flat.size()),
		flat.data(), ReadNoError);
	std::unique_ptr<BMessage> message = fits.GetMessage();
	ASSERT_NE(message, nullptr);
	Attribute back(message.get());
	EXPECT_EQ(DataOf(back), DataOf(fits));
}
