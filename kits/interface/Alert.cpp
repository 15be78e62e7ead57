#include <Alert.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include <AppDefs.h>
#include <Application.h>
#include <Button.h>
#include <Font.h>
#include <Invoker.h>
#include <Message.h>
#include <ServerDoor.h>

#include "AlertIcon.h"
#include "AlertView.h"
#include "ScreenFrame.h"
#include "WindowThread.h"

using BPrivate::AlertView;

namespace {

const uint32 kMsgAlertButton = 'kalb';
// Text is broken into lines of at most this width.
const float kTextWidth = 320;
const float kMinimumWidth = 260;
const float kButtonSpacing = 8;
const float kFromLabelPadding = 20;

}	// namespace


// What Go waits for; shared so that it outlives the alert.
struct BAlert::Outcome {
	std::mutex lock;
	std::condition_variable changed;
	bool done = false;
	int32 which = -1;
};


BAlert::BAlert(const char* title, const char* text, const char* button1, const char* button2,
	const char* button3, button_width width, alert_type type)
	:
	BWindow(BRect(0, 0, 99, 49), title, B_MODAL_WINDOW_LOOK, B_MODAL_APP_WINDOW_FEEL,
		B_NOT_CLOSABLE | B_NOT_RESIZABLE | B_NOT_ZOOMABLE | B_NOT_MINIMIZABLE
			| B_ASYNCHRONOUS_CONTROLS),
	fText(text),
	fType(type),
	fOutcome(std::make_shared<Outcome>())
{
	const char* labels[3] = {button1, button2, button3};
	int32 count = 0;
	while (count < 3 && labels[count] != nullptr)
		count++;
	_Layout(labels, count, width);
	_PlaceOverParent();
}


BAlert::~BAlert()
{
	{
		std::lock_guard<std::mutex> lock(fOutcome->lock);
		fOutcome->done = true;
	}
	fOutcome->changed.notify_all();
}


void
BAlert::_Layout(const char* const labels[], int32 count, button_width widthMode)
{
	BFont font(be_plain_font);
	std::vector<BString> lines = AlertView::WrapText(font, fText.String(), kTextWidth);
	float textWidth = 0;
	for (const BString& line : lines)
		textWidth = std::max(textWidth, std::ceil(font.StringWidth(line.String())));
	float textHeight = lines.size() * AlertView::LineHeight(font);
	if (fType != B_EMPTY_ALERT)
		textHeight = std::max(textHeight, BPrivate::kAlertIconSize);

	std::vector<float> widths;
	float buttonHeight = 0;
	for (int32 i = 0; i < count; i++) {
		auto* message = new BMessage(kMsgAlertButton);
		message->AddInt32("which", i);
		BString name;
		name.SetToFormat("_b%d_", static_cast<int>(i));
		auto* button = new BButton(BRect(0, 0, 10, 10), name.String(), labels[i], message,
			B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM);
		float width = 0;
		button->GetPreferredSize(&width, &buttonHeight);
		if (widthMode == B_WIDTH_FROM_LABEL)
			width = std::ceil(font.StringWidth(labels[i]) + kFromLabelPadding);
		widths.push_back(width);
		fButtons.push_back(button);
		fShortcuts.push_back(0);
	}
	if (widthMode == B_WIDTH_FROM_WIDEST || widthMode == B_WIDTH_AS_USUAL) {
		float widest = widths.empty() ? 0 : *std::max_element(widths.begin(), widths.end());
		if (widthMode == B_WIDTH_FROM_WIDEST)
			std::fill(widths.begin(), widths.end(), widest);
	}
	float buttonsWidth = 0;
	for (float width : widths)
		buttonsWidth += width;
	buttonsWidth += kButtonSpacing * std::max<int32>(0, count - 1);

	const float margin = AlertView::kMargin;
	float left = AlertView::TextLeft(fType);
	float windowWidth = std::max({kMinimumWidth, left + textWidth + margin,
		left + buttonsWidth + margin});
	float windowHeight = margin + textHeight + margin + buttonHeight + margin;
	ResizeTo(windowWidth - 1, windowHeight - 1);
	BRect screen = BPrivate::ScreenFrame();
	MoveTo(std::floor(screen.left + (screen.Width() - windowWidth) / 2),
		std::floor(screen.top + (screen.Height() - windowHeight) / 2));

	fView = new AlertView(Bounds(), fType, std::move(lines));
	AddChild(fView);
	float x = windowWidth - margin;
	for (int32 i = count - 1; i >= 0; i--) {
		BButton* button = fButtons[i];
		button->ResizeTo(widths[i] - 1, buttonHeight - 1);
		button->MoveTo(x - widths[i], windowHeight - margin - buttonHeight);
		x -= widths[i] + kButtonSpacing;
		fView->AddChild(button);
	}
	if (count > 0)
		fButtons.back()->MakeDefault(true);
}


