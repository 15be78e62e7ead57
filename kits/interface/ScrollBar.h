#pragma once

// A scroll bar: arrows at both ends, a proportional thumb to drag, page
// steps by clicking the track and steps by the mouse wheel. Its value is
// the target view's scroll offset on one axis, kept in step both ways: a
// new value scrolls the target (ValueChanged), and the target's scrolling
// moves the thumb.
//
// Contract: as for any view. The target is not owned; a scroll view
// detaches its bars from the target before the target goes.

#include <InterfaceDefs.h>
#include <View.h>

class BScrollBar : public BView, private BPrivate::ScrollObserver {
public:
	BScrollBar(BRect frame, const char* name, BView* target, float min, float max,
		orientation direction);
	~BScrollBar() override;

	void Draw(BRect updateRect) override;
	void MouseDown(BPoint where) override;
	void MouseUp(BPoint where) override;
	void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
	// Takes B_MOUSE_WHEEL_CHANGED.
	void MessageReceived(BMessage* message) override;

	// Rounded to a whole unit and kept within the range.
	void SetValue(float value);
	float Value() const { return fValue; }
	// The visible part of the whole, 0 to 1: the thumb's share of the track.
	void SetProportion(float proportion);
	float Proportion() const { return fProportion; }
	// A range with max <= min leaves the bar disabled, with no thumb.
	void SetRange(float min, float max);
	void GetRange(float* min, float* max) const;
	void SetSteps(float smallStep, float largeStep);
	void GetSteps(float* smallStep, float* largeStep) const;
	void SetTarget(BView* target);
	BView* Target() const { return fTarget; }
	orientation Orientation() const { return fOrientation; }

	// Scrolls the target to newValue on this bar's axis.
	virtual void ValueChanged(float newValue);

private:
	void TargetScrolled(BView* target, BPoint origin) override;

	float _Thickness() const;
	BRect _DecrementArrow() const;
	BRect _IncrementArrow() const;
	BRect _Track() const;
	BRect _Thumb() const;
	float _TrackLength() const;
	float _ThumbLength() const;
	void _DrawArrow(BRect frame, bool decrement);
	void _MoveThumb(float value);
	// Redraws the bar if the thumb or the arrows look different now.
	void _LooksChanged(BRect oldThumb, bool wasEnabled);

	BView* fTarget = nullptr;
	orientation fOrientation;
	float fMin = 0;
	float fMax = 0;
	float fValue = 0;
	float fProportion = 0;
	float fSmallStep = 1;
	float fLargeStep = 10;
	bool fDragging = false;
	float fDragOffset = 0;
};
