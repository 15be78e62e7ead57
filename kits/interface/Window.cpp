/*
 * Runs a window: builds its frame buffer, painter, top view and server window, then handles
 * messages for resizing, moving, activation, input and redrawing. DispatchMessage() is the hub,
 * and ends by calling _PresentIfDrawn(), so drawing done by a handler is taken care of after its
 * message. Sizes live in fFrame in units, while fCanvas holds the pixels, the scale and the
 * regions to update. Code that resizes the frame buffer first waits for the server to finish with
 * it, then drops painterView and invalidates everything. Child views hang below fTopView, to which
 * the child calls are passed on.
 */
#include <Window.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include <AppDefs.h>
#include <Application.h>
#include <Button.h>
#include <MenuBar.h>
#include <Message.h>
#include <MessageQueue.h>
#include <ServerDoor.h>
#include <View.h>

#include "WindowCanvas.h"
#include "WindowThread.h"
#include "WindowQueueWaiter.h"
#include "WindowServerLink.h"

// The display server speaks the kit's values.
static_assert(static_cast<int>(kserver::DrawingMode::Alpha) == B_OP_ALPHA);
// A change on either side stops the build here instead of mixing up modes, modifiers, buttons or
// keys at run time. For the modes only a sample is compared.
static_assert(static_cast<int>(kserver::DrawingMode::Over) == B_OP_OVER);
static_assert(uint32(kserver::kShiftKey) == uint32(B_SHIFT_KEY) && uint32(kserver::kCommandKey) == uint32(B_COMMAND_KEY)
	&& uint32(kserver::kControlKey) == uint32(B_CONTROL_KEY) && uint32(kserver::kOptionKey) == uint32(B_OPTION_KEY)
	&& uint32(kserver::kMenuKey) == uint32(B_MENU_KEY) && uint32(kserver::kCapsLock) == uint32(B_CAPS_LOCK)
	&& uint32(kserver::kNumLock) == uint32(B_NUM_LOCK));
static_assert(uint32(kserver::kPrimaryButton) == uint32(B_PRIMARY_MOUSE_BUTTON)
	&& uint32(kserver::kSecondaryButton) == uint32(B_SECONDARY_MOUSE_BUTTON)
	&& uint32(kserver::kTertiaryButton) == uint32(B_TERTIARY_MOUSE_BUTTON));
static_assert(uint32(kserver::kLeftArrowKey) == uint32(B_LEFT_ARROW) && uint32(kserver::kDeleteKey) == uint32(B_DELETE)
	&& uint32(kserver::kReturnKey) == uint32(B_RETURN) && uint32(kserver::kPageDownKey) == uint32(B_PAGE_DOWN)
	&& uint32(kserver::kFunctionKey) == uint32(B_FUNCTION_KEY));

namespace {

// Posted by Show() so that the first drawing happens while the window handles its messages, not in
// the caller of Show().
const uint32 kMsgWindowShow = 'kwsh';
const uint32 kWhite = 0xffffff;

// Succeeds only if both type and size match a BRect; otherwise *rect is left untouched.
bool
FindRect(const BMessage* message, const char* name, BRect* rect)
{
	const void* data = nullptr;
	ssize_t size = 0;
	if (message->FindData(name, B_RECT_TYPE, &data, &size) != B_OK || size != sizeof(BRect))
		return false;
	std::memcpy(rect, data, sizeof(BRect));
	return true;
}


// A view counts as within itself, and a null view is within nothing, so _ViewRemoved() can pass
// pointers that are not set.
bool
IsWithin(const BView* view, const BView* ancestor)
{
	for (; view != nullptr; view = view->Parent()) {
		if (view == ancestor)
			return true;
	}
	return false;
}


// Tells a parent before its children; the null that ChildAt() returns past the last child ends the
// loop.
void
CallWindowActivated(BView* view, bool active)
{
	view->WindowActivated(active);
	for (int32 i = 0; BView* child = view->ChildAt(i); i++)
		CallWindowActivated(child, active);
}

}	// namespace


