#include <View.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <Message.h>
#include <ServerDoor.h>
#include <Window.h>

#include "WindowCanvas.h"

namespace {

kserver::Pattern
ToServer(const pattern& p)
{
	kserver::Pattern result;
	std::memcpy(result.rows, p.data, sizeof(result.rows));
	return result;
}


kserver::Color
ToServer(rgb_color color)
{
	return kserver::Color{color.red, color.green, color.blue, color.alpha};
}


kserver::UnitRect
ToServer(BRect rect)
{
	return kserver::UnitRect{rect.left, rect.top, rect.right, rect.bottom};
}

}	// namespace


BView::BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags)
	:
	BHandler(name),
	fFrame(frame),
	fResizingMode(resizingMode),
	fFlags(flags)
{
	fState.font = *be_plain_font;
	fState.font.GetHeight(&fState.height);
}


BView::~BView()
{
	if (fParent != nullptr)
		RemoveSelf();
	else if (fWindow != nullptr) {
		// The window's top view, going with its window.
		_DetachFromWindow();
	}
	for (BView* child : fChildren) {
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
	if (child == nullptr || child == this || child->fParent != nullptr
		|| child->fWindow != nullptr)
		return;
	auto position = std::find(fChildren.begin(), fChildren.end(), before);
	fChildren.insert(position, child);
	child->fParent = this;
	if (fWindow != nullptr) {
		fWindow->_GeometryChanged();
		child->_AttachToWindow(fWindow);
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
	return BRect(fOrigin.x, fOrigin.y, fOrigin.x + fFrame.Width(),
		fOrigin.y + fFrame.Height());
}


void
BView::MoveBy(float dx, float dy)
{
	if (dx == 0 && dy == 0)
		return;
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
	uint32 left = (fResizingMode >> 12) & 0xf;
	uint32 top = (fResizingMode >> 8) & 0xf;
	uint32 right = (fResizingMode >> 4) & 0xf;
	uint32 bottom = fResizingMode & 0xf;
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
	float moveLeft = follow(left, dx, _VIEW_RIGHT_);
	float moveRight = follow(right, dx, _VIEW_RIGHT_);
	float moveTop = follow(top, dy, _VIEW_BOTTOM_);
	float moveBottom = follow(bottom, dy, _VIEW_BOTTOM_);
	MoveBy(moveLeft, moveTop);
	ResizeBy(moveRight - moveLeft, moveBottom - moveTop);
}


void
BView::ScrollTo(BPoint where)
{
	if (where == fOrigin)
		return;
	BPoint from = fOrigin;
	fOrigin = where;
	if (fWindow != nullptr)
		fWindow->_GeometryChanged();
	if (!_ScrollPixels(from, where))
		Invalidate();
	for (BPrivate::ScrollObserver* observer : fScrollObservers)
		observer->TargetScrolled(this, where);
}


namespace {

bool
IsWhole(float value)
{
	return std::abs(value) < 1e6f && value == std::floor(value);
}

}	// namespace


bool
BView::_ScrollPixels(BPoint from, BPoint to)
{
	// The view's pixels are its own only if it paints its background and
	// nothing drawn later lies over it; whole units on both sides keep the
	// text and lines on the same pixel grid as a fresh draw.
	if (fWindow == nullptr || IsHidden() || fWindow->IsHidden() || fWindow->fMapPending
		|| fWindow->fInUpdate || fViewColor == B_TRANSPARENT_COLOR || !IsWhole(from.x)
		|| !IsWhole(from.y) || !IsWhole(to.x) || !IsWhole(to.y))
		return false;
	BWindow::Canvas& canvas = *fWindow->fCanvas;
	float moveX = (from.x - to.x) * canvas.scale;
	float moveY = (from.y - to.y) * canvas.scale;
	if (moveX != std::round(moveX) || moveY != std::round(moveY))
		return false;
	int32 dx = static_cast<int32>(moveX);
	int32 dy = static_cast<int32>(moveY);
	BRect visible = _VisibleInWindow();
	kserver::IntRect area = DeviceRectOf(visible, canvas.scale)
		.Intersect(canvas.frame.Bounds());
	if (area.IsEmpty() || std::abs(dx) >= area.Width() || std::abs(dy) >= area.Height()
		|| _CoveredAbove(visible))
		return false;

	canvas.frame.ScrollRect(area, dx, dy);
	// What was invalid, or drawn and not yet presented, travels with its
	// pixels; the server's copy lacks the latter, so both places get it.
	auto follow = [&area, dx, dy](kserver::ClipRegion& region, bool keepOld) {
		if (!region.Intersects(area))
			return;
		kserver::ClipRegion moved = region.Intersection(area);
		moved.OffsetBy(dx, dy);
		moved.IntersectWith(area);
		if (!keepOld)
			region.Exclude(area);
		region.Include(moved);
	};
	follow(canvas.updateRegion, false);
	follow(canvas.drawn, true);
	kserver::WindowServer::Default().ScrollRect(fWindow->fServerWindow, area, dx, dy);

	kserver::ClipRegion exposed(area);
	exposed.Exclude(area.Offset(dx, dy));
	for (const kserver::IntRect& rect : exposed.Rects())
		fWindow->_Invalidate(rect);
	return true;
}


bool
BView::_CoveredAbove(BRect inWindow) const
{
	for (const BView* view = this; view->fParent != nullptr; view = view->fParent) {
		const std::vector<BView*>& siblings = view->fParent->fChildren;
		auto after = std::find(siblings.begin(), siblings.end(), view);
		for (auto other = after + 1; other < siblings.end(); ++other) {
			if ((*other)->fHideLevel == 0 && (*other)->_VisibleInWindow().Intersects(inWindow))
				return true;
		}
	}
	return false;
}


void
BView::ScrollBy(float dx, float dy)
{
	ScrollTo(BPoint(fOrigin.x + dx, fOrigin.y + dy));
}


void
BView::AddScrollObserver(BPrivate::ScrollObserver* observer)
{
	if (observer != nullptr
		&& std::find(fScrollObservers.begin(), fScrollObservers.end(), observer)
			== fScrollObservers.end())
		fScrollObservers.push_back(observer);
}


void
BView::RemoveScrollObserver(BPrivate::ScrollObserver* observer)
{
	std::erase(fScrollObservers, observer);
}


BPoint
BView::ConvertToParent(BPoint point) const
{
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
	for (const BView* view = this; view != nullptr; view = view->fParent)
		point = view->ConvertToParent(point);
	return point;
}


BPoint
BView::_FromWindow(BPoint point) const
{
	if (fParent != nullptr)
		point = fParent->_FromWindow(point);
	return ConvertFromParent(point);
}


BPoint
BView::ConvertToScreen(BPoint point) const
{
	point = _ToWindow(point);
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
	if (--fHideLevel == 0) {
		if (fWindow != nullptr)
			fWindow->_GeometryChanged();
		_InvalidateInParent();
	}
}


void
BView::Hide()
{
	if (fHideLevel++ == 0) {
		_InvalidateInParent();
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


void
BView::SetViewColor(rgb_color color)
{
	if (color == fViewColor)
		return;
	fViewColor = color;
	Invalidate();
}


void
BView::SetHighColor(rgb_color color)
{
	fState.high = color;
	_StateChanged();
}


void
BView::SetLowColor(rgb_color color)
{
	fState.low = color;
	_StateChanged();
}


void
BView::SetDrawingMode(drawing_mode mode)
{
	fState.mode = mode;
	_StateChanged();
}


void
BView::SetPenSize(float size)
{
	fState.penSize = size > 0 ? size : 1;
	_StateChanged();
}


void
BView::MovePenTo(BPoint where)
{
	fState.pen = where;
	fPenPending = false;
}


void
BView::MovePenBy(float dx, float dy)
{
	_ResolvePen();
	fState.pen.x += dx;
	fState.pen.y += dy;
}


BPoint
BView::PenLocation() const
{
	_ResolvePen();
	return fState.pen;
}


void
BView::_ResolvePen() const
{
	if (!fPenPending)
		return;
	fPenPending = false;
	auto& pen = const_cast<BPoint&>(fState.pen);
	pen.x += fState.font.StringWidth(fPendingText.data(),
		static_cast<int32>(fPendingText.size()));
}


void
BView::SetFont(const BFont* font, uint32 mask)
{
	if (font == nullptr)
		return;
	_ResolvePen();
	if (mask == B_FONT_ALL)
		fState.font = *font;
	else {
		if (mask & B_FONT_FAMILY_AND_STYLE) {
			font_family family;
			font_style style;
			font->GetFamilyAndStyle(&family, &style);
			fState.font.SetFamilyAndStyle(family, style);
		}
		if (mask & B_FONT_SIZE)
			fState.font.SetSize(font->Size());
		if (mask & B_FONT_FACE)
			fState.font.SetFace(font->Face());
	}
	fState.font.GetHeight(&fState.height);
	_StateChanged();
}


void
BView::GetFont(BFont* font) const
{
	if (font != nullptr)
		*font = fState.font;
}


void
BView::SetFontSize(float size)
{
	BFont font(fState.font);
	font.SetSize(size);
	SetFont(&font, B_FONT_SIZE);
}


void
BView::GetFontHeight(font_height* height) const
{
	if (height != nullptr)
		*height = fState.height;
}


float
BView::StringWidth(const char* string) const
{
	return fState.font.StringWidth(string);
}


float
BView::StringWidth(const char* string, int32 length) const
{
	return fState.font.StringWidth(string, length);
}


void
BView::PushState()
{
	_ResolvePen();
	fStateStack.push_back(fState);
}


void
BView::PopState()
{
	if (fStateStack.empty())
		return;
	fState = std::move(fStateStack.back());
	fStateStack.pop_back();
	fPenPending = false;
	_StateChanged();
}


// #pragma mark - drawing


kserver::Painter*
BView::_Painter()
{
	if (fWindow == nullptr)
		return nullptr;
	// The common case, drawing on in the same state, needs no call.
	const BWindow::Canvas& canvas = *fWindow->fCanvas;
	if (canvas.painterView == this && canvas.painterViewSerial == fStateSerial
		&& canvas.painterGeometrySerial == fWindow->fGeometrySerial
		&& canvas.painterInUpdate == fWindow->fInUpdate)
		return canvas.painter.get();
	return fWindow->_PainterFor(this);
}


void
BView::_Drawn()
{
	fWindow->_Drawn(this);
}


void
BView::FillRect(BRect rect, pattern fill)
{
	if (kserver::Painter* painter = _Painter()) {
		painter->FillRect(ToServer(rect), ToServer(fill));
		_Drawn();
	}
}


void
BView::StrokeRect(BRect rect, pattern stroke)
{
	if (kserver::Painter* painter = _Painter()) {
		painter->StrokeRect(ToServer(rect), ToServer(stroke));
		_Drawn();
	}
}


void
BView::StrokeLine(BPoint to, pattern stroke)
{
	StrokeLine(PenLocation(), to, stroke);
}


void
BView::StrokeLine(BPoint from, BPoint to, pattern stroke)
{
	fState.pen = to;
	fPenPending = false;
	if (kserver::Painter* painter = _Painter()) {
		painter->StrokeLine(kserver::UnitPoint{from.x, from.y},
			kserver::UnitPoint{to.x, to.y}, ToServer(stroke));
		_Drawn();
	}
}


void
BView::FillTriangle(BPoint a, BPoint b, BPoint c, pattern fill)
{
	if (kserver::Painter* painter = _Painter()) {
		painter->FillTriangle(kserver::UnitPoint{a.x, a.y}, kserver::UnitPoint{b.x, b.y},
			kserver::UnitPoint{c.x, c.y}, ToServer(fill));
		_Drawn();
	}
}


void
BView::StrokeTriangle(BPoint a, BPoint b, BPoint c, pattern stroke)
{
	BPoint pen = PenLocation();
	StrokeLine(a, b, stroke);
	StrokeLine(b, c, stroke);
	StrokeLine(c, a, stroke);
	MovePenTo(pen);
}


void
BView::InvertRect(BRect rect)
{
	if (kserver::Painter* painter = _Painter()) {
		painter->InvertRect(ToServer(rect));
		_Drawn();
	}
}


void
BView::FillEllipse(BRect rect, pattern fill)
{
	if (kserver::Painter* painter = _Painter()) {
		painter->FillEllipse(ToServer(rect), ToServer(fill));
		_Drawn();
	}
}


void
BView::StrokeEllipse(BRect rect, pattern stroke)
{
	if (kserver::Painter* painter = _Painter()) {
		painter->StrokeEllipse(ToServer(rect), ToServer(stroke));
		_Drawn();
	}
}


void
BView::FillRoundRect(BRect rect, float xRadius, float yRadius, pattern fill)
{
	if (kserver::Painter* painter = _Painter()) {
		painter->FillRoundRect(ToServer(rect), xRadius, yRadius, ToServer(fill));
		_Drawn();
	}
}


void
BView::StrokeRoundRect(BRect rect, float xRadius, float yRadius, pattern stroke)
{
	if (kserver::Painter* painter = _Painter()) {
		painter->StrokeRoundRect(ToServer(rect), xRadius, yRadius, ToServer(stroke));
		_Drawn();
	}
}


void
BView::DrawString(const char* string)
{
	if (string == nullptr)
		return;
	_ResolvePen();
	DrawString(string, static_cast<int32>(std::strlen(string)), fState.pen);
}


void
BView::DrawString(const char* string, int32 length)
{
	BPoint pen = PenLocation();
	DrawString(string, length, pen);
}


void
BView::DrawString(const char* string, BPoint where)
{
	if (string != nullptr)
		DrawString(string, static_cast<int32>(std::strlen(string)), where);
}


void
BView::DrawString(const char* string, int32 length, BPoint where)
{
	fState.pen = where;
	fPenPending = false;
	if (string == nullptr || length <= 0)
		return;

	kserver::Painter* painter = _Painter();
	size_t consumed = 0;
	if (painter != nullptr) {
		const BWindow::Canvas& canvas = *fWindow->fCanvas;
		// A line above or below the clip costs a comparison.
		float baseline = where.y + canvas.originY;
		if (baseline - fState.height.ascent - 1 < canvas.clipBottom
			&& baseline + fState.height.descent + 1 >= canvas.clipTop) {
			kserver::TextRun run = painter->DrawString(string, static_cast<size_t>(length),
				kserver::UnitPoint{where.x, where.y},
				kserver::FontChoice{fState.font.EngineFont(), fState.font.Size()});
			consumed = run.consumed;
			fState.pen.x += run.advance;
			if (consumed > 0)
				_Drawn();
		}
	}
	if (consumed < static_cast<size_t>(length)) {
		// The pen owes the advance of what was not laid out; measured only
		// if someone asks where the pen is.
		fPendingText.assign(string + consumed, static_cast<size_t>(length) - consumed);
		fPenPending = true;
	}
}


void
BView::Invalidate(BRect rect)
{
	if (fWindow == nullptr || IsHidden())
		return;
	BRect inWindow(_ToWindow(rect.LeftTop()), _ToWindow(rect.RightBottom()));
	inWindow = inWindow & _VisibleInWindow();
	if (inWindow.IsValid())
		fWindow->_Invalidate(DeviceRectOf(inWindow, fWindow->fCanvas->scale));
}


void
BView::Invalidate()
{
	Invalidate(Bounds());
}


void
BView::_InvalidateInParent()
{
	if (fWindow == nullptr || IsHidden())
		return;
	BRect visible = _VisibleInWindow();
	if (visible.IsValid())
		fWindow->_Invalidate(DeviceRectOf(visible, fWindow->fCanvas->scale));
}


void
BView::Flush() const
{
	if (fWindow != nullptr)
		fWindow->Flush();
}


void
BView::Sync() const
{
	if (fWindow != nullptr)
		fWindow->Sync();
}


void
BView::_Draw(const kserver::ClipRegion& region)
{
	if (fHideLevel > 0)
		return;
	BWindow::Canvas& canvas = *fWindow->fCanvas;
	BRect visible = _VisibleInWindow();
	kserver::IntRect device = DeviceRectOf(visible, canvas.scale);
	if (!region.Intersects(device))
		return;
	kserver::ClipRegion clip = region.Intersection(device);
	const kserver::IntRect& bounds = clip.Bounds();
	BRect update(_FromWindow(BPoint(bounds.left / canvas.scale, bounds.top / canvas.scale)),
		_FromWindow(BPoint(bounds.right / canvas.scale - 1, bounds.bottom / canvas.scale - 1)));

	if (fViewColor != B_TRANSPARENT_COLOR) {
		kserver::Painter& painter = *canvas.painter;
		canvas.painterView = nullptr;
		painter.SetClip(clip);
		painter.SetDrawingMode(kserver::DrawingMode::Copy);
		painter.SetHighColor(ToServer(fViewColor));
		painter.FillDeviceRect(bounds, kserver::kSolidHigh);
	}
	if (fFlags & B_WILL_DRAW)
		Draw(update);
	for (size_t i = 0; i < fChildren.size(); i++)
		fChildren[i]->_Draw(region);
	if ((fFlags & (B_WILL_DRAW | B_DRAW_ON_CHILDREN)) == (B_WILL_DRAW | B_DRAW_ON_CHILDREN))
		DrawAfterChildren(update);
}


BView*
BView::_ViewAt(BPoint windowPoint)
{
	if (fHideLevel > 0 || !_VisibleInWindow().Contains(windowPoint))
		return nullptr;
	for (auto child = fChildren.rbegin(); child != fChildren.rend(); ++child) {
		if (BView* found = (*child)->_ViewAt(windowPoint))
			return found;
	}
	return this;
}


void
BView::_CollectNavigable(std::vector<BView*>& views)
{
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
