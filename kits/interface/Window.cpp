#include <Window.h>

#include <algorithm>
#include <cctype>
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

#include "MenuKey.h"
#include "WindowCanvas.h"
#include "WindowThread.h"
#include "WindowServerLink.h"

// The display server speaks the kit's values.
static_assert(static_cast<int>(kserver::DrawingMode::Alpha) == B_OP_ALPHA);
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

const uint32 kMsgWindowShow = 'kwsh';
const uint32 kWhite = 0xffffff;

BPoint
FindPoint(const BMessage* message, const char* name)
{
	const void* data = nullptr;
	ssize_t size = 0;
	BPoint point;
	if (message->FindData(name, B_POINT_TYPE, &data, &size) == B_OK
		&& size == sizeof(BPoint))
		std::memcpy(&point, data, sizeof(point));
	return point;
}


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


bool
IsWithin(const BView* view, const BView* ancestor)
{
	for (; view != nullptr; view = view->Parent()) {
		if (view == ancestor)
			return true;
	}
	return false;
}


void
CollectPointerListeners(BView* view, std::vector<BView*>& listeners)
{
	if (view->IsHidden())
		return;
	if (view->EventMask() & B_POINTER_EVENTS)
		listeners.push_back(view);
	for (int32 i = 0; BView* child = view->ChildAt(i); i++)
		CollectPointerListeners(child, listeners);
}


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
	window_type type = B_UNTYPED_WINDOW;
	if (look == B_DOCUMENT_WINDOW_LOOK && feel == B_NORMAL_WINDOW_FEEL)
		type = B_DOCUMENT_WINDOW;
	else if (look == B_TITLED_WINDOW_LOOK && feel == B_NORMAL_WINDOW_FEEL)
		type = B_TITLED_WINDOW;
	_Init(frame, title, type, look, feel, flags, workspace);
}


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
	fLink = std::make_unique<BPrivate::WindowServerLink>(this);
	fServerWindow = server.CreateWindow(windowParams, fLink.get());

	BApplication::AddWindow(this, this);
}


BWindow::~BWindow()
{
	BApplication::RemoveWindow(this);
	// No event reaches the link once this returns.
	kserver::WindowServer::Default().DestroyWindow(fServerWindow);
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
	bool forWindow = handler == this || handler == nullptr;
	switch (message->what) {
		case B_MOUSE_DOWN:
		case B_MOUSE_UP:
		case B_MOUSE_MOVED:
		case B_MOUSE_WHEEL_CHANGED:
			if (!forWindow)
				BLooper::DispatchMessage(message, handler);
			else
				_HandleMouse(message);
			break;
		case B_KEY_DOWN:
			if (!forWindow)
				BLooper::DispatchMessage(message, handler);
			else
				_HandleKeyDown(message);
			break;
		case B_KEY_UP:
			if (!forWindow)
				BLooper::DispatchMessage(message, handler);
			else if (fFocus != nullptr) {
				const char* bytes = message->GetString("bytes", "");
				fFocus->KeyUp(bytes, static_cast<int32>(std::strlen(bytes)));
			}
			break;
		case B_WINDOW_RESIZED:
		{
			BRect frame;
			bool hookOnly = message->GetBool("be:hook_only", false);
			// While the user drags the frame only the newest size matters.
			if (!hookOnly && MessageQueue() != nullptr
				&& MessageQueue()->FindMessage(B_WINDOW_RESIZED) != nullptr)
				break;
			if (hookOnly || !FindRect(message, "frame", &frame)) {
				FrameResized(fFrame.Width(), fFrame.Height());
				break;
			}
			if (frame.Width() != fFrame.Width() || frame.Height() != fFrame.Height()) {
				_ApplyFrame(frame);
				FrameResized(fFrame.Width(), fFrame.Height());
				_DrawUpdate();
			} else
				fFrame = frame;
			break;
		}
		case B_WINDOW_MOVED:
		{
			BRect frame;
			if (FindRect(message, "frame", &frame)
				&& (frame.left != fFrame.left || frame.top != fFrame.top)) {
				fFrame.OffsetTo(frame.left, frame.top);
				FrameMoved(fFrame.LeftTop());
			}
			break;
		}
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
		{
			_DrawUpdate();
			_PresentIfDrawn();
			uint64 serial = static_cast<uint64>(message->GetInt32("serial", 0));
			int64 wide = 0;
			if (message->FindInt64("serial", &wide) == B_OK)
				serial = static_cast<uint64>(wide);
			{
				std::lock_guard<std::mutex> lock(fSyncLock);
				fSyncHandled = std::max(fSyncHandled, serial);
			}
			fSyncDone.notify_all();
			break;
		}
		default:
			BLooper::DispatchMessage(message, handler);
			break;
	}
	_PresentIfDrawn();
}


