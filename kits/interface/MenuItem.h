#pragma once

// One item of a menu: a label, an optional Ctrl shortcut, a mark, an
// enabled state, and either a message to send or a submenu to open.
//
// Ownership: the item owns its message and its submenu; the menu that
// holds the item owns the item.
//
// Threads: see Menu.h. SetEnabled and SetMarked may be called from any
// thread; the menu or bar that shows the item is redrawn by its own
// window's thread.
//
// Invoking sends a copy of the message with "when" (int64), "source"
// (pointer to the item) and "index" (the item's index in its menu) to the
// item's target, or, without one, to the window of the menu bar that holds
// the item.

#include <atomic>

#include <Invoker.h>
#include <Menu.h>
#include <Rect.h>
#include <String.h>

class BView;

class BMenuItem : public BInvoker {
public:
	// Takes message. The shortcut is a character typed with Ctrl (the
	// command key) and modifiers (B_SHIFT_KEY, B_OPTION_KEY); 0 for none.
	BMenuItem(const char* label, BMessage* message, char shortcut = 0, uint32 modifiers = 0);
	// Takes submenu and message.
	explicit BMenuItem(BMenu* submenu, BMessage* message = nullptr);
	~BMenuItem() override;

	virtual void SetLabel(const char* label);
	// Valid until the label changes.
	const char* Label() const;
	// For an item with a submenu: the submenu's own enabled state.
	virtual void SetEnabled(bool enabled);
	// False when the item, or any menu above it, is disabled.
	bool IsEnabled() const;
	virtual void SetMarked(bool marked);
	bool IsMarked() const { return fMarked.load(); }
	virtual void SetShortcut(char shortcut, uint32 modifiers);
	char Shortcut(uint32* modifiers = nullptr) const;

	BMenu* Submenu() const { return fSubmenu; }
	BMenu* Menu() const;
	// In the coordinates of the view that shows the item's menu.
	BRect Frame() const;

	status_t SetMessage(BMessage* message) override;
	status_t SetTarget(const BHandler* handler, const BLooper* looper = nullptr) override;
	status_t SetTarget(BMessenger messenger) override;
	// B_NOT_ALLOWED for a disabled item, B_BAD_VALUE without a message.
	status_t Invoke(BMessage* message = nullptr) override;

protected:
	// The item's size in a menu of that layout; the menu lock is held.
	virtual void GetContentSize(menu_layout layout, float* width, float* height) const;
	// Draws the item into view, which shows its menu; the lock is held.
	virtual void DrawItem(BView* view, BRect frame, bool highlighted, menu_layout layout) const;
	// Separators take no part in choosing.
	virtual bool IsSelectable() const { return true; }

	// The shortcut as the menu shows it: "Ctrl+C", "Shift+Ctrl+S".
	BString ShortcutText() const;

private:
	friend class BMenu;
	friend class BMenuBar;
	friend class BPrivate::MenuView;

	BString fLabel;
	BMenu* fSubmenu = nullptr;
	BMenu* fMenu = nullptr;
	std::atomic<bool> fEnabled{true};
	std::atomic<bool> fMarked{false};
	char fShortcut = 0;
	uint32 fModifiers = 0;
	BRect fFrame;
};
