/*
 * Holds the state that controls share and redraws when it changes. The setters return early if the
 * new value equals the old, so repeated calls cause no redraw. On joining a window the control
 * picks a default target and takes over its parent's background colour. Invoking sends a copy of
 * the message through BInvoker.
 */
#include <Control.h>

#include <Message.h>
#include <Window.h>

#include "InvocationMessage.h"


BControl::BControl(BRect frame, const char* name, const char* label, BMessage* message,
	uint32 resizingMode, uint32 flags)
	:
	BView(frame, name, resizingMode, flags),
	BInvoker(message, nullptr),
	fLabel(label)
{
	SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
	SetLowColor(ViewColor());
}


BControl::~BControl() = default;


void
BControl::AttachedToWindow()
{
	if (!Messenger().IsValid())
		SetTarget(Window());
	// A parent with a transparent view colour has no background to take over, so the control keeps
	// its own.
	if (Parent() != nullptr && Parent()->ViewColor() != B_TRANSPARENT_COLOR) {
		SetViewColor(Parent()->ViewColor());
		SetLowColor(ViewColor());
	}
}


void
BControl::MakeFocus(bool focus)
{
	// Called with false also after the window gave the focus to another
	// view, so the focus mark is redrawn either way.
	BView::MakeFocus(focus);
	Invalidate();
}


void
BControl::WindowActivated(bool)
{
	if (IsFocus())
		Invalidate();
}


void
BControl::SetLabel(const char* label)
{
	BString text(label);
	if (text == fLabel)
		return;
	fLabel = text;
	Invalidate();
}


void
BControl::SetValue(int32 value)
{
	if (value == fValue)
		return;
	fValue = value;
	Invalidate();
}


void
BControl::SetEnabled(bool enabled)
{
	if (enabled == fEnabled)
		return;
	fEnabled = enabled;
	// A disabled control cannot keep the keyboard.
	if (!enabled && IsFocus())
		MakeFocus(false);
	Invalidate();
}


status_t
BControl::Invoke(BMessage* message)
{
	// The additions go into this copy, not into the message the control owns; if building it
	// fails, nothing is sent.
	BMessage copy;
	if (status_t status = BPrivate::InvocationMessage(*this, message, this, &copy);
		status != B_OK)
		return status;
	return BInvoker::Invoke(&copy);
}


bool
BControl::IsFocusShown() const
{
	return IsFocus() && Window() != nullptr && Window()->IsActive();
}


rgb_color
BControl::LabelColor() const
{
	rgb_color text = ui_color(B_CONTROL_TEXT_COLOR);
	if (fEnabled)
		return text;
	return tint_color(ViewColor(), B_DISABLED_LABEL_TINT);
}
