/*
 * Draws a push button and turns mouse and key input into Invoke calls. A press starts tracking,
 * moves switch the value as the pointer enters and leaves the bounds, and a release inside them
 * invokes; Draw shows the value as the pressed look. Being the default is recorded both here and
 * in the window, and MakeDefault and _SetWindowDefault update the two together.
 */
#include <Button.h>

#include <algorithm>
#include <cmath>

#include <Message.h>
#include <Window.h>


namespace {

const float kHorizontalPadding = 10;
const float kMinimumWidth = 75;

}	// namespace


BButton::BButton(BRect frame, const char* name, const char* label, BMessage* message,
	uint32 resizingMode, uint32 flags)
	:
	BControl(frame, name, label, message, resizingMode, flags)
{
}


BButton::~BButton() = default;


void
BButton::Draw(BRect)
{
	BRect bounds = Bounds();
	bool pressed = Value() == B_CONTROL_ON;
	rgb_color base = ui_color(B_CONTROL_BACKGROUND_COLOR);
	rgb_color border = ui_color(B_CONTROL_BORDER_COLOR);

	SetDrawingMode(B_OP_COPY);
	SetHighColor(pressed ? tint_color(base, B_DARKEN_2_TINT) : base);
	FillRect(bounds.InsetByCopy(1, 1));
	SetHighColor(IsEnabled() ? tint_color(border, B_DARKEN_2_TINT) : border);
	StrokeRect(bounds);
	if (fDefault)
		StrokeRect(bounds.InsetByCopy(1, 1));
	if (IsFocusShown()) {
		SetHighColor(ui_color(B_KEYBOARD_NAVIGATION_COLOR));
		// The default button's second frame lies at inset 1, so its focus mark moves in by one
		// more to keep a gap.
		StrokeRect(bounds.InsetByCopy(fDefault ? 3 : 2, fDefault ? 3 : 2));
	}

	font_height height;
	GetFontHeight(&height);
	float width = StringWidth(Label());
	float x = std::floor(bounds.left + (bounds.Width() - width) / 2);
	// A bounds height of 24 with ascent 11 and descent 3 puts the baseline 17 below the top.
	float y = std::floor(bounds.top + (bounds.Height() + height.ascent - height.descent) / 2 + 1);
	SetDrawingMode(B_OP_OVER);
	SetHighColor(LabelColor());
	DrawString(Label(), BPoint(x, y));
}


void
BButton::MouseDown(BPoint where)
{
	if (!IsEnabled())
		return;
	if (Flags() & B_NAVIGABLE)
		MakeFocus(true);
	fTracking = true;
	// Asks for pointer events outside the view too, so that a release elsewhere still ends
	// tracking.
	SetMouseEventMask(B_POINTER_EVENTS);
	SetValue(Bounds().Contains(where) ? B_CONTROL_ON : B_CONTROL_OFF);
}


void
BButton::MouseMoved(BPoint where, uint32, const BMessage*)
{
	if (fTracking)
		SetValue(Bounds().Contains(where) ? B_CONTROL_ON : B_CONTROL_OFF);
}


void
BButton::MouseUp(BPoint where)
{
	if (!fTracking)
		return;
	fTracking = false;
	SetValue(B_CONTROL_OFF);
	// The button may have been disabled since the press, so its state is checked again.
	if (IsEnabled() && Bounds().Contains(where))
		Invoke();
}


void
BButton::KeyDown(const char* bytes, int32 numBytes)
{
	if (numBytes == 1 && (bytes[0] == B_SPACE || bytes[0] == B_ENTER)) {
		if (IsEnabled())
			Invoke();
		return;
	}
	BControl::KeyDown(bytes, numBytes);
}


void
BButton::GetPreferredSize(float* width, float* height)
{
	font_height fontHeight;
	GetFontHeight(&fontHeight);
	// A label 40 wide needs 60 with padding and gets the minimum of 75; one 80 wide gets 100.
	// Either pointer may be null.
	if (width != nullptr) {
		*width = std::max(kMinimumWidth,
			std::ceil(StringWidth(Label()) + 2 * kHorizontalPadding));
	}
	if (height != nullptr)
		*height = std::ceil(fontHeight.ascent + fontHeight.descent + fontHeight.leading) + 10;
}


void
BButton::AttachedToWindow()
{
	BControl::AttachedToWindow();
	if (fDefault)
		_SetWindowDefault();
}


void
BButton::MakeDefault(bool isDefault)
{
	if (isDefault == fDefault)
		return;
	fDefault = isDefault;
	if (Window() != nullptr) {
		if (isDefault)
			_SetWindowDefault();
		else if (Window()->DefaultButton() == this)
			Window()->SetDefaultButton(nullptr);
	}
	Invalidate();
}


void
BButton::_SetWindowDefault()
{
	// One default per window: the one before gives way.
	BButton* previous = Window()->DefaultButton();
	Window()->SetDefaultButton(this);
	// The window already names this button, so the previous one's MakeDefault(false) does not
	// clear the window's default.
	if (previous != nullptr && previous != this)
		previous->MakeDefault(false);
}