BWindow::BWindow(BRect frame, const char* title, window_type type, uint32 flags,
	uint32 workspace)
	:
	BLooper(title)
{
	window_look look = B_TITLED_WINDOW_LOOK;
	window_feel feel = B_NORMAL_WINDOW_FEEL;
	switch (type) {
		case B_DOCUMENT_WINDOW:
			look = B_DOCUMENT_WINDOW_LOOK;
			break;
		case B_MODAL_WINDOW:
			look = B_MODAL_WINDOW_LOOK;
			feel = B_MODAL_APP_WINDOW_FEEL;
			break;
		case B_BORDERED_WINDOW:
			look = B_BORDERED_WINDOW_LOOK;
			break;
		case B_FLOATING_WINDOW:
			look = B_FLOATING_WINDOW_LOOK;
			feel = B_FLOATING_APP_WINDOW_FEEL;
			break;
		// Other types, B_TITLED_WINDOW among them, keep the titled look and normal feel set above.
		default:
			break;
	}
	_Init(frame, title, type, look, feel, flags, workspace);
}


BWindow::BWindow(BRect frame, const char* title, window_look look, window_feel feel,
	uint32 flags, uint32 workspace)
	:
	BLooper(title)
{
	// Only two pairs of look and feel map back to a type. A modal look with a modal feel stays
	// B_UNTYPED_WINDOW here, though the other constructor would record B_MODAL_WINDOW.
	window_type type = B_UNTYPED_WINDOW;
	if (look == B_DOCUMENT_WINDOW_LOOK && feel == B_NORMAL_WINDOW_FEEL)
		type = B_DOCUMENT_WINDOW;
	else if (look == B_TITLED_WINDOW_LOOK && feel == B_NORMAL_WINDOW_FEEL)
		type = B_TITLED_WINDOW;
	_Init(frame, title, type, look, feel, flags, workspace);
}


// The order matters: fFrame is set before Bounds() sizes the top view, the canvas exists before
// that view is attached, and the link exists before the server is given its pointer. The window
// joins the application's registry last, when all of it is in place.
void
BWindow::_Init(BRect frame, const char* title, window_type type, window_look look,
	window_feel feel, uint32 flags, uint32 workspace)
{
	fTitle = title != nullptr ? title : "";
	fFrame = frame;
	fType = type;
	fLook = look;
	fFeel = feel;
	fFlags = flags;
	fWorkspaces = workspace;

	kserver::WindowServer& server = kserver::WindowServer::Default();
	static std::once_flag hookInstalled;
	// One hook serves the whole process, however many windows are created.
	std::call_once(hookInstalled, [&server] {
		// Without a display the program cannot go on: quit as the user would.
		server.SetConnectionLostHook([] { be_app_messenger.SendMessage(B_QUIT_REQUESTED); });
	});
	fCanvas = std::make_unique<Canvas>(server.Scale());
	// Left black: the first update paints all of it, and a window that is
	// never shown costs no memory for it.
	fCanvas->frame = kserver::FrameBuffer(server.FrameBufferLength(frame.Width() + 1, true),
		server.FrameBufferLength(frame.Height() + 1, false));
	fCanvas->painter = std::make_unique<kserver::Painter>(fCanvas->frame, fCanvas->scale);

	fTopView = new BView(Bounds(), nullptr, B_FOLLOW_ALL_SIDES, 0);
	fTopView->_AttachToWindow(this);
	fTopView->_CallAllAttached();

	kserver::WindowParams windowParams;
	windowParams.frame = kserver::UnitRect{frame.left, frame.top, frame.right, frame.bottom};
	windowParams.title = fTitle.StdString();
	// The first match wins: a window without a border becomes a Popup even if its feel is modal,
	// and a modal feel goes before a floating look.
	if (look == B_NO_BORDER_WINDOW_LOOK)
		windowParams.kind = kserver::WindowKind::Popup;
	else if (feel == B_MODAL_APP_WINDOW_FEEL || feel == B_MODAL_SUBSET_WINDOW_FEEL
		|| feel == B_MODAL_ALL_WINDOW_FEEL || look == B_MODAL_WINDOW_LOOK)
		windowParams.kind = kserver::WindowKind::Dialog;
	else if (feel == B_FLOATING_APP_WINDOW_FEEL || feel == B_FLOATING_SUBSET_WINDOW_FEEL
		|| feel == B_FLOATING_ALL_WINDOW_FEEL || look == B_FLOATING_WINDOW_LOOK)
		windowParams.kind = kserver::WindowKind::Utility;
	if (look == B_BORDERED_WINDOW_LOOK)
		windowParams.traits |= kserver::kNoBorder;
	if (flags & B_NOT_RESIZABLE)
		windowParams.traits |= kserver::kNotResizable;
	if (flags & B_NOT_CLOSABLE)
		windowParams.traits |= kserver::kNotClosable;
	if (flags & B_NOT_MINIMIZABLE)
		windowParams.traits |= kserver::kNotMinimizable;
	if (flags & B_NOT_ZOOMABLE)
		windowParams.traits |= kserver::kNotZoomable;
	if (flags & B_NOT_MOVABLE)
		windowParams.traits |= kserver::kNotMovable;
	if (flags & B_AVOID_FOCUS)
		windowParams.traits |= kserver::kAvoidFocus;
	// The server gets a plain pointer while fLink keeps ownership, so the link must live until
	// DestroyWindow() has returned.
	fLink = std::make_unique<BPrivate::WindowServerLink>(this);
	fServerWindow = server.CreateWindow(windowParams, fLink.get());
	fCanvas->window = fServerWindow;
	// Black as the frame it replaces, and as untouched.
	kserver::FrameBuffer shared = server.SharedFrame(fCanvas->frame.Width(),
		fCanvas->frame.Height());
	// An empty frame means the server offers no shared one, and the window keeps its own.
	if (!shared.IsEmpty())
		fCanvas->frame = std::move(shared);
	if (std::unique_ptr<kserver::InputWaiter> waiter = server.MakeInputWaiter())
		MessageQueue()->SetWaiter(std::make_unique<BPrivate::WindowQueueWaiter>(std::move(waiter)));

	BApplication::AddWindow(this, this);
}


