/*
 * Keeps the tree of views, their frames and their tie to a window, and answers questions of place,
 * visibility and input by walking that tree. A view gets its window when it or an ancestor is
 * added to an attached parent, and loses it on removal; the hooks run along the way. Changes of
 * geometry in a window follow one pattern: invalidate the old place, change the frame, tell the
 * window through _GeometryChanged, invalidate the new place. Frames are in the parent's
 * coordinates, and fOrigin is the scroll offset of a view's own coordinates.
 */
#include <View.h>

#include <algorithm>
#include <cstring>

#include <Message.h>
#include <ServerDoor.h>
#include <Window.h>

#include "WindowCanvas.h"


BView::BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags)
	:
	BHandler(name),
	fFrame(frame),
	fResizingMode(resizingMode),
	fFlags(flags)
{
	// be_plain_font is dereferenced here, so it must be set up before the first view is made. The
	// height is kept beside the font and has to be fetched again whenever the font changes.
	fState.font = *be_plain_font;
	fState.font.GetHeight(&fState.height);
}


BView::~BView()
{
	// Removing itself also detaches the whole subtree. By now the derived part of this object is
	// gone, so of its own detach hooks only BView's empty ones run; the children still get theirs.
	if (fParent != nullptr)
		RemoveSelf();
	else if (fWindow != nullptr) {
		// The window's top view, going with its window.
		_DetachFromWindow();
	}
	for (BView* child : fChildren) {
		// Cleared first, or the child's destructor would call RemoveSelf and erase from fChildren
		// while this loop walks it.
		child->fParent = nullptr;
		delete child;
	}
	fChildren.clear();
}


void BView::AttachedToWindow() {}
void BView::AllAttached() {}
void BView::DetachedFromWindow() {}
void BView::AllDetached() {}
void BView::Draw(BRect) {}
void BView::DrawAfterChildren(BRect) {}
void BView::FrameMoved(BPoint) {}
void BView::FrameResized(float, float) {}
void BView::MouseDown(BPoint) {}
void BView::MouseUp(BPoint) {}
void BView::MouseMoved(BPoint, uint32, const BMessage*) {}
void BView::KeyUp(const char*, int32) {}
void BView::WindowActivated(bool) {}
void BView::TargetedByScrollView(BScrollView*) {}


void
BView::KeyDown(const char* bytes, int32 numBytes)
{
	if (fWindow == nullptr || numBytes != 1 || bytes[0] != B_TAB)
		return;
	BMessage* message = fWindow->CurrentMessage();
	// The hook is not told the modifiers, so Shift is read from the message the window is
	// handling.
	int32 mods = message != nullptr ? message->GetInt32("modifiers", 0) : 0;
	fWindow->_Navigate(this, (mods & B_SHIFT_KEY) != 0);
}


void
BView::MessageReceived(BMessage* message)
{
	BHandler::MessageReceived(message);
}


void
BView::GetPreferredSize(float* width, float* height)
{
	if (width != nullptr)
		*width = fFrame.Width();
	if (height != nullptr)
		*height = fFrame.Height();
}


void
BView::ResizeToPreferred()
{
	float width = 0;
	float height = 0;
	GetPreferredSize(&width, &height);
	ResizeTo(width, height);
}


void
BView::MakeFocus(bool focus)
{
	if (fWindow == nullptr)
		return;
	if (focus)
		fWindow->_SetFocus(this);
	else if (fWindow->fFocus == this)
		fWindow->_SetFocus(nullptr);
}


bool
BView::IsFocus() const
{
	return fWindow != nullptr && fWindow->fFocus == this;
}


// #pragma mark - tree


void
BView::AddChild(BView* child, BView* before)
{
	// A child that already has a parent, or is a window's top view, is silently left where it is;
	// remove it first.
	if (child == nullptr || child == this || child->fParent != nullptr
		|| child->fWindow != nullptr)
		return;
	// When before is null or not a child here, find gives the end and the child is appended. Later
	// children lie on top, as _ViewAt shows.
	auto position = std::find(fChildren.begin(), fChildren.end(), before);
	fChildren.insert(position, child);
	child->fParent = this;
	if (fWindow != nullptr) {
		fWindow->_GeometryChanged();
		child->_AttachToWindow(fWindow);
		// A second pass, after the whole subtree is attached: in AllAttached a view can count on
		// its descendants having a window.
		child->_CallAllAttached();
		child->_InvalidateInParent();
	}
}


