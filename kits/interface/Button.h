#pragma once

// A push button: invoked by a click released over it, and by Space or
// Enter while it has the keyboard focus.

#include <Control.h>

class BButton : public BControl {
public:
	// Takes message.
	BButton(BRect frame, const char* name, const char* label, BMessage* message,
		uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
		uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
	~BButton() override;

	void AttachedToWindow() override;
	void Draw(BRect updateRect) override;
	void MouseDown(BPoint where) override;
	void MouseUp(BPoint where) override;
	void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
	void KeyDown(const char* bytes, int32 numBytes) override;
	void GetPreferredSize(float* width, float* height) override;

	// The default button is drawn with a heavier frame and is the window's
	// default button (BWindow::SetDefaultButton): Enter invokes it. One per
	// window: making another the default undoes this one.
	virtual void MakeDefault(bool isDefault);
	bool IsDefault() const { return fDefault; }


private:
	void _SetWindowDefault();

	bool fDefault = false;
	bool fTracking = false;
};
