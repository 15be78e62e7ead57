// The desktop's scale from what a settings manager (another program) and
// the resources say: the settings property parsed defensively, and the
// rule that keeps one 2x from counting twice.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <x11/X11Settings.h>

using kserver::DesktopScale;
using kserver::ParseXSettings;
using kserver::XSettingsScale;

namespace {

// Builds an _XSETTINGS_SETTINGS property in either byte order.
class Property {
public:
	// The header takes 12 bytes: the order mark with three bytes of padding, the serial, and the
	// count at offset 8. The settings follow from offset 12, which the malformed cases below rely
	// on when they patch single bytes.
	explicit Property(bool bigEndian = false) : fBig(bigEndian)
	{
		fBytes = {uint8_t(bigEndian ? 'B' : 'l'), 0, 0, 0};
		Card32(7);	// serial
		Card32(0);	// count, set by Count()
	}

	Property& Integer(const std::string& name, int32_t value)
	{
		_Head(0, name);
		Card32(static_cast<uint32_t>(value));
		fCount++;
		return *this;
	}

	Property& String(const std::string& name, const std::string& value)
	{
		_Head(1, name);
		Card32(static_cast<uint32_t>(value.size()));
		fBytes.insert(fBytes.end(), value.begin(), value.end());
		_Pad(value.size());
		fCount++;
		return *this;
	}

	// A colour is a fixed 8 bytes, so it needs neither a length nor padding.
	Property& Color(const std::string& name)
	{
		_Head(2, name);
		for (int i = 0; i < 8; i++)
			fBytes.push_back(0x11);
		fCount++;
		return *this;
	}

	// Patches the count into a copy, so one builder can give both a true property and lying ones.
	// A negative argument means the real number of settings.
	std::vector<uint8_t> Bytes(int32_t count = -1) const
	{
		std::vector<uint8_t> bytes = fBytes;
		uint32_t n = count < 0 ? fCount : static_cast<uint32_t>(count);
		for (int i = 0; i < 4; i++) {
			// A count of 3 becomes 0 0 0 3 in big endian and 3 0 0 0 in little endian.
			int shift = fBig ? 24 - 8 * i : 8 * i;
			bytes[8 + i] = uint8_t(n >> shift);
		}
		return bytes;
	}

	void Card32(uint32_t value)
	{
		for (int i = 0; i < 4; i++)
			fBytes.push_back(uint8_t(value >> (fBig ? 24 - 8 * i : 8 * i)));
	}

private:
	void _Head(uint8_t type, const std::string& name)
	{
		fBytes.push_back(type);
		fBytes.push_back(0);
		uint16_t length = static_cast<uint16_t>(name.size());
		fBytes.push_back(uint8_t(fBig ? length >> 8 : length));
		fBytes.push_back(uint8_t(fBig ? length : length >> 8));
		fBytes.insert(fBytes.end(), name.begin(), name.end());
		_Pad(name.size());
		Card32(3);	// last change serial
	}

	void _Pad(size_t length)
	{
		// Fills up to a multiple of four: the 7 bytes of "Xft/DPI" get one zero, the 13 of
		// "Net/ThemeName" get three, and a length of 8 gets none.
		while (length++ % 4 != 0)
			fBytes.push_back(0);
	}

	bool fBig;
	std::vector<uint8_t> fBytes;
	uint32_t fCount = 0;
};

}	// namespace


TEST(DesktopScaleTest, TheSettingsAreFoundAmongOthersInEitherByteOrder)
{
	for (bool big : {false, true}) {
		SCOPED_TRACE(big ? "big endian" : "little endian");
		Property property(big);
		// The string and the colour come first, so the parser has to step over values of other
		// sizes, padding included, to reach the numbers. Xft/DPI counts in 1024ths: 196608 is 192
		// * 1024.
		property.String("Net/ThemeName", "Adwaita-x").Color("Gtk/Color")
			.Integer("Gdk/WindowScalingFactor", 2).Integer("Xft/DPI", 196608)
			.Integer("Xft/Antialias", 1);
		std::vector<uint8_t> bytes = property.Bytes();
		XSettingsScale scale;
		ASSERT_TRUE(ParseXSettings(bytes.data(), bytes.size(), &scale));
		EXPECT_EQ(scale.windowScalingFactor, 2);
		EXPECT_EQ(scale.xftDpi, 196608);
	}
}