BWindow::~BWindow()
{
	// Quit() has done this already; the call here covers a window deleted without it.
	BApplication::RemoveWindow(this);
	// The server thread may still be copying from the frame.
	fCanvas->AwaitPresented();
	// No event reaches the link once this returns.
	kserver::WindowServer::Default().DestroyWindow(fServerWindow);
	// Deleted in the body, so the view tree goes while fCanvas and the other members still exist.
	delete fTopView;
	fTopView = nullptr;
	fShortcuts.clear();
}


void
BWindow::Quit()
{
	// Gone from the application's count and from the screen at once, even
	// if the thread takes a moment to end: an application asked to quit
	// meanwhile must not wait for this window. The count first, so that
	// whoever sees the window gone from the screen no longer finds it in
	// the registry either.
	BApplication::RemoveWindow(this);
	kserver::WindowServer::Default().Hide(fServerWindow);
	// Has to come last: a looper's Quit() can end with the object deleted, after which no member
	// may be touched.
	BLooper::Quit();
}


bool
BWindow::QuitRequested()
{
	return true;
}


void BWindow::FrameMoved(BPoint) {}
void BWindow::FrameResized(float, float) {}
void BWindow::WindowActivated(bool) {}


void
BWindow::MessageReceived(BMessage* message)
{
	BLooper::MessageReceived(message);
}


void
BWindow::DispatchMessage(BMessage* message, BHandler* handler)
{
	BPrivate::SetWindowOfCurrentThread(this);
	// A message without a handler counts as meant for the window. Input for the window goes
	// through _HandleInput(); input aimed at another handler is passed straight on.
	bool forWindow = handler == this || handler == nullptr;
	switch (message->what) {
		case B_MOUSE_DOWN:
		case B_MOUSE_UP:
		case B_MOUSE_MOVED:
		case B_MOUSE_WHEEL_CHANGED:
		case B_KEY_DOWN:
		case B_KEY_UP:
			if (!forWindow)
				BLooper::DispatchMessage(message, handler);
			else
				_HandleInput(message);
			break;
		case B_WINDOW_RESIZED:
			_HandleResized(message);
			break;
		case B_WINDOW_MOVED:
			_HandleMoved(message);
			break;
		case B_WINDOW_ACTIVATED:
			_HandleActivation(message->GetBool("active", false));
			break;
		case B_SCREEN_CHANGED:
			_Rescale();
			break;
		case kMsgWindowShow:
			_ShowNow();
			break;
		case BPrivate::kMsgWindowUpdate:
			_DrawUpdate();
			break;
		case BPrivate::kMsgWindowSync:
			_HandleSync(message);
			break;
		default:
			BLooper::DispatchMessage(message, handler);
			break;
	}
	_PresentIfDrawn();
}


