#pragma once

// One line of text in a dialog: a field's label, or the problem found with
// a field, drawn in red under it.

#include <String.h>
#include <View.h>

class NoteView : public BView {
public:
	enum class Style { Label, Problem };

	NoteView(BRect frame, const char* name, Style style, const char* text = "");

	void SetText(const char* text);
	const char* Text() const { return fText.String(); }

	void Draw(BRect updateRect) override;

private:
	Style fStyle;
	BString fText;
};
