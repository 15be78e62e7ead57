/*
 * Keeps a view's graphics state and turns its drawing calls into calls on the painter held by the
 * window's canvas. A primitive asks _Painter() for the painter set up for this view, does no
 * drawing if there is none, and reports to the window through _Drawn(). Text may leave the pen
 * owing an advance, which _ResolvePen() settles when the position is needed. Invalidation clips a
 * view rectangle and hands it to the window in device pixels; _Draw() then walks the tree for a
 * region: background, Draw(), children, DrawAfterChildren().
 */
#include <View.h>

#include <cstring>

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


// #pragma mark - graphics state


void
BView::SetViewColor(rgb_color color)
{
	// _Draw() fills the background with this colour, so a change repaints the whole view, while
	// the high and low colours only affect later drawing.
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
	// Zero, negative sizes and NaN all fail the comparison and become 1.
	fState.penSize = size > 0 ? size : 1;
	_StateChanged();
}


void
BView::MovePenTo(BPoint where)
{
	// An absolute position cancels any owed advance, so the pending text is never measured.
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


// Measures the pending text in the current font, so it has to run before the font changes or the
// state is saved. With the pen at x 10 and 30 owed, the pen ends at 40 and nothing is owed.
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
	// The owed text was drawn in the old font and must be measured with it.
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
	// DrawString() tests lines against the clip with this cached height, so it has to follow every
	// font change.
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
	// The pending text is not part of fState, and PopState() clears the pending flag: an advance
	// still owed here would be lost.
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
	// The painter is shared by the window's views. Setting painterView to null makes this test
	// fail and forces a new setup.
	if (canvas.painterView == this && canvas.painterViewSerial == fStateSerial
		&& canvas.painterGeometrySerial == fWindow->fGeometrySerial
		&& canvas.painterInUpdate == fWindow->fInUpdate)
		return canvas.painter.get();
	return fWindow->_PainterFor(this);
}


void
BView::_Drawn()
{
	// Needs a window; callers get here only after _Painter() returned a painter, which implies
	// one.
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
	// The pen moves even when there is no painter, so a chain of lines keeps its position in a
	// view without a window.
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
	// Each StrokeLine() leaves the pen at its end point; without the restore it would stay at a.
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
	// The overload called next overwrites the pen and drops what is owed, so the true position is
	// settled first.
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
	// The pen has already moved to where. Negative lengths must stop here, before the casts to
	// size_t turn them into huge ones.
	if (string == nullptr || length <= 0)
		return;

	kserver::Painter* painter = _Painter();
	size_t consumed = 0;
	if (painter != nullptr) {
		const BWindow::Canvas& canvas = *fWindow->fCanvas;
		// A line above or below the clip costs a comparison.
		float baseline = where.y + canvas.originY;
		// One unit of slack on both sides: with baseline 100, ascent 12 and descent 3, the line is
		// drawn if clipBottom is above 87 and clipTop is at most 104.
		if (baseline - fState.height.ascent - 1 < canvas.clipBottom
			&& baseline + fState.height.descent + 1 >= canvas.clipTop) {
			kserver::TextRun run = painter->DrawString(string, static_cast<size_t>(length),
				kserver::UnitPoint{where.x, where.y},
				kserver::FontChoice{fState.font.EngineFont(), fState.font.Size()});
			// If 6 of 10 bytes were laid out, the pen takes their advance now and the other 4
			// become pending text. A line outside the clip leaves all 10 pending.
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
	// Clipping to the visible part keeps a rectangle larger than the view from invalidating its
	// neighbours.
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
	// BRect includes its right and bottom edges, hence the minus one: at scale 2, device edges 20
	// and 60 become 10 and 29.
	BRect update(_FromWindow(BPoint(bounds.left / canvas.scale, bounds.top / canvas.scale)),
		_FromWindow(BPoint(bounds.right / canvas.scale - 1, bounds.bottom / canvas.scale - 1)));

	if (fViewColor != B_TRANSPARENT_COLOR) {
		// A shown child with a colour of its own fills all of its part of
		// the region after whatever this view draws there: this view's
		// background is left out of it, as it would never be seen.
		kserver::ClipRegion fill = clip;
		for (const BView* child : fChildren) {
			if (child->fHideLevel == 0 && child->fViewColor != B_TRANSPARENT_COLOR)
				fill.Exclude(DeviceRectOf(child->_VisibleInWindow(), canvas.scale));
		}
		kserver::Painter& painter = *canvas.painter;
		// The painter's clip, mode and colour are changed below behind the back of _Painter(), so
		// its record of a ready view must go.
		canvas.painterView = nullptr;
		if (!fill.IsEmpty()) {
			painter.SetClip(fill);
			painter.SetDrawingMode(kserver::DrawingMode::Copy);
			painter.SetHighColor(ToServer(fViewColor));
			painter.FillDeviceRect(fill.Bounds(), kserver::kSolidHigh);
		}
	}
	if (fFlags & B_WILL_DRAW)
		Draw(update);
	// The size is read again on each pass, so no iterator is left dangling if a Draw() hook
	// changes the child list.
	for (size_t i = 0; i < fChildren.size(); i++)
		fChildren[i]->_Draw(region);
	// Comparing with the whole mask demands both flags; a bare test of the bits would pass with
	// either one.
	if ((fFlags & (B_WILL_DRAW | B_DRAW_ON_CHILDREN)) == (B_WILL_DRAW | B_DRAW_ON_CHILDREN))
		DrawAfterChildren(update);
}
