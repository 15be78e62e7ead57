#pragma once

// The base of buttons and text fields: a view with a label, a value, an
// enabled state and a message it sends to its target when invoked.
//
// Contract: as for any view; once attached, call it with its window
// locked. A control without a target when it joins a window targets that
// window. The control owns its message.

#include <Invoker.h>
#include <String.h>
#include <View.h>

enum {
	B_CONTROL_OFF = 0,
	B_CONTROL_ON = 1
};

class BControl : public BView, public BInvoker {
public:
	// Takes message.
	BControl(BRect frame, const char* name, const char* label, BMessage* message,
		uint32 resizingMode, uint32 flags);
	~BControl() override;

	void AttachedToWindow() override;
	void MakeFocus(bool focus = true) override;
	void WindowActivated(bool active) override;

	virtual void SetLabel(const char* label);
	const char* Label() const { return fLabel.String(); }
	virtual void SetValue(int32 value);
	int32 Value() const { return fValue; }
	virtual void SetEnabled(bool enabled);
	bool IsEnabled() const { return fEnabled; }

	// Adds "when" (int64) and "source" (pointer) to a copy of the message.
	status_t Invoke(BMessage* message = nullptr) override;

protected:
	// The focus mark is shown while the control is focus in an active
	// window.
	bool IsFocusShown() const;
	rgb_color LabelColor() const;

private:
	BString fLabel;
	int32 fValue = B_CONTROL_OFF;
	bool fEnabled = true;
};
