/*
 * Holds one menu entry's label, shortcut, mark and enabled state, sends its message when chosen,
 * and measures and draws it. Setters change the state under the process-wide menu lock and then
 * tell the owning menu, through _RequestRedraw for looks or _StructureChanged where sizes may
 * differ. An item with a submenu keeps no enabled state of its own in use but asks the submenu.
 * Methods call each other with the menu lock held, so that lock has to allow the same thread to
 * take it again. GetContentSize and DrawItem share the spacing constants and must be changed
 * together.
 */
#include <MenuItem.h>

#include <cctype>
#include <cmath>
#include <memory>

#include <Font.h>
#include <MenuBar.h>
#include <Message.h>
#include <View.h>

#include "MenuLock.h"

using BPrivate::MenuLock;
using BPrivate::MenuLocker;

namespace {

const float kVerticalPadding = 3;
const float kRowPadding = 8;
// A column item: the mark, the label, the shortcut, the submenu arrow.
const float kMarkSpace = 20;
const float kRightPadding = 12;
const float kShortcutGap = 24;
const float kArrowSpace = 14;

const uint32 kShortcutModifiers = B_SHIFT_KEY | B_COMMAND_KEY | B_OPTION_KEY | B_CONTROL_KEY;

}	// namespace


// The command key is added to whatever the caller passes, and bits outside kShortcutModifiers are
// dropped: 's' with B_SHIFT_KEY is stored as shift plus command. Without a shortcut the modifiers
// are 0.
BMenuItem::BMenuItem(const char* label, BMessage* message, char shortcut, uint32 modifiers)
	:
	BInvoker(message, nullptr),
	fLabel(label),
	fShortcut(shortcut),
	fModifiers(shortcut != 0 ? (modifiers | B_COMMAND_KEY) & kShortcutModifiers : 0)
{
}


BMenuItem::BMenuItem(BMenu* submenu, BMessage* message)
	:
	BInvoker(message, nullptr),
	fSubmenu(submenu)
{
	if (submenu != nullptr) {
		MenuLocker lock(MenuLock());
		// The label is copied from the submenu's name now; a nameless submenu gives an empty
		// label.
		fLabel = submenu->Name() != nullptr ? submenu->Name() : "";
		submenu->fSuperitem = this;
	}
}


BMenuItem::~BMenuItem()
{
	MenuLocker lock(MenuLock());
	if (fSubmenu != nullptr) {
		// The links back are cut before the delete, so the submenu's destructor does not find an
		// item that is itself being destroyed.
		fSubmenu->fSuper = nullptr;
		fSubmenu->fSuperitem = nullptr;
		delete fSubmenu;
		fSubmenu = nullptr;
	}
}


void
BMenuItem::SetLabel(const char* label)
{
	BMenu* menu;
	{
		MenuLocker lock(MenuLock());
		fLabel = label;
		menu = fMenu;
	}
	// A new label can change the width, so the menu is told of a structure change and not just a
	// redraw. The call is made after the lock is released.
	if (menu != nullptr)
		menu->_StructureChanged(nullptr);
}


const char*
BMenuItem::Label() const
{
	MenuLocker lock(MenuLock());
	// The pointer leads into the item's own string, so it holds until the label is next set or the
	// item is deleted.
	return fLabel.String();
}


void
BMenuItem::SetEnabled(bool enabled)
{
	MenuLocker lock(MenuLock());
	if (fSubmenu != nullptr) {
		fSubmenu->SetEnabled(enabled);
		return;
	}
	// exchange returns the old value, so setting the same state again causes no redraw.
	if (fEnabled.exchange(enabled) == enabled)
		return;
	if (fMenu != nullptr)
		fMenu->_RequestRedraw();
}


bool
BMenuItem::IsEnabled() const
{
	MenuLocker lock(MenuLock());
	if (fSubmenu != nullptr)
		return fSubmenu->IsEnabled();
	// The menu answers for the levels above it, so one disabled menu anywhere up the chain
	// disables this item. An item in no menu goes by its own flag.
	return fEnabled.load() && (fMenu == nullptr || fMenu->IsEnabled());
}


