// Dead keys and compose sequences give their characters; keys outside a
// sequence pass untouched, and a sequence that comes to nothing is dropped.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <x11/X11Compose.h>

using kserver::X11Compose;

TEST(ComposeTest, SequencesGiveTheirCharacters)
{
	X11Compose compose("en_US.UTF-8");
	if (!compose.IsReady())
		GTEST_SKIP() << "no compose table for en_US.UTF-8";
	struct Case {
		std::vector<uint32_t> keys;
		const char* text;
	} cases[] = {
		{{XKB_KEY_dead_acute, XKB_KEY_e}, "\xc3\xa9"},
		{{XKB_KEY_dead_diaeresis, XKB_KEY_U}, "\xc3\x9c"},
		{{XKB_KEY_dead_grave, XKB_KEY_a}, "\xc3\xa0"},
		{{XKB_KEY_Multi_key, XKB_KEY_o, XKB_KEY_quotedbl}, "\xc3\xb6"},
		{{XKB_KEY_Multi_key, XKB_KEY_s, XKB_KEY_s}, "\xc3\x9f"},
		{{XKB_KEY_dead_acute, XKB_KEY_space}, "'"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.text);
		std::string text;
		uint32_t keysym = 0;
		for (size_t i = 0; i + 1 < c.keys.size(); i++)
			EXPECT_EQ(compose.Feed(c.keys[i], &text, &keysym), X11Compose::Result::Swallow);
		EXPECT_EQ(compose.Feed(c.keys.back(), &text, &keysym), X11Compose::Result::Composed);
		EXPECT_EQ(text, c.text);
	}
}


TEST(ComposeTest, OtherKeysPassAndBrokenSequencesAreDropped)
{
	X11Compose compose("en_US.UTF-8");
	if (!compose.IsReady())
		GTEST_SKIP() << "no compose table for en_US.UTF-8";
	std::string text;
	uint32_t keysym = 0;
	EXPECT_EQ(compose.Feed(XKB_KEY_a, &text, &keysym), X11Compose::Result::Pass);
	// Dead acute, then a digit: no such sequence; the digit goes too, and
	// the next key is plain again.
	EXPECT_EQ(compose.Feed(XKB_KEY_dead_acute, &text, &keysym), X11Compose::Result::Swallow);
	EXPECT_EQ(compose.Feed(XKB_KEY_7, &text, &keysym), X11Compose::Result::Swallow);
	EXPECT_EQ(compose.Feed(XKB_KEY_b, &text, &keysym), X11Compose::Result::Pass);
	// A reset forgets a sequence under way.
	EXPECT_EQ(compose.Feed(XKB_KEY_dead_acute, &text, &keysym), X11Compose::Result::Swallow);
	compose.Reset();
	EXPECT_EQ(compose.Feed(XKB_KEY_e, &text, &keysym), X11Compose::Result::Pass);
	// Modifier keys do not break a sequence.
	EXPECT_EQ(compose.Feed(XKB_KEY_dead_acute, &text, &keysym), X11Compose::Result::Swallow);
	EXPECT_EQ(compose.Feed(XKB_KEY_Shift_L, &text, &keysym), X11Compose::Result::Pass);
	EXPECT_EQ(compose.Feed(XKB_KEY_E, &text, &keysym), X11Compose::Result::Composed);
	EXPECT_EQ(text, "\xc3\x89");
}