// Serves two senders: a message with a frame brings a new size to apply, while ResizeTo() has
// applied its size already and marks its message be:hook_only, so just the hook is left to call.
void
BWindow::_HandleResized(BMessage* message)
{
	BRect frame;
	bool hookOnly = message->GetBool("be:hook_only", false);
	// While the user drags the frame only the newest size matters.
	if (!hookOnly && MessageQueue() != nullptr
		&& MessageQueue()->FindMessage(B_WINDOW_RESIZED) != nullptr)
		return;
	if (hookOnly || !FindRect(message, "frame", &frame)) {
		FrameResized(fFrame.Width(), fFrame.Height());
		return;
	}
	if (frame.Width() != fFrame.Width() || frame.Height() != fFrame.Height()) {
		_ApplyFrame(frame);
		// The hook runs before the drawing, so layout changes it makes are part of the same
		// update.
		FrameResized(fFrame.Width(), fFrame.Height());
		_DrawUpdate();
	} else
		fFrame = frame;
}


// MoveTo() stores the new position in fFrame before telling the server, so a message that reports
// the same position back does not call FrameMoved() twice. Only the position is used; the size is
// left alone.
void
BWindow::_HandleMoved(BMessage* message)
{
	BRect frame;
	if (FindRect(message, "frame", &frame)
		&& (frame.left != fFrame.left || frame.top != fFrame.top)) {
		fFrame.OffsetTo(frame.left, frame.top);
		FrameMoved(fFrame.LeftTop());
	}
}


// #pragma mark - showing


void
BWindow::Show()
{
	// Asked before posting: once a running window has the message it may
	// close and delete itself (an answered alert does) before this returns.
	bool running = Thread() >= 0;
	// fetch_sub() returns the old level, so only the step from 1 to 0 shows the window. After two
	// extra calls of Hide() the level is 3, and it takes three of Show() to get there.
	if (fShowLevel.fetch_sub(1) == 1) {
		fShowPending = true;
		PostMessage(kMsgWindowShow);
	}
	// The show message is already queued when the thread starts. A window that was running must
	// not be touched here, which is why the answer was kept in a local.
	if (!running)
		Run();
}


void
BWindow::_ShowNow()
{
	// Nothing left to do when an update queued before the show drew the
	// window whole (fShowPending).
	_DrawUpdate();
}


void
BWindow::Hide()
{
	// Only the step from 0 to 1 hides the window on the server; further calls just raise the
	// level.
	if (fShowLevel.fetch_add(1) == 0)
		kserver::WindowServer::Default().Hide(fServerWindow);
}


bool
BWindow::IsHidden() const
{
	return fShowLevel.load() > 0;
}


void
BWindow::Activate(bool active)
{
	// Passing false does nothing, as does activating a hidden window.
	if (active && !IsHidden())
		kserver::WindowServer::Default().Activate(fServerWindow);
}


void
BWindow::_HandleActivation(bool active)
{
	// Repeated reports end here, so the hooks run only on a real change. fActive is set before
	// them and already holds the new value when they ask.
	if (active == fActive)
		return;
	fActive = active;
	WindowActivated(active);
	CallWindowActivated(fTopView, active);
}


void
BWindow::SetTitle(const char* title)
{
	fTitle = title != nullptr ? title : "";
	kserver::WindowServer::Default().SetTitle(fServerWindow, fTitle.StdString());
}


// #pragma mark - geometry


BRect
BWindow::Bounds() const
{
	return BRect(0, 0, fFrame.Width(), fFrame.Height());
}