// #pragma mark - showing


void
BWindow::Show()
{
	// Asked before posting: once a running window has the message it may
	// close and delete itself (an answered alert does) before this returns.
	bool running = Thread() >= 0;
	if (fShowLevel.fetch_sub(1) == 1)
		PostMessage(kMsgWindowShow);
	if (!running)
		Run();
}


void
BWindow::_ShowNow()
{
	if (fShowLevel.load() > 0)
		return;
	fMapPending = true;
	fCanvas->updateRegion.Include(fCanvas->frame.Bounds());
	_DrawUpdate();
}


void
BWindow::Hide()
{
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
	if (active && !IsHidden())
		kserver::WindowServer::Default().Activate(fServerWindow);
}


void
BWindow::_HandleActivation(bool active)
{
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
	float dx = frame.Width() - fFrame.Width();
	float dy = frame.Height() - fFrame.Height();
	fFrame = frame;
	kserver::WindowServer& server = kserver::WindowServer::Default();
	fCanvas->frame.Resize(server.FrameBufferLength(frame.Width() + 1, true),
		server.FrameBufferLength(frame.Height() + 1, false), kWhite);
	fCanvas->painterView = nullptr;
	_GeometryChanged();
	fTopView->ResizeBy(dx, dy);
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
	fCanvas->frame.Resize(server.FrameBufferLength(fFrame.Width() + 1, true),
		server.FrameBufferLength(fFrame.Height() + 1, false), kWhite);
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
	return view != fTopView ? view : nullptr;
}


void
BWindow::_SetFocus(BView* view)
{
	BView* old = fFocus;
	if (old == view)
		return;
	fFocus = view;
	SetPreferredHandler(view);
	if (old != nullptr)
		old->MakeFocus(false);
}