bool
BView::RemoveChild(BView* child)
{
	if (child == nullptr || child->fParent != this)
		return false;
	if (fWindow != nullptr) {
		// Invalidated while the child still has its parent and window. Afterwards the child is not
		// deleted; it belongs to the caller.
		child->_InvalidateInParent();
		child->_DetachFromWindow();
		fWindow->_GeometryChanged();
	}
	std::erase(fChildren, child);
	child->fParent = nullptr;
	return true;
}


bool
BView::RemoveSelf()
{
	return fParent != nullptr && fParent->RemoveChild(this);
}


BView*
BView::ChildAt(int32 index) const
{
	if (index < 0 || index >= CountChildren())
		return nullptr;
	return fChildren[index];
}


BView*
BView::NextSibling() const
{
	if (fParent == nullptr)
		return nullptr;
	auto& siblings = fParent->fChildren;
	auto found = std::find(siblings.begin(), siblings.end(), this);
	return found != siblings.end() && found + 1 != siblings.end() ? *(found + 1) : nullptr;
}


BView*
BView::PreviousSibling() const
{
	if (fParent == nullptr)
		return nullptr;
	auto& siblings = fParent->fChildren;
	auto found = std::find(siblings.begin(), siblings.end(), this);
	return found != siblings.end() && found != siblings.begin() ? *(found - 1) : nullptr;
}


BView*
BView::FindView(const char* name) const
{
	if (name == nullptr)
		return nullptr;
	if (Name() != nullptr && std::strcmp(Name(), name) == 0)
		return const_cast<BView*>(this);
	// Depth first with this view before its children, so the first match in that order wins when
	// names repeat.
	for (BView* child : fChildren) {
		if (BView* found = child->FindView(name))
			return found;
	}
	return nullptr;
}


void
BView::_AttachToWindow(BWindow* window)
{
	fWindow = window;
	// A handler must belong to a looper before its next handler can be set, and both must share
	// that looper. The parent was added earlier, as attaching goes from the top down.
	window->AddHandler(this);
	if (fParent != nullptr)
		SetNextHandler(fParent);
	_StateChanged();
	AttachedToWindow();
	for (BView* child : fChildren)
		child->_AttachToWindow(window);
}


void
BView::_CallAllAttached()
{
	for (BView* child : fChildren)
		child->_CallAllAttached();
	AllAttached();
}


void
BView::_DetachFromWindow()
{
	// DetachedFromWindow runs from the parent down and AllDetached from the children up. fWindow
	// is cleared last, so both hooks can still use Window().
	DetachedFromWindow();
	for (BView* child : fChildren)
		child->_DetachFromWindow();
	_CallAllDetached();
	fWindow->_ViewRemoved(this);
	fWindow->RemoveHandler(this);
	fWindow = nullptr;
}


void
BView::_CallAllDetached()
{
	AllDetached();
}


// #pragma mark - geometry


BRect
BView::Bounds() const
{
	// The size comes from the frame and the corner from the scroll origin, so scrolling changes
	// Bounds but not Frame.
	return BRect(fOrigin.x, fOrigin.y, fOrigin.x + fFrame.Width(),
		fOrigin.y + fFrame.Height());
}


void
BView::MoveBy(float dx, float dy)
{
	if (dx == 0 && dy == 0)
		return;
	// Called before and after the move: the first call covers the place that is left, the second
	// the new one.
	_InvalidateInParent();
	fFrame.OffsetBy(dx, dy);
	if (fWindow != nullptr)
		fWindow->_GeometryChanged();
	_InvalidateInParent();
	if (fFlags & B_FRAME_EVENTS)
		FrameMoved(fFrame.LeftTop());
}


void
BView::MoveTo(BPoint where)
{
	MoveBy(where.x - fFrame.left, where.y - fFrame.top);
}


void
BView::ResizeBy(float dx, float dy)
{
	if (dx == 0 && dy == 0)
		return;
	_InvalidateInParent();
	fFrame.right += dx;
	fFrame.bottom += dy;
	if (fWindow != nullptr)
		fWindow->_GeometryChanged();
	// The children get the change in size, not the new size, after this frame is already updated.
	// Each may resize in turn and pass its own change further down.
	for (BView* child : fChildren)
		child->_ParentResized(dx, dy);
	_InvalidateInParent();
	if (fFlags & B_FRAME_EVENTS)
		FrameResized(fFrame.Width(), fFrame.Height());
}