void
BWindow::MoveBy(float dx, float dy)
{
	MoveTo(BPoint(fFrame.left + dx, fFrame.top + dy));
}


void
BWindow::MoveTo(BPoint where)
{
	if (where == fFrame.LeftTop())
		return;
	fFrame.OffsetTo(where);
	kserver::WindowServer::Default().SetFrame(fServerWindow,
		kserver::UnitRect{fFrame.left, fFrame.top, fFrame.right, fFrame.bottom});
	// Called directly from here, in the caller's thread, unlike FrameResized(), which ResizeTo()
	// leaves to a posted message.
	FrameMoved(where);
}


void
BWindow::ResizeBy(float dx, float dy)
{
	ResizeTo(fFrame.Width() + dx, fFrame.Height() + dy);
}


void
BWindow::ResizeTo(float width, float height)
{
	// std::clamp() needs each minimum to be no larger than its maximum, which SetSizeLimits()
	// ensures. Clamping before the comparison means that a window at its maximum of 400 ignores a
	// request for 500.
	width = std::clamp(width, fMinWidth, fMaxWidth);
	height = std::clamp(height, fMinHeight, fMaxHeight);
	if (width == fFrame.Width() && height == fFrame.Height())
		return;
	_ApplyFrame(BRect(fFrame.left, fFrame.top, fFrame.left + width, fFrame.top + height));
	kserver::WindowServer::Default().SetFrame(fServerWindow,
		kserver::UnitRect{fFrame.left, fFrame.top, fFrame.right, fFrame.bottom});
	// The hook comes later, as it does when the user resizes.
	BMessage resized(B_WINDOW_RESIZED);
	resized.AddBool("be:hook_only", true);
	PostMessage(&resized);
}


void
BWindow::_ApplyFrame(BRect frame)
{
	// Taken before fFrame is overwritten, as the top view is resized by the difference further
	// down.
	float dx = frame.Width() - fFrame.Width();
	float dy = frame.Height() - fFrame.Height();
	fFrame = frame;
	kserver::WindowServer& server = kserver::WindowServer::Default();
	fCanvas->AwaitPresented();
	// Width() is right minus left with both edges included: a frame from 0 to 99 has width 99 but
	// covers 100 units.
	fCanvas->ResizeFrame(server.FrameBufferLength(frame.Width() + 1, true),
		server.FrameBufferLength(frame.Height() + 1, false), kWhite);
	fCanvas->painterView = nullptr;
	_GeometryChanged();
	fTopView->ResizeBy(dx, dy);
	// After shrinking, parts still waiting for an update may lie outside the new buffer.
	fCanvas->updateRegion.IntersectWith(fCanvas->frame.Bounds());
	_Invalidate(fCanvas->frame.Bounds());
}


void
BWindow::_Rescale()
{
	kserver::WindowServer& server = kserver::WindowServer::Default();
	float scale = server.Scale();
	if (scale == fCanvas->scale)
		return;
	fCanvas->scale = scale;
	fCanvas->AwaitPresented();
	fCanvas->ResizeFrame(server.FrameBufferLength(fFrame.Width() + 1, true),
		server.FrameBufferLength(fFrame.Height() + 1, false), kWhite);
	// The painter is given its scale when it is built, so a new scale needs a new painter;
	// _ApplyFrame() can keep the old one. The size in units, fFrame, does not change here.
	fCanvas->painter = std::make_unique<kserver::Painter>(fCanvas->frame, scale);
	fCanvas->painterView = nullptr;
	// Regions of the old scale's pixels mean nothing now: all of it anew.
	fCanvas->updateRegion.MakeEmpty();
	fCanvas->drawn.MakeEmpty();
	_GeometryChanged();
	_Invalidate(fCanvas->frame.Bounds());
	_DrawUpdate();
}


void
BWindow::SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight)
{
	// Negative minimums become 0 and a maximum below its minimum is raised to it: limits of 200
	// and 100 end as 200 and 200. The current size is not adjusted.
	fMinWidth = std::max(0.0f, minWidth);
	fMaxWidth = std::max(fMinWidth, maxWidth);
	fMinHeight = std::max(0.0f, minHeight);
	fMaxHeight = std::max(fMinHeight, maxHeight);
}


