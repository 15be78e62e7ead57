#pragma once

// A rectangle of a window that draws itself and takes input.
//
// Contract:
// - A view belongs to at most one window, through its parent. Once it does,
//   every call that draws or changes it needs that window locked; its hooks
//   run in the window's thread with the lock held.
// - A view owns its children: deleting a view deletes them. A window owns
//   its views. Remove a view (RemoveSelf) before deleting it yourself.
// - Drawing calls made in Draw are clipped to the update region; made at
//   other times they are clipped to the view and reach the screen after the
//   current message (or at Flush or Sync).
// - Coordinates are units; the display server scales them to pixels.

#include <string>
#include <vector>

#include <Font.h>
#include <Handler.h>
#include <InterfaceDefs.h>
#include <Rect.h>

class BMessage;
class BScrollView;
class BView;
class BWindow;

namespace kserver {
class ClipRegion;
class Painter;
}

namespace BPrivate {

// Implemented by whatever follows a view's scrolling (scroll bars).
class ScrollObserver {
public:
	virtual ~ScrollObserver() = default;
	virtual void TargetScrolled(BView* target, BPoint origin) = 0;
};

}	// namespace BPrivate

class BView : public BHandler {
public:
	BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags);
	~BView() override;

	// Hooks.
	virtual void AttachedToWindow();
	virtual void AllAttached();
	virtual void DetachedFromWindow();
	virtual void AllDetached();
	virtual void Draw(BRect updateRect);
	// Called after the children drew, for views with B_DRAW_ON_CHILDREN.
	virtual void DrawAfterChildren(BRect updateRect);
	// For views with B_FRAME_EVENTS.
	virtual void FrameMoved(BPoint newPosition);
	virtual void FrameResized(float newWidth, float newHeight);
	virtual void MouseDown(BPoint where);
	virtual void MouseUp(BPoint where);
	virtual void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage);
	// The default moves the focus on B_TAB among B_NAVIGABLE views.
	virtual void KeyDown(const char* bytes, int32 numBytes);
	virtual void KeyUp(const char* bytes, int32 numBytes);
	virtual void WindowActivated(bool active);
	// The default passes B_MOUSE_WHEEL_CHANGED to the parent, where a scroll
	// view may take it, and everything else to BHandler.
	void MessageReceived(BMessage* message) override;
	virtual void GetPreferredSize(float* width, float* height);
	virtual void ResizeToPreferred();
	virtual void TargetedByScrollView(BScrollView* scrollView);
	virtual void MakeFocus(bool focus = true);
	bool IsFocus() const;

	// Tree.
	void AddChild(BView* child, BView* before = nullptr);
	bool RemoveChild(BView* child);
	bool RemoveSelf();
	int32 CountChildren() const { return static_cast<int32>(fChildren.size()); }
	BView* ChildAt(int32 index) const;
	BView* NextSibling() const;
	BView* PreviousSibling() const;
	BView* Parent() const { return fParent; }
	// This view or a descendant with that name.
	BView* FindView(const char* name) const;
	BWindow* Window() const { return fWindow; }

	// Geometry.
	BRect Frame() const { return fFrame; }
	BRect Bounds() const;
	BPoint LeftTop() const { return Bounds().LeftTop(); }
	void MoveBy(float dx, float dy);
	void MoveTo(BPoint where);
	void MoveTo(float x, float y) { MoveTo(BPoint(x, y)); }
	void ResizeBy(float dx, float dy);
	void ResizeTo(float width, float height);
	virtual void ScrollTo(BPoint where);
	void ScrollTo(float x, float y) { ScrollTo(BPoint(x, y)); }
	void ScrollBy(float dx, float dy);
	void AddScrollObserver(BPrivate::ScrollObserver* observer);
	void RemoveScrollObserver(BPrivate::ScrollObserver* observer);

	void ConvertToParent(BPoint* point) const;
	BPoint ConvertToParent(BPoint point) const;
	void ConvertFromParent(BPoint* point) const;
	BPoint ConvertFromParent(BPoint point) const;
	void ConvertToParent(BRect* rect) const;
	BRect ConvertToParent(BRect rect) const;
	void ConvertFromParent(BRect* rect) const;
	BRect ConvertFromParent(BRect rect) const;
	void ConvertToScreen(BPoint* point) const;
	BPoint ConvertToScreen(BPoint point) const;
	void ConvertFromScreen(BPoint* point) const;
	BPoint ConvertFromScreen(BPoint point) const;
	void ConvertToScreen(BRect* rect) const;
	BRect ConvertToScreen(BRect rect) const;
	void ConvertFromScreen(BRect* rect) const;
	BRect ConvertFromScreen(BRect rect) const;

	// State.
	virtual void SetFlags(uint32 flags);
	uint32 Flags() const { return fFlags; }
	virtual void SetResizingMode(uint32 mode);
	uint32 ResizingMode() const { return fResizingMode; }
	virtual void Show();
	virtual void Hide();
	bool IsHidden() const;
	bool IsHidden(const BView* lookingFrom) const;

	virtual void SetViewColor(rgb_color color);
	void SetViewColor(uint8 red, uint8 green, uint8 blue, uint8 alpha = 255)
	{
		SetViewColor(make_color(red, green, blue, alpha));
	}
	rgb_color ViewColor() const { return fViewColor; }
	virtual void SetHighColor(rgb_color color);
	void SetHighColor(uint8 red, uint8 green, uint8 blue, uint8 alpha = 255)
	{
		SetHighColor(make_color(red, green, blue, alpha));
	}
	rgb_color HighColor() const { return fState.high; }
	virtual void SetLowColor(rgb_color color);
	void SetLowColor(uint8 red, uint8 green, uint8 blue, uint8 alpha = 255)
	{
		SetLowColor(make_color(red, green, blue, alpha));
	}
	rgb_color LowColor() const { return fState.low; }
	virtual void SetDrawingMode(drawing_mode mode);
	drawing_mode DrawingMode() const { return fState.mode; }
	virtual void SetPenSize(float size);
	float PenSize() const { return fState.penSize; }
	void MovePenTo(BPoint where);
	void MovePenTo(float x, float y) { MovePenTo(BPoint(x, y)); }
	void MovePenBy(float dx, float dy);
	BPoint PenLocation() const;
	virtual void SetFont(const BFont* font, uint32 mask = B_FONT_ALL);
	void GetFont(BFont* font) const;
	void SetFontSize(float size);
	void GetFontHeight(font_height* height) const;
	float StringWidth(const char* string) const;
	float StringWidth(const char* string, int32 length) const;
	// Saves and restores colours, drawing mode, pen and font.
	void PushState();
	void PopState();

	// Drawing.
	void FillRect(BRect rect, pattern fill = B_SOLID_HIGH);
	void StrokeRect(BRect rect, pattern stroke = B_SOLID_HIGH);
	void StrokeLine(BPoint to, pattern stroke = B_SOLID_HIGH);
	void StrokeLine(BPoint from, BPoint to, pattern stroke = B_SOLID_HIGH);
	void FillTriangle(BPoint a, BPoint b, BPoint c, pattern fill = B_SOLID_HIGH);
	void StrokeTriangle(BPoint a, BPoint b, BPoint c, pattern stroke = B_SOLID_HIGH);
	void InvertRect(BRect rect);
	void FillEllipse(BRect rect, pattern fill = B_SOLID_HIGH);
	void StrokeEllipse(BRect rect, pattern stroke = B_SOLID_HIGH);
	void FillRoundRect(BRect rect, float xRadius, float yRadius, pattern fill = B_SOLID_HIGH);
	void StrokeRoundRect(BRect rect, float xRadius, float yRadius,
		pattern stroke = B_SOLID_HIGH);
	// From the pen, which then moves to the end of the text.
	void DrawString(const char* string);
	void DrawString(const char* string, int32 length);
	void DrawString(const char* string, BPoint where);
	void DrawString(const char* string, int32 length, BPoint where);
	void Invalidate(BRect rect);
	void Invalidate();
	void Flush() const;
	void Sync() const;

	// Input.
	// Where the pointer is, in this view's coordinates, and its buttons.
	void GetMouse(BPoint* location, uint32* buttons, bool checkMessageQueue = true);
	// Called from MouseDown: every pointer event comes here until the
	// buttons are released.
	status_t SetMouseEventMask(uint32 mask, uint32 options = 0);
	// Lasting: B_POINTER_EVENTS brings every mouse move of the window.
	status_t SetEventMask(uint32 mask, uint32 options = 0);
	uint32 EventMask() const { return fEventMask; }

