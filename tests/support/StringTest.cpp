/*
 * Pins down what BString does with odd lengths, null pointers and raw bytes, and how edits follow
 * one another on the same object. Results are read through String(), which yields an empty C
 * string rather than null, or through Length(), which counts bytes. The last test watches the
 * address of the text to learn how often the buffer moves.
 */
#include <String.h>

#include <cfloat>
#include <cstring>

#include <gtest/gtest.h>

TEST(StringTest, ConstructionNeverGivesNull)
{
	EXPECT_STREQ(BString().String(), "");
	EXPECT_STREQ(BString(nullptr).String(), "");
	EXPECT_STREQ(BString(nullptr, 5).String(), "");
	EXPECT_EQ(BString("abc", 2), BString("ab"));
	// A length past the end stops at the terminator, so 10 gives 3 here; a negative length gives
	// an empty string.
	EXPECT_EQ(BString("abc", 10).Length(), 3);
	EXPECT_EQ(BString("abc", 0).Length(), 0);
	EXPECT_EQ(BString("abc", -1).Length(), 0);
}

TEST(StringTest, AppendAndStreamOperators)
{
	BString s;
	s << "a" << 'b' << BString("c") << int32(-5) << uint32(7) << int64(-1)
		<< uint64(UINT64_MAX);
	EXPECT_STREQ(s.String(), "abc-57-118446744073709551615");

	BString t("x");
	// Length 1 takes only the y, the count 3 repeats the dash, and null appends nothing.
	t.Append("yz", 1).Append('-', 3).Append(nullptr);
	EXPECT_STREQ(t.String(), "xy---");
	EXPECT_EQ(BString("ab") + "cd", BString("abcd"));
	EXPECT_EQ("ab" + BString("cd"), BString("abcd"));
	EXPECT_EQ(BString("ab") + BString("cd"), BString("abcd"));
}

TEST(StringTest, ComparisonIsByteForByte)
{
	struct Case {
		const char* a;
		const char* b;
		int sign;
	} cases[] = {
		{"", "", 0},
		{"a", "", 1},
		{"a", "b", -1},
		{"B", "a", -1},	// not case-folded
		{"\x7f", "\x80", -1},	// bytes compare unsigned
		{"\xff", "a", 1},
		{"abc", "abd", -1},
		{"ab", "abc", -1},
	};
	for (const Case& c : cases) {
		BString a(c.a), b(c.b);
		int compared = a.Compare(b);
		// Reduces the result to -1, 0 or 1, so that only its sign matters: 5 becomes 1 - 0 = 1.
		int sign = (compared > 0) - (compared < 0);
		EXPECT_EQ(sign, c.sign) << c.a << " vs " << c.b;
		EXPECT_EQ(a == b, c.sign == 0);
		EXPECT_EQ(a != b, c.sign != 0);
		EXPECT_EQ(a < b, c.sign < 0);
		EXPECT_EQ(a > b, c.sign > 0);
		EXPECT_EQ(a <= b, c.sign <= 0);
		EXPECT_EQ(a >= b, c.sign >= 0);
	}
}

TEST(StringTest, FormattingKeepsLongOutput)
{
	BString s;
	s.SetToFormat("%lf", DBL_MAX);
	EXPECT_GT(s.Length(), 300);
	// The format prints six decimals, so with the last digit at Length() - 1 the point sits at
	// Length() - 7.
	EXPECT_EQ(s.String()[s.Length() - 7], '.');

	s.SetToFormat("%08X", 0x43535452u);
	EXPECT_STREQ(s.String(), "43535452");
	s.AppendFormat("-%d", 12);
	EXPECT_STREQ(s.String(), "43535452-12");
}

TEST(StringTest, SetToAndEditing)
{
	BString s("hello world");
	EXPECT_EQ(s.FindFirst("o"), 4);
	EXPECT_EQ(s.FindFirst("o", 5), 7);
	EXPECT_EQ(s.FindFirst("zz"), B_ERROR);
	EXPECT_EQ(s.FindLast('o'), 7);
	s.Truncate(5);
	EXPECT_STREQ(s.String(), "hello");
	s.SetTo('z', 3);
	EXPECT_STREQ(s.String(), "zzz");
	s.SetTo("abcdef", 4);
	EXPECT_STREQ(s.String(), "abcd");
	s.Remove(1, 2);
	EXPECT_STREQ(s.String(), "ad");
	s.Insert("bc", 1);
	EXPECT_STREQ(s.String(), "abcd");
	s.ReplaceAll("bc", "%%");
	EXPECT_STREQ(s.String(), "a%%d");
	EXPECT_TRUE(s.StartsWith("a%"));
	EXPECT_TRUE(s.EndsWith("%d"));
	EXPECT_FALSE(s.EndsWith("abcdef"));
}

TEST(StringTest, LockBufferWritesInPlace)
{
	BString s("ab");
	char* buffer = s.LockBuffer(10);
	memcpy(buffer + 2, "cdef", 4);
	s.UnlockBuffer(6);
	EXPECT_STREQ(s.String(), "abcdef");
	buffer = s.LockBuffer(10);
	buffer[3] = '\0';
	// With no length given, the string ends at the NUL just written: index 3 leaves abc.
	s.UnlockBuffer();
	EXPECT_STREQ(s.String(), "abc");
}

TEST(StringTest, AppendingInALoopGrowsGeometrically)
{
	BString s;
	int reallocations = 0;
	const char* last = s.String();
	for (int i = 0; i < 100000; i++) {
		s << 'x';
		if (s.String() != last) {
			reallocations++;
			last = s.String();
		}
	}
	EXPECT_EQ(s.Length(), 100000);
	// Doubling from one byte passes 100000 after 17 steps, so 40 leaves room for a smaller factor;
	// growing by 16 bytes a time would take 6250.
	EXPECT_LT(reallocations, 40);
}