void
BMenuItem::SetMarked(bool marked)
{
	MenuLocker lock(MenuLock());
	if (fMarked.load() == marked)
		return;
	if (marked && fMenu != nullptr && fMenu->fRadioMode) {
		// Clears all marks, this item's included, before setting the new one, which keeps at most
		// one marked. Unmarking skips this, so a radio menu may end up with none.
		for (BMenuItem* other : fMenu->fItems)
			other->fMarked = false;
	}
	fMarked = marked;
	if (fMenu != nullptr)
		fMenu->_RequestRedraw();
}


void
BMenuItem::SetShortcut(char shortcut, uint32 modifiers)
{
	BMenuBar* bar = nullptr;
	{
		MenuLocker lock(MenuLock());
		fShortcut = shortcut;
		fModifiers = shortcut != 0 ? (modifiers | B_COMMAND_KEY) & kShortcutModifiers : 0;
		if (fMenu != nullptr) {
			bar = fMenu->_RootBar();
			fMenu->_StructureChanged(nullptr);
		}
	}
	// Registration reaches the window, so it waits until the menu lock is released. An item whose
	// bar is not in a window yet is registered when the bar is attached.
	if (bar != nullptr && bar->Window() != nullptr)
		bar->_RegisterShortcuts(this);
}


char
BMenuItem::Shortcut(uint32* modifiers) const
{
	MenuLocker lock(MenuLock());
	// The key and its modifiers are read under one lock, so the caller gets a matching pair even
	// while SetShortcut runs in another thread.
	if (modifiers != nullptr)
		*modifiers = fModifiers;
	return fShortcut;
}


BMenu*
BMenuItem::Menu() const
{
	MenuLocker lock(MenuLock());
	return fMenu;
}


BRect
BMenuItem::Frame() const
{
	MenuLocker lock(MenuLock());
	return fFrame;
}


status_t
BMenuItem::SetMessage(BMessage* message)
{
	// Invoke may read the message and target from another thread, so these setters take the menu
	// lock around the BInvoker calls.
	MenuLocker lock(MenuLock());
	return BInvoker::SetMessage(message);
}


status_t
BMenuItem::SetTarget(const BHandler* handler, const BLooper* looper)
{
	MenuLocker lock(MenuLock());
	return BInvoker::SetTarget(handler, looper);
}


status_t
BMenuItem::SetTarget(BMessenger messenger)
{
	MenuLocker lock(MenuLock());
	return BInvoker::SetTarget(messenger);
}


status_t
BMenuItem::Invoke(BMessage* message)
{
	std::unique_ptr<BMessage> copy;
	BMessenger target;
	{
		MenuLocker lock(MenuLock());
		// Both refusals come before marking, so a disabled item or one without a message leaves
		// the radio mark alone.
		if (!IsEnabled())
			return B_NOT_ALLOWED;
		// A message passed in replaces the item's own for this one call.
		BMessage* source = message != nullptr ? message : Message();
		if (source == nullptr)
			return B_BAD_VALUE;
		// Marked before the message is handled, so its handler sees it.
		if (fMenu != nullptr && fMenu->fRadioMode)
			SetMarked(true);
		// The additions go into a copy, leaving the original free of "when", "source" and "index"
		// fields that would pile up with each choice. The copy also lets the send below happen
		// without the lock.
		copy = std::make_unique<BMessage>(*source);
		copy->AddInt64("when", system_time());
		copy->AddPointer("source", this);
		copy->AddInt32("index", fMenu != nullptr ? fMenu->IndexOf(this) : -1);
		target = Messenger();
		// An item with no valid target of its own falls back to the one its menu supplies.
		if (!target.IsValid() && fMenu != nullptr)
			target = fMenu->_DefaultTarget();
	}
	return target.SendMessage(copy.get());
}


// #pragma mark - drawing