void
BView::ResizeTo(float width, float height)
{
	ResizeBy(width - fFrame.Width(), height - fFrame.Height());
}


void
BView::_ParentResized(float dx, float dy)
{
	// The mode packs four rules of four bits each: from the high end left, top, right, bottom.
	// Each says which edge of the parent, or its centre, that side of the view follows.
	uint32 left = (fResizingMode >> 12) & 0xf;
	uint32 top = (fResizingMode >> 8) & 0xf;
	uint32 right = (fResizingMode >> 4) & 0xf;
	uint32 bottom = fResizingMode & 0xf;
	// With no rule for a direction the view keeps its distance to the left or top edge and its
	// size.
	if (left == 0 && right == 0)
		left = right = _VIEW_LEFT_;
	if (top == 0 && bottom == 0)
		top = bottom = _VIEW_TOP_;
	auto follow = [](uint32 rule, float delta, uint32 farEdge) {
		if (rule == farEdge)
			return delta;
		if (rule == _VIEW_CENTER_)
			return delta / 2;
		return 0.0f;
	};
	// For a parent 10 wider: a left side following left and a right side following right give 0
	// and 10, so the view grows by 10. Both sides following right give 10 and 10, so it only
	// moves. Both following the centre move it by 5.
	float moveLeft = follow(left, dx, _VIEW_RIGHT_);
	float moveRight = follow(right, dx, _VIEW_RIGHT_);
	float moveTop = follow(top, dy, _VIEW_BOTTOM_);
	float moveBottom = follow(bottom, dy, _VIEW_BOTTOM_);
	MoveBy(moveLeft, moveTop);
	ResizeBy(moveRight - moveLeft, moveBottom - moveTop);
}


BPoint
BView::ConvertToParent(BPoint point) const
{
	// With the origin at (0, 20) and the frame at (10, 5), the point (3, 25) becomes (13, 10) in
	// the parent. ConvertFromParent is the exact reverse.
	return BPoint(point.x - fOrigin.x + fFrame.left, point.y - fOrigin.y + fFrame.top);
}


BPoint
BView::ConvertFromParent(BPoint point) const
{
	return BPoint(point.x - fFrame.left + fOrigin.x, point.y - fFrame.top + fOrigin.y);
}


void BView::ConvertToParent(BPoint* point) const { *point = ConvertToParent(*point); }
void BView::ConvertFromParent(BPoint* point) const { *point = ConvertFromParent(*point); }


BRect
BView::ConvertToParent(BRect rect) const
{
	return BRect(ConvertToParent(rect.LeftTop()), ConvertToParent(rect.RightBottom()));
}


BRect
BView::ConvertFromParent(BRect rect) const
{
	return BRect(ConvertFromParent(rect.LeftTop()), ConvertFromParent(rect.RightBottom()));
}


void BView::ConvertToParent(BRect* rect) const { *rect = ConvertToParent(*rect); }
void BView::ConvertFromParent(BRect* rect) const { *rect = ConvertFromParent(*rect); }


BPoint
BView::_ToWindow(BPoint point) const
{
	// Includes the top view's own frame, so the result is in the window's coordinates.
	for (const BView* view = this; view != nullptr; view = view->fParent)
		point = view->ConvertToParent(point);
	return point;
}


BPoint
BView::_FromWindow(BPoint point) const
{
	// The parents convert first, from the window down to this view, the reverse order of
	// _ToWindow.
	if (fParent != nullptr)
		point = fParent->_FromWindow(point);
	return ConvertFromParent(point);
}


BPoint
BView::ConvertToScreen(BPoint point) const
{
	point = _ToWindow(point);
	// Without a window the result stays relative to the topmost ancestor.
	return fWindow != nullptr ? fWindow->ConvertToScreen(point) : point;
}


BPoint
BView::ConvertFromScreen(BPoint point) const
{
	if (fWindow != nullptr)
		point = fWindow->ConvertFromScreen(point);
	return _FromWindow(point);
}


void BView::ConvertToScreen(BPoint* point) const { *point = ConvertToScreen(*point); }
void BView::ConvertFromScreen(BPoint* point) const { *point = ConvertFromScreen(*point); }


