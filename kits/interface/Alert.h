#pragma once

// A window that tells the user something and waits for one of one to
// three buttons. Buttons are numbered from 0, left to right; the rightmost
// is the default, drawn heavier and chosen by Enter. Esc chooses the
// button given B_ESCAPE with SetShortcut, and in an alert of one button
// that button; otherwise it does nothing, so that Esc never picks an
// action such as "Yes" by accident. The close box (B_QUIT_REQUESTED sent
// to the alert) answers as Esc does, and does nothing where Esc does
// nothing. Give the answer that changes nothing B_ESCAPE. Other shortcut
// characters choose their buttons; Tab moves among the buttons, and Space
// or Enter chooses the focused one.
//
// The alert stands centred over the window it belongs to (the window whose
// thread constructs it, else the active one; on the screen's centre when
// there is none). Go() shows it and blocks its caller until a
// button is chosen, then returns the button's index; -1 when the alert was
// closed without one: quit by someone else, given up because the
// application is quitting (BApplication::IsQuitting, checked before it is
// shown and while it waits), or because the display went away so that
// nobody can answer; once so, every later Go returns -1 at once. Either
// way the alert
// deletes itself: do not use the pointer after Go. Go(BInvoker*) returns
// at once and sends the invoker's message, with "which" (int32) added,
// when a button is chosen; the alert takes the invoker.
//
// Threads: construct the alert and call Go in the same thread, which may
// be any thread, a window's included: that window then handles no message
// until the alert is answered, but what it changed before showing the
// alert is drawn meanwhile; the alert, a window of its own, never needs it.

#include <memory>
#include <vector>

#include <String.h>
#include <Window.h>

class BButton;
class BInvoker;

namespace BPrivate {
class AlertView;
}

enum alert_type {
	B_EMPTY_ALERT = 0,
	B_INFO_ALERT,
	B_IDEA_ALERT,
	B_WARNING_ALERT,
	B_STOP_ALERT
};

enum button_width {
	B_WIDTH_AS_USUAL,
	B_WIDTH_FROM_WIDEST,
	B_WIDTH_FROM_LABEL
};

class BAlert : public BWindow {
public:
	BAlert(const char* title, const char* text, const char* button1,
		const char* button2 = nullptr, const char* button3 = nullptr,
		button_width width = B_WIDTH_AS_USUAL, alert_type type = B_INFO_ALERT);
	~BAlert() override;

	int32 Go();
	status_t Go(BInvoker* invoker);

	void SetShortcut(int32 index, char key);
	char Shortcut(int32 index) const;

	BButton* ButtonAt(int32 index) const;
	int32 CountButtons() const { return static_cast<int32>(fButtons.size()); }
	alert_type Type() const { return fType; }
	// The text shown (the platform reads it through its text view).
	const char* Text() const { return fText.String(); }

	void MessageReceived(BMessage* message) override;
	void DispatchMessage(BMessage* message, BHandler* handler) override;
	// Only a chosen button closes an alert.
	bool QuitRequested() override;

private:
	struct Outcome;

	void _Layout(const char* const labels[], int32 count, button_width width);
	void _PlaceOverParent();
	void _OfferCloseBox();
	void _Choose(int32 index);
	// The button Esc and the close box choose, or -1.
	int32 _EscapeButton() const;
	bool _IsAnswered() const;
	bool _HandleKey(const char* bytes, uint32 modifiers);

	BString fText;
	alert_type fType;
	BPrivate::AlertView* fView = nullptr;
	std::vector<BButton*> fButtons;
	std::vector<char> fShortcuts;
	std::shared_ptr<Outcome> fOutcome;
	std::unique_ptr<BInvoker> fInvoker;
};