int32
BAlert::Go()
{
	kserver::WindowServer& server = kserver::WindowServer::Default();
	// A window waiting here holds its lock, which a quitting application
	// waits for; and without a display nobody can answer. Either way the
	// alert gives up, at once when that is so before it is shown, so that
	// a caller asking one question after another ends quickly.
	auto giveUp = [&server] {
		return server.IsConnectionLost() || (be_app != nullptr && be_app->IsQuitting());
	};
	if (giveUp()) {
		Quit();
		return -1;
	}
	std::shared_ptr<Outcome> outcome = fOutcome;
	BMessenger alert(this);
	_OfferCloseBox();
	if (Thread() < 0 && Run() < 0) {
		// No thread for the alert: nobody can answer it.
		Quit();
		return -1;
	}
	// From here on the alert may delete itself at any moment.
	Show();
	BWindow* caller = BPrivate::WindowOfCurrentThread();
	std::unique_lock<std::mutex> lock(outcome->lock);
	while (!outcome->changed.wait_for(lock, std::chrono::milliseconds(50),
			[&outcome] { return outcome->done; })) {
		// The calling window handles nothing until the answer, as on the
		// platform, but what it changed before asking is drawn.
		if (caller != nullptr && caller->IsLocked()) {
			lock.unlock();
			caller->UpdateIfNeeded();
			lock.lock();
			if (outcome->done)
				break;
		}
		if (giveUp()) {
			outcome->done = true;
			lock.unlock();
			alert.SendMessage(B_QUIT_REQUESTED);
			return -1;
		}
	}
	return outcome->which;
}


status_t
BAlert::Go(BInvoker* invoker)
{
	fInvoker.reset(invoker);
	_OfferCloseBox();
	if (Thread() < 0 && Run() < 0) {
		Quit();
		return B_NO_MORE_THREADS;
	}
	// The alert may delete itself once shown.
	Show();
	return B_OK;
}


void
BAlert::_OfferCloseBox()
{
	kserver::WindowServer& server = kserver::WindowServer::Default();
	kserver::WindowState state;
	if (server.GetWindowState(ServerWindow(), &state) != B_OK)
		return;
	// The window manager offers a close box only where it has an answer:
	// the one Esc gives.
	bool answersClose = CountButtons() == 1
		|| std::find(fShortcuts.begin(), fShortcuts.end(), char(B_ESCAPE)) != fShortcuts.end();
	server.SetTraits(ServerWindow(), answersClose
		? state.traits & ~uint32_t(kserver::kNotClosable) : state.traits | kserver::kNotClosable);
}


void
BAlert::_PlaceOverParent()
{
	// Constructed in the thread that calls Go: the window it belongs to is
	// known here, and the buttons are where they will be shown.
	kserver::WindowServer& server = kserver::WindowServer::Default();
	kserver::WindowId self = ServerWindow();
	kserver::WindowId parent = 0;
	BWindow* caller = BPrivate::WindowOfCurrentThread();
	if (caller != nullptr && caller != this)
		parent = caller->ServerWindow();
	kserver::WindowState parentState;
	if (parent == 0 || server.GetWindowState(parent, &parentState) != B_OK
		|| !parentState.visible) {
		// Asked from outside a window: the one the user works in, else the
		// frontmost.
		parent = 0;
		std::vector<kserver::WindowId> windows = server.Windows();
		for (auto id = windows.rbegin(); id != windows.rend(); ++id) {
			kserver::WindowState candidate;
			if (*id == self || server.GetWindowState(*id, &candidate) != B_OK
				|| !candidate.visible || candidate.kind == kserver::WindowKind::Popup)
				continue;
			if (candidate.active || parent == 0) {
				parent = *id;
				parentState = candidate;
			}
			if (candidate.active)
				break;
		}
	}
	server.SetTransientFor(self, parent);
	if (parent == 0)
		return;
	BRect frame = Frame();
	const kserver::UnitRect& over = parentState.frame;
	float left = std::floor(over.left + (over.right - over.left - frame.Width()) / 2);
	float top = std::floor(over.top + (over.bottom - over.top - frame.Height()) / 2);
	BRect screen = BPrivate::ScreenFrame();
	left = std::clamp(left, screen.left, std::max(screen.left, screen.right - frame.Width()));
	top = std::clamp(top, screen.top, std::max(screen.top, screen.bottom - frame.Height()));
	MoveTo(left, top);
}