void
BWindow::_ViewRemoved(BView* view)
{
	if (IsWithin(fFocus, view)) {
		fFocus = nullptr;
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
	if (fCanvas && IsWithin(static_cast<const BView*>(fCanvas->painterView), view))
		fCanvas->painterView = nullptr;
}


void
BWindow::_Navigate(BView* from, bool backwards)
{
	std::vector<BView*> views;
	fTopView->_CollectNavigable(views);
	if (views.empty())
		return;
	auto found = std::find(views.begin(), views.end(), from);
	size_t count = views.size();
	size_t index;
	if (found == views.end())
		index = backwards ? count - 1 : 0;
	else {
		size_t at = static_cast<size_t>(found - views.begin());
		index = backwards ? (at + count - 1) % count : (at + 1) % count;
	}
	views[index]->MakeFocus(true);
}


// #pragma mark - input


void
BWindow::_HandleMouse(BMessage* message)
{
	BPoint where = FindPoint(message, "where");
	BView* under = fTopView->_ViewAt(where);
	if (under == fTopView)
		under = nullptr;

	switch (message->what) {
		case B_MOUSE_DOWN:
		{
			BView* target = fMouseGrabView != nullptr ? fMouseGrabView : under;
			if (target == nullptr) {
				// Outside every view (a popup's grab brings clicks from
				// anywhere): the first view that asked for all pointer events.
				std::vector<BView*> listeners;
				CollectPointerListeners(fTopView, listeners);
				if (!listeners.empty())
					target = listeners.front();
			}
			fMouseDownView = target;
			if (target != nullptr)
				target->MouseDown(target->_FromWindow(where));
			break;
		}
		case B_MOUSE_UP:
		{
			BView* target = fMouseGrabView != nullptr ? fMouseGrabView
				: fMouseDownView != nullptr ? fMouseDownView : under;
			if (target == nullptr) {
				std::vector<BView*> listeners;
				CollectPointerListeners(fTopView, listeners);
				if (!listeners.empty())
					target = listeners.front();
			}
			fMouseDownView = nullptr;
			fMouseGrabView = nullptr;
			if (target != nullptr)
				target->MouseUp(target->_FromWindow(where));
			break;
		}
		case B_MOUSE_MOVED:
		{
			// Only the newest of several queued moves matters.
			if (MessageQueue() != nullptr && MessageQueue()->FindMessage(B_MOUSE_MOVED) != nullptr)
				break;
			if (message->GetBool("be:window_exited", false))
				under = nullptr;
			BView* grab = fMouseGrabView;
			if (grab != nullptr) {
				BPoint local = grab->_FromWindow(where);
				grab->MouseMoved(local,
					grab->Bounds().Contains(local) ? B_INSIDE_VIEW : B_OUTSIDE_VIEW, nullptr);
			}
			if (under != fLastMouseView) {
				BView* old = fLastMouseView;
				fLastMouseView = under;
				if (old != nullptr && old != grab)
					old->MouseMoved(old->_FromWindow(where), B_EXITED_VIEW, nullptr);
				if (under != nullptr && under != grab && fLastMouseView == under)
					under->MouseMoved(under->_FromWindow(where), B_ENTERED_VIEW, nullptr);
			} else if (under != nullptr && under != grab)
				under->MouseMoved(under->_FromWindow(where), B_INSIDE_VIEW, nullptr);
			// Views that asked for every pointer event hear of the others.
			std::vector<BView*> listeners;
			CollectPointerListeners(fTopView, listeners);
			for (BView* listener : listeners) {
				if (listener == grab || listener == under)
					continue;
				BPoint local = listener->_FromWindow(where);
				listener->MouseMoved(local,
					listener->Bounds().Contains(local) ? B_INSIDE_VIEW : B_OUTSIDE_VIEW, nullptr);
			}
			break;
		}
		case B_MOUSE_WHEEL_CHANGED:
			if (under != nullptr)
				under->MessageReceived(message);
			break;
	}
}


void
BWindow::_HandleKeyDown(BMessage* message)
{
	const char* bytes = message->GetString("bytes", "");
	uint32 mods = static_cast<uint32>(message->GetInt32("modifiers", 0));
	if ((mods & B_COMMAND_KEY) != 0 && bytes[0] != '\0') {
		uint32 key = static_cast<uint8>(bytes[0]);
		if (key < 0x80)
			key = static_cast<uint32>(std::tolower(static_cast<int>(key)));
		if (_HandleShortcut(key, mods))
			return;
	}
	int32 length = static_cast<int32>(std::strlen(bytes));
	if (fKeyMenuBar != nullptr && BPrivate::IsMenuKey(message)) {
		fKeyMenuBar->StartMenuBar(0, true, true);
		return;
	}
	// Keys typed right after a menu opened can arrive here before the
	// menu's grab takes effect; they are the menu's, not the focus view's.
	if (fKeyMenuBar != nullptr && fKeyMenuBar->IsTracking()
		&& fKeyMenuBar->_ForwardKey(message))
		return;
	if (fDefaultButton != nullptr && length == 1 && bytes[0] == B_ENTER
		&& fDefaultButton->IsEnabled() && dynamic_cast<BButton*>(fFocus) == nullptr) {
		fDefaultButton->KeyDown(bytes, length);
		return;
	}
	if (fFocus != nullptr)
		fFocus->KeyDown(bytes, length);
	else if (length == 1 && bytes[0] == B_TAB)
		_Navigate(nullptr, (mods & B_SHIFT_KEY) != 0);
}


bool
BWindow::_HandleShortcut(uint32 key, uint32 mods)
{
	const uint32 relevant = B_SHIFT_KEY | B_COMMAND_KEY | B_OPTION_KEY | B_CONTROL_KEY;
	mods &= relevant;
	for (const Shortcut& shortcut : fShortcuts) {
		if (shortcut.key == key && shortcut.modifiers == mods) {
			BHandler* target = shortcut.target;
			if (target != nullptr && target->Looper() != this) {
				if (target->Looper() != nullptr)
					target->Looper()->PostMessage(shortcut.message.get(), target);
			} else
				PostMessage(shortcut.message.get(), target);
			return true;
		}
	}
	// The platform's own: close the window, quit the application.
	if (mods == B_COMMAND_KEY && key == 'w' && (fFlags & B_NOT_CLOSABLE) == 0) {
		PostMessage(B_QUIT_REQUESTED);
		return true;
	}
	if (mods == B_COMMAND_KEY && key == 'q' && be_app != nullptr) {
		be_app->PostMessage(B_QUIT_REQUESTED);
		return true;
	}
	return false;
}


void
BWindow::AddShortcut(uint32 key, uint32 modifiers, BMessage* message, BHandler* target)
{
	if (message == nullptr)
		return;
	if (key < 0x80)
		key = static_cast<uint32>(std::tolower(static_cast<int>(key)));
	modifiers = (modifiers | B_COMMAND_KEY)
		& (B_SHIFT_KEY | B_COMMAND_KEY | B_OPTION_KEY | B_CONTROL_KEY);
	RemoveShortcut(key, modifiers);
	fShortcuts.push_back(Shortcut{key, modifiers, std::unique_ptr<BMessage>(message), target});
}


void
BWindow::RemoveShortcut(uint32 key, uint32 modifiers)
{
	if (key < 0x80)
		key = static_cast<uint32>(std::tolower(static_cast<int>(key)));
	modifiers = (modifiers | B_COMMAND_KEY)
		& (B_SHIFT_KEY | B_COMMAND_KEY | B_OPTION_KEY | B_CONTROL_KEY);
	std::erase_if(fShortcuts, [&](const Shortcut& shortcut) {
		return shortcut.key == key && shortcut.modifiers == modifiers;
	});
}


bool
BWindow::HasShortcut(uint32 key, uint32 modifiers) const
{
	if (key < 0x80)
		key = static_cast<uint32>(std::tolower(static_cast<int>(key)));
	modifiers = (modifiers | B_COMMAND_KEY)
		& (B_SHIFT_KEY | B_COMMAND_KEY | B_OPTION_KEY | B_CONTROL_KEY);
	return std::any_of(fShortcuts.begin(), fShortcuts.end(), [&](const Shortcut& shortcut) {
		return shortcut.key == key && shortcut.modifiers == modifiers;
	});
}


// #pragma mark - drawing


void
BWindow::_Invalidate(const kserver::IntRect& deviceRect)
{
	kserver::IntRect rect = deviceRect.Intersect(fCanvas->frame.Bounds());
	if (rect.IsEmpty())
		return;
	fCanvas->updateRegion.Include(rect);
	if (!fUpdatePending) {
		fUpdatePending = true;
		PostMessage(BPrivate::kMsgWindowUpdate);
	}
}


void
BWindow::_DrawUpdate()
{
	Canvas& canvas = *fCanvas;
	fUpdatePending = false;
	// A hidden window keeps its invalid region for the first Show.
	if (canvas.updateRegion.IsEmpty() || IsHidden())
		return;
	canvas.currentUpdate = canvas.updateRegion.Intersection(canvas.frame.Bounds());
	canvas.updateRegion.MakeEmpty();
	fInUpdate = true;
	canvas.painterView = nullptr;
	fTopView->_Draw(canvas.currentUpdate);
	fInUpdate = false;
	canvas.painterView = nullptr;
	canvas.drawn.Include(canvas.currentUpdate);
	canvas.currentUpdate.MakeEmpty();
	_Present();
}


void
BWindow::UpdateIfNeeded()
{
	if (IsLocked()) {
		_DrawUpdate();
		_PresentIfDrawn();
	}
}


void
BWindow::_Present() const
{
	Canvas& canvas = *fCanvas;
	kserver::WindowServer& server = kserver::WindowServer::Default();
	if (!canvas.drawn.IsEmpty()) {
		server.Present(fServerWindow, canvas.frame, canvas.drawn);
		canvas.drawn.MakeEmpty();
	}
	auto* self = const_cast<BWindow*>(this);
	if (self->fMapPending && !IsHidden()) {
		self->fMapPending = false;
		server.Show(fServerWindow);
	}
}


void
BWindow::_PresentIfDrawn()
{
	if (!fCanvas->drawn.IsEmpty() || fMapPending)
		_Present();
}


void
BWindow::Flush() const
{
	if (IsLocked())
		const_cast<BWindow*>(this)->_PresentIfDrawn();
}


void
BWindow::Sync() const
{
	kserver::WindowServer& server = kserver::WindowServer::Default();
	auto* self = const_cast<BWindow*>(this);
	if (IsLocked()) {
		self->_DrawUpdate();
		self->_PresentIfDrawn();
		server.Sync();
		return;
	}
	// Events the server still holds for this window come first.
	server.Sync();
	uint64 serial;
	{
		std::lock_guard<std::mutex> lock(fSyncLock);
		serial = ++fSyncRequested;
	}
	BMessage barrier(BPrivate::kMsgWindowSync);
	barrier.AddInt64("serial", static_cast<int64>(serial));
	if (self->PostMessage(&barrier) != B_OK)
		return;
	{
		std::unique_lock<std::mutex> lock(fSyncLock);
		fSyncDone.wait_for(lock, std::chrono::seconds(5),
			[&] { return fSyncHandled >= serial; });
	}
	server.Sync();
}


kserver::Painter*
BWindow::_PainterFor(BView* view)
{
	Canvas& canvas = *fCanvas;
	kserver::Painter* painter = canvas.painter.get();
	if (canvas.painterView == view && canvas.painterViewSerial == view->fStateSerial
		&& canvas.painterGeometrySerial == fGeometrySerial && canvas.painterInUpdate == fInUpdate)
		return painter;

	BRect visible = view->IsHidden() ? BRect() : view->_VisibleInWindow();
	kserver::IntRect device = DeviceRectOf(visible, canvas.scale);
	kserver::ClipRegion clip = fInUpdate ? canvas.currentUpdate.Intersection(device)
		: kserver::ClipRegion(device);
	painter->SetClip(clip);
	BPoint origin = view->_ToWindow(BPoint(0, 0));
	painter->SetOrigin(origin.x, origin.y);
	const BView::State& state = view->fState;
	painter->SetHighColor(kserver::Color{state.high.red, state.high.green, state.high.blue,
		state.high.alpha});
	painter->SetLowColor(kserver::Color{state.low.red, state.low.green, state.low.blue,
		state.low.alpha});
	painter->SetDrawingMode(static_cast<kserver::DrawingMode>(state.mode));
	painter->SetPenSize(state.penSize);

	canvas.painterView = view;
	canvas.painterViewSerial = view->fStateSerial;
	canvas.painterGeometrySerial = fGeometrySerial;
	canvas.painterInUpdate = fInUpdate;
	canvas.originX = origin.x;
	canvas.originY = origin.y;
	const kserver::IntRect& bounds = painter->Clip().Bounds();
	if (painter->Clip().IsEmpty()) {
		canvas.clipTop = 1;
		canvas.clipBottom = 0;
	} else {
		canvas.clipTop = bounds.top / canvas.scale;
		canvas.clipBottom = bounds.bottom / canvas.scale;
	}
	return painter;
}


void
BWindow::_Drawn(const BView*)
{
	if (!fInUpdate)
		fCanvas->drawn.Include(fCanvas->painter->Clip().Bounds());
}