void
BWindow::GetSizeLimits(float* minWidth, float* maxWidth, float* minHeight,
	float* maxHeight) const
{
	if (minWidth != nullptr)
		*minWidth = fMinWidth;
	if (maxWidth != nullptr)
		*maxWidth = fMaxWidth;
	if (minHeight != nullptr)
		*minHeight = fMinHeight;
	if (maxHeight != nullptr)
		*maxHeight = fMaxHeight;
}


BPoint
BWindow::ConvertToScreen(BPoint point) const
{
	// Works in units, so the scale plays no part: in a window at (100, 50), the point (10, 10) is
	// (110, 60) on the screen.
	return BPoint(point.x + fFrame.left, point.y + fFrame.top);
}


BPoint
BWindow::ConvertFromScreen(BPoint point) const
{
	return BPoint(point.x - fFrame.left, point.y - fFrame.top);
}


void BWindow::ConvertToScreen(BPoint* point) const { *point = ConvertToScreen(*point); }
void BWindow::ConvertFromScreen(BPoint* point) const { *point = ConvertFromScreen(*point); }


BRect
BWindow::ConvertToScreen(BRect rect) const
{
	return rect.OffsetByCopy(fFrame.left, fFrame.top);
}


BRect
BWindow::ConvertFromScreen(BRect rect) const
{
	return rect.OffsetByCopy(-fFrame.left, -fFrame.top);
}


void BWindow::ConvertToScreen(BRect* rect) const { *rect = ConvertToScreen(*rect); }
void BWindow::ConvertFromScreen(BRect* rect) const { *rect = ConvertFromScreen(*rect); }


// #pragma mark - views


void
BWindow::AddChild(BView* child, BView* before)
{
	fTopView->AddChild(child, before);
}


bool
BWindow::RemoveChild(BView* child)
{
	return fTopView->RemoveChild(child);
}


int32
BWindow::CountChildren() const
{
	return fTopView->CountChildren();
}


BView*
BWindow::ChildAt(int32 index) const
{
	return fTopView->ChildAt(index);
}


BView*
BWindow::FindView(const char* name) const
{
	// Starts at the children, so the window's own top view is never returned, whatever its name.
	for (int32 i = 0; BView* child = fTopView->ChildAt(i); i++) {
		if (BView* found = child->FindView(name))
			return found;
	}
	return nullptr;
}


BView*
BWindow::FindView(BPoint point) const
{
	BView* view = fTopView->_ViewAt(point);
	// A point that hits only the top view gives null, as that view is internal to the window.
	return view != fTopView ? view : nullptr;
}


void
BWindow::_SetFocus(BView* view)
{
	BView* old = fFocus;
	if (old == view)
		return;
	// The old view is told last, when fFocus and the preferred handler already name the new one. A
	// null view just clears the focus.
	fFocus = view;
	SetPreferredHandler(view);
	if (old != nullptr)
		old->MakeFocus(false);
}


// The window keeps plain pointers into the view tree. Each one that names the removed view or a
// view below it is cleared, or it would dangle once the view is deleted.
void
BWindow::_ViewRemoved(BView* view)
{
	if (IsWithin(fFocus, view)) {
		fFocus = nullptr;
		// Without this the looper would keep the removed view as its preferred handler.
		SetPreferredHandler(nullptr);
	}
	if (IsWithin(fMouseDownView, view))
		fMouseDownView = nullptr;
	if (IsWithin(fMouseGrabView, view))
		fMouseGrabView = nullptr;
	if (IsWithin(fLastMouseView, view))
		fLastMouseView = nullptr;
	if (IsWithin(fKeyMenuBar, view))
		fKeyMenuBar = nullptr;
	if (IsWithin(fDefaultButton, view))
		fDefaultButton = nullptr;
	// A later view could be created at the same address, and _Painter() might then take the old
	// setup for its own.
	if (fCanvas && IsWithin(static_cast<const BView*>(fCanvas->painterView), view))
		fCanvas->painterView = nullptr;
}