private:
	friend class BWindow;

	struct State {
		rgb_color high = {0, 0, 0, 255};
		rgb_color low = {255, 255, 255, 255};
		drawing_mode mode = B_OP_COPY;
		float penSize = 1;
		BPoint pen;
		BFont font;
		font_height height = {0, 0, 0};
	};

	void _AttachToWindow(BWindow* window);
	void _DetachFromWindow();
	void _CallAllAttached();
	void _CallAllDetached();
	void _ParentResized(float dx, float dy);
	void _Draw(const kserver::ClipRegion& region);
	BRect _VisibleInWindow() const;
	BPoint _ToWindow(BPoint point) const;
	BPoint _FromWindow(BPoint point) const;
	kserver::Painter* _Painter();
	void _StateChanged() { fStateSerial++; }
	void _ResolvePen() const;
	void _Drawn();
	void _InvalidateInParent();
	// Moves what is drawn of the view for a scroll from one origin to
	// another and invalidates what comes into view; false when the pixels
	// cannot be reused (the caller then redraws the view).
	bool _ScrollPixels(BPoint from, BPoint to);
	bool _CoveredAbove(BRect inWindow) const;
	BView* _ViewAt(BPoint windowPoint);
	void _CollectNavigable(std::vector<BView*>& views);

	BWindow* fWindow = nullptr;
	BView* fParent = nullptr;
	std::vector<BView*> fChildren;
	BRect fFrame;
	BPoint fOrigin;
	uint32 fResizingMode;
	uint32 fFlags;
	uint32 fEventMask = 0;
	int32 fHideLevel = 0;
	rgb_color fViewColor = {255, 255, 255, 255};
	State fState;
	std::vector<State> fStateStack;
	uint64 fStateSerial = 1;
	// Text whose advance the pen still owes, when drawing stopped early.
	mutable std::string fPendingText;
	mutable bool fPenPending = false;
	std::vector<BPrivate::ScrollObserver*> fScrollObservers;
};