TEST(DesktopScaleTest, MalformedSettingsAreRefusedWithoutReadingPastTheEnd)
{
	Property good;
	good.String("Net/ThemeName", "abc").Integer("Xft/DPI", 98304);
	std::vector<uint8_t> whole = good.Bytes();

	// Every case must be refused as a whole, even where a valid setting comes before the damage.
	std::vector<std::vector<uint8_t>> cases;
	// Cut at every length: never a read past the end, never a false true.
	for (size_t length = 0; length < whole.size(); length++)
		cases.emplace_back(whole.begin(), whole.begin() + long(length));
	std::vector<uint8_t> badOrder = whole;
	badOrder[0] = 'x';
	cases.push_back(badOrder);
	cases.push_back(good.Bytes(3));				// more settings than there are
	cases.push_back(good.Bytes(0x7fffffff));	// a count far past the data
	std::vector<uint8_t> badType = whole;
	// Offset 12 is the type of the first setting; the builder writes types 0 to 2.
	badType[12] = 9;
	cases.push_back(badType);
	std::vector<uint8_t> longName = whole;
	// Offsets 14 and 15 hold the length of the first name, which now claims 65535 bytes.
	longName[14] = 0xff;
	longName[15] = 0xff;
	cases.push_back(longName);
	Property hugeString;
	hugeString.Integer("Xft/DPI", 98304);
	// The count of 2 covers the integer and the string appended by hand below. That string claims
	// 0xfffffff0 bytes from offset 48; added in 32 bits, this would wrap round to 32, an offset
	// inside the data.
	std::vector<uint8_t> huge = hugeString.Bytes(2);
	// A string setting whose length runs past the end.
	huge.insert(huge.end(), {1, 0, 1, 0, 'a', 0, 0, 0, 3, 0, 0, 0, 0xf0, 0xff, 0xff, 0xff});
	cases.push_back(huge);

	for (size_t i = 0; i < cases.size(); i++) {
		XSettingsScale scale;
		// A marker no case contains, to show that a refused property writes nothing, not even the
		// valid DPI that the huge string case starts with.
		scale.xftDpi = -1;
		EXPECT_FALSE(ParseXSettings(cases[i].data(), cases[i].size(), &scale)) << "case " << i;
		EXPECT_EQ(scale.xftDpi, -1) << "left alone, case " << i;
	}
	// The undamaged bytes do parse, so the refusals above come from the damage and not from the
	// builder.
	XSettingsScale scale;
	EXPECT_TRUE(ParseXSettings(whole.data(), whole.size(), &scale));
	EXPECT_EQ(scale.xftDpi, 98304);
}


TEST(DesktopScaleTest, OneFactorOfTwoIsNotCountedTwice)
{
	auto settings = [](std::optional<int32_t> dpi, std::optional<int32_t> factor) {
		XSettingsScale scale;
		scale.xftDpi = dpi;
		scale.windowScalingFactor = factor;
		return scale;
	};
	// A scale of 1 stands for 96 dpi, so 144 gives 1.5. Resource values are plain dpi, while the
	// settings hold 1024ths: 147456 is 144 * 1024. In the third case, multiplying DPI and factor
	// would give 4 instead of 2.
	struct Case {
		std::optional<float> resourceDpi;
		std::optional<XSettingsScale> settings;
		float expected;
	} cases[] = {
		{std::nullopt, std::nullopt, 1},
		{144, std::nullopt, 1.5f},
		{192, settings(196608, 2), 2},			// the same 2x said three ways
		{96, settings(std::nullopt, 2), 2},		// the factor alone
		{192, settings(98304, 1), 1},			// the manager decides
		{std::nullopt, settings(147456, 1), 1.5f},
		{144, settings(std::nullopt, std::nullopt), 1.5f},	// a manager saying nothing
		{100000, std::nullopt, 1},				// out of range: ignored
		{96, settings(-5, 0), 1},
		{96, settings(1 << 30, 100), 1},
	};
	for (const Case& c : cases) {
		// A null pointer means there is no settings manager, which is a different case from a
		// manager that has set neither value.
		const XSettingsScale* s = c.settings.has_value() ? &*c.settings : nullptr;
		EXPECT_FLOAT_EQ(DesktopScale(c.resourceDpi, s), c.expected)
			<< c.resourceDpi.value_or(0) << " / "
			<< (s && s->xftDpi ? *s->xftDpi : 0) << " / "
			<< (s && s->windowScalingFactor ? *s->windowScalingFactor : 0);
	}
}


TEST(DesktopScaleTest, XftDpiIsReadFromTheResources)
{
	// The entry is on the second line and a tab precedes its value, so the search has to go past
	// the first line and skip the blank. A value that is no number must come back as nullopt, not
	// as 0.
	EXPECT_EQ(kserver::XftDpiOfResources("Xft.antialias:\t1\nXft.dpi:\t192\n"), 192.0f);
	EXPECT_EQ(kserver::XftDpiOfResources("*background:\tgrey\n"), std::nullopt);
	EXPECT_EQ(kserver::XftDpiOfResources("Xft.dpi:\tlots\n"), std::nullopt);
	EXPECT_EQ(kserver::XftDpiOfResources(""), std::nullopt);
}
