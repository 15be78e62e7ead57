#pragma once

// Kit-internal: the body of an alert: the icon in a stripe on the left and
// the text beside it, broken into lines.

#include <vector>

#include <Alert.h>
#include <String.h>
#include <View.h>

class BFont;

namespace BPrivate {

class AlertView : public BView {
public:
	AlertView(BRect frame, alert_type type, std::vector<BString> lines);

	void Draw(BRect updateRect) override;

	// The text's lines at most width wide: broken at its line feeds, then
	// between words, and inside a word only when it is wider on its own.
	static std::vector<BString> WrapText(const BFont& font, const char* text, float width);

	// Where the text starts, and the line height, for the alert's layout.
	static float TextLeft(alert_type type);
	static float LineHeight(const BFont& font);

	static constexpr float kMargin = 12;

private:
	alert_type fType;
	std::vector<BString> fLines;
};

}	// namespace BPrivate