BRect
BView::ConvertToScreen(BRect rect) const
{
	return BRect(ConvertToScreen(rect.LeftTop()), ConvertToScreen(rect.RightBottom()));
}


BRect
BView::ConvertFromScreen(BRect rect) const
{
	return BRect(ConvertFromScreen(rect.LeftTop()), ConvertFromScreen(rect.RightBottom()));
}


void BView::ConvertToScreen(BRect* rect) const { *rect = ConvertToScreen(*rect); }
void BView::ConvertFromScreen(BRect* rect) const { *rect = ConvertFromScreen(*rect); }


BRect
BView::_VisibleInWindow() const
{
	// The frame is in the parent's coordinates, so the parent converts it. Cutting it with each
	// ancestor's visible part leaves only what none of them clips; hide levels are not looked at
	// here.
	BRect frame = fParent != nullptr
		? BRect(fParent->_ToWindow(fFrame.LeftTop()), fParent->_ToWindow(fFrame.RightBottom()))
		: fFrame;
	return fParent != nullptr ? frame & fParent->_VisibleInWindow() : frame;
}


// #pragma mark - state


void
BView::SetFlags(uint32 flags)
{
	fFlags = flags;
}


void
BView::SetResizingMode(uint32 mode)
{
	fResizingMode = mode;
}


void
BView::Show()
{
	if (fHideLevel == 0)
		return;
	// Calls nest: after two Hide calls it takes two Show calls to bring the view back. A Show too
	// many does nothing.
	if (--fHideLevel == 0) {
		if (fWindow != nullptr)
			fWindow->_GeometryChanged();
		_InvalidateInParent();
	}
}


void
BView::Hide()
{
	// Its place is drawn again without it: asked while it is still shown,
	// as a hidden view invalidates nothing.
	if (fHideLevel == 0)
		_InvalidateInParent();
	if (fHideLevel++ == 0) {
		if (fWindow != nullptr) {
			fWindow->_GeometryChanged();
			// A hidden view cannot keep the focus or the pointer.
			fWindow->_ViewRemoved(this);
		}
	}
}


bool
BView::IsHidden(const BView* lookingFrom) const
{
	// Stops before lookingFrom, so a hidden lookingFrom or anything above it does not count. With
	// null the walk goes up to the top view.
	for (const BView* view = this; view != nullptr && view != lookingFrom;
			view = view->fParent) {
		if (view->fHideLevel > 0)
			return true;
	}
	return false;
}


bool
BView::IsHidden() const
{
	return IsHidden(nullptr);
}



BView*
BView::_ViewAt(BPoint windowPoint)
{
	if (fHideLevel > 0 || !_VisibleInWindow().Contains(windowPoint))
		return nullptr;
	// From the last child to the first, because later children are on top. The deepest view under
	// the point wins, and this view is the answer only when no child has it.
	for (auto child = fChildren.rbegin(); child != fChildren.rend(); ++child) {
		if (BView* found = (*child)->_ViewAt(windowPoint))
			return found;
	}
	return this;
}


void
BView::_CollectNavigable(std::vector<BView*>& views)
{
	// A hidden view leaves out its whole subtree. The views are gathered parent first and then in
	// child order.
	if (fHideLevel > 0)
		return;
	if (fFlags & B_NAVIGABLE)
		views.push_back(this);
	for (BView* child : fChildren)
		child->_CollectNavigable(views);
}


// #pragma mark - input


void
BView::GetMouse(BPoint* location, uint32* buttons, bool)
{
	// Asks the display server for the pointer as it is now, not as it was when the current message
	// was sent.
	kserver::PointerState pointer = kserver::WindowServer::Default().Pointer();
	if (location != nullptr)
		*location = ConvertFromScreen(BPoint(pointer.screenWhere.x, pointer.screenWhere.y));
	if (buttons != nullptr)
		*buttons = pointer.buttons;
}


status_t
BView::SetMouseEventMask(uint32 mask, uint32)
{
	if (fWindow == nullptr)
		return B_ERROR;
	// The window has one such place, so a later call by another view takes the pointer over.
	if (mask & B_POINTER_EVENTS)
		fWindow->fMouseGrabView = this;
	return B_OK;
}


status_t
BView::SetEventMask(uint32 mask, uint32)
{
	fEventMask = mask;
	return B_OK;
}