void
BAlert::SetShortcut(int32 index, char key)
{
	if (index < 0 || index >= CountButtons())
		return;
	fShortcuts[index] = static_cast<char>(std::tolower(static_cast<unsigned char>(key)));
}


char
BAlert::Shortcut(int32 index) const
{
	if (index < 0 || index >= CountButtons())
		return 0;
	return fShortcuts[index];
}


BButton*
BAlert::ButtonAt(int32 index) const
{
	if (index < 0 || index >= CountButtons())
		return nullptr;
	return fButtons[index];
}


void
BAlert::_Choose(int32 index)
{
	{
		std::lock_guard<std::mutex> lock(fOutcome->lock);
		if (fOutcome->done)
			return;
		fOutcome->done = true;
		fOutcome->which = index;
	}
	fOutcome->changed.notify_all();
	if (fInvoker != nullptr && fInvoker->Message() != nullptr) {
		BMessage message(*fInvoker->Message());
		message.AddInt32("which", index);
		fInvoker->Invoke(&message);
	}
	Quit();
}


bool
BAlert::_HandleKey(const char* bytes, uint32 modifiers)
{
	if ((modifiers & (B_COMMAND_KEY | B_CONTROL_KEY | B_OPTION_KEY)) != 0 || bytes[0] == '\0'
		|| bytes[1] != '\0' || fButtons.empty())
		return false;
	char key = bytes[0];
	if (key == B_ENTER) {
		// A button that has the focus answers for itself.
		if (std::find(fButtons.begin(), fButtons.end(), CurrentFocus()) != fButtons.end())
			return false;
		_Choose(CountButtons() - 1);
		return true;
	}
	if (key == B_ESCAPE) {
		if (int32 escape = _EscapeButton(); escape >= 0)
			_Choose(escape);
		return true;
	}
	char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(key)));
	for (int32 i = 0; i < CountButtons(); i++) {
		if (fShortcuts[i] != 0 && fShortcuts[i] == lower) {
			_Choose(i);
			return true;
		}
	}
	return false;
}


int32
BAlert::_EscapeButton() const
{
	auto escape = std::find(fShortcuts.begin(), fShortcuts.end(), char(B_ESCAPE));
	if (escape != fShortcuts.end())
		return static_cast<int32>(escape - fShortcuts.begin());
	return CountButtons() == 1 ? 0 : -1;
}


bool
BAlert::_IsAnswered() const
{
	std::lock_guard<std::mutex> lock(fOutcome->lock);
	return fOutcome->done;
}


void
BAlert::DispatchMessage(BMessage* message, BHandler* handler)
{
	const bool mine = handler == nullptr || handler == this;
	if (message->what == B_KEY_DOWN && mine
		&& _HandleKey(message->GetString("bytes", ""),
			static_cast<uint32>(message->GetInt32("modifiers", 0))))
		return;
	// The close box answers as Esc does; an alert that Esc does not answer
	// stays, and one given up on already closes.
	if (message->what == B_QUIT_REQUESTED && mine && !_IsAnswered()) {
		if (int32 escape = _EscapeButton(); escape >= 0)
			_Choose(escape);
		return;
	}
	BWindow::DispatchMessage(message, handler);
}


void
BAlert::MessageReceived(BMessage* message)
{
	if (message->what == kMsgAlertButton) {
		_Choose(message->GetInt32("which", -1));
		return;
	}
	BWindow::MessageReceived(message);
}


bool
BAlert::QuitRequested()
{
	std::lock_guard<std::mutex> lock(fOutcome->lock);
	return fOutcome->done;
}