BString
BMenuItem::ShortcutText() const
{
	BString text;
	if (fShortcut == 0)
		return text;
	if (fModifiers & B_SHIFT_KEY)
		text << "Shift+";
	if (fModifiers & B_OPTION_KEY)
		text << "Alt+";
	if (fModifiers & B_CONTROL_KEY)
		text << "Super+";
	// Ctrl needs no test, since a stored shortcut has the command key added. 's' with shift and
	// command reads "Shift+Ctrl+S", while B_CONTROL_KEY is shown as Super.
	text << "Ctrl+";
	text << static_cast<char>(std::toupper(static_cast<unsigned char>(fShortcut)));
	return text;
}


void
BMenuItem::GetContentSize(menu_layout layout, float* width, float* height) const
{
	// Measures with the menu's font, or the plain font for an item in no menu. In a column, a
	// label 40 wide needs 20 + 40 + 12 = 72; a shortcut 30 wide adds 24 + 30 for 126, and a
	// submenu arrow 14 more for 140.
	BFont font(be_plain_font);
	if (fMenu != nullptr)
		fMenu->GetFont(&font);
	font_height fontHeight;
	font.GetHeight(&fontHeight);
	*height = std::ceil(fontHeight.ascent + fontHeight.descent + fontHeight.leading)
		+ 2 * kVerticalPadding;
	float label = std::ceil(font.StringWidth(fLabel.String()));
	if (layout == B_ITEMS_IN_ROW) {
		*width = label + 2 * kRowPadding;
		return;
	}
	*width = kMarkSpace + label + kRightPadding;
	if (fShortcut != 0)
		*width += kShortcutGap + std::ceil(font.StringWidth(ShortcutText().String()));
	if (fSubmenu != nullptr)
		*width += kArrowSpace;
}


void
BMenuItem::DrawItem(BView* view, BRect frame, bool highlighted, menu_layout layout) const
{
	bool enabled = IsEnabled();
	rgb_color background = ui_color(highlighted ? B_MENU_SELECTED_BACKGROUND_COLOR
		: B_MENU_BACKGROUND_COLOR);
	view->SetDrawingMode(B_OP_COPY);
	view->SetHighColor(background);
	view->FillRect(frame);

	font_height height;
	view->GetFontHeight(&height);
	float baseline = std::floor(frame.top
		+ (frame.Height() + height.ascent - height.descent) / 2 + 1);
	// Disabled text is a tint of the background in use, so it looks faded on a highlighted item as
	// well.
	rgb_color text = enabled ? ui_color(highlighted ? B_MENU_SELECTED_ITEM_TEXT_COLOR
		: B_MENU_ITEM_TEXT_COLOR) : tint_color(background, B_DISABLED_LABEL_TINT);
	view->SetHighColor(text);

	// A row item shows its label alone: no mark, shortcut or arrow, matching the width
	// GetContentSize gives it.
	if (layout == B_ITEMS_IN_ROW) {
		view->SetDrawingMode(B_OP_OVER);
		view->DrawString(fLabel.String(), BPoint(frame.left + kRowPadding, baseline));
		return;
	}

	float middle = std::floor((frame.top + frame.bottom) / 2);
	if (fMarked.load()) {
		// A check mark, two units thick.
		for (float dy = 0; dy < 2; dy++) {
			view->StrokeLine(BPoint(frame.left + 6, middle + dy - 1),
				BPoint(frame.left + 9, middle + dy + 2));
			view->StrokeLine(BPoint(frame.left + 9, middle + dy + 2),
				BPoint(frame.left + 14, middle + dy - 4));
		}
	}
	// This is where the shortcut text ends. With frame.right at 200 it is 188, or 174 beside a
	// submenu arrow, so a shortcut 30 wide starts at 158 or 144.
	float right = frame.right - kRightPadding;
	if (fSubmenu != nullptr) {
		view->FillTriangle(BPoint(frame.right - 10, middle - 4),
			BPoint(frame.right - 10, middle + 4), BPoint(frame.right - 6, middle));
		right -= kArrowSpace;
	}
	view->SetDrawingMode(B_OP_OVER);
	view->DrawString(fLabel.String(), BPoint(frame.left + kMarkSpace, baseline));
	if (fShortcut != 0) {
		BString shortcut = ShortcutText();
		view->DrawString(shortcut.String(),
			BPoint(right - view->StringWidth(shortcut.String()), baseline));
	}
}
