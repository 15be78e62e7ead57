// What a launcher's startup identifier gives: the user's time, and the
// "remove" message that completes the start, quoted as the protocol wants.

#include <gtest/gtest.h>

// After gtest, which has a type named as Xlib's None macro.
#include <x11/X11WindowHints.h>

using kserver::X11WindowHints;

TEST(StartupIdTest, TheTimeComesFromTheIdentifiersEnd)
{
	struct Case {
		const char* id;
		Time time;
	} cases[] = {
		{"launcher-1234-host-kestrine-0_TIME987654", 987654},
		{"a_TIME1_TIME42", 42},
		{"no-time-here", CurrentTime},
		{"bad_TIMEx12", CurrentTime},
		{"trailing_TIME12x", CurrentTime},
		{"too-big_TIME99999999999", CurrentTime},
	};
	for (const Case& c : cases)
		EXPECT_EQ(X11WindowHints::TimeOfStartupId(c.id), c.time) << c.id;
}


TEST(StartupIdTest, AWaylandActivationTokenStandsInForAMissingStartupId)
{
	struct Case {
		const char* desktop;
		const char* token;
		const char* expected;
	} cases[] = {
		{"x11-id_TIME5", "wl-token", "x11-id_TIME5"},
		{nullptr, "wl-token", "wl-token"},
		{"", "wl-token", "wl-token"},
		{nullptr, "", nullptr},
		{nullptr, nullptr, nullptr},
	};
	for (const Case& c : cases) {
		const char* id = X11WindowHints::StartupIdOf(c.desktop, c.token);
		EXPECT_STREQ(id, c.expected) << (c.desktop ? c.desktop : "(none)") << " / "
			<< (c.token ? c.token : "(none)");
	}
}


TEST(StartupIdTest, TheRemoveMessageQuotesTheIdentifier)
{
	EXPECT_EQ(X11WindowHints::RemoveMessage("plain_TIME1"), "remove: ID=\"plain_TIME1\"");
	EXPECT_EQ(X11WindowHints::RemoveMessage("with space \"q\" \\"),
		"remove: ID=\"with space \\\"q\\\" \\\\\"");
}
