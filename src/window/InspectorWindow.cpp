/*
 * Builds the window that shows one attribute record: header lines, a button for each view, an edit
 * button and the scrolled value. Buttons and shortcuts send messages that MessageReceived turns
 * into SetMode, Copy or a message to the owner. The value's content is set in SetMode, which the
 * constructor, mode messages and SetRecord share. The window keeps the record itself, because a
 * dump in the view reads fRecord's bytes where they lie. fId goes with edit and close messages, so
 * that the owner can tell which window they concern.
 */
#include "InspectorWindow.h"

#include <AppDefs.h>
#include <Button.h>
#include <Clipboard.h>
#include <InterfaceDefs.h>
#include <ScrollView.h>
#include <TypeConstants.h>

#include <Exception.h>
#include <NameText.h>

#include "FileWindowMessages.h"
#include "InspectorHeader.h"
#include "InspectorView.h"

namespace {

constexpr float kMargin = 4;
constexpr float kButtonWidth = 70;
constexpr float kEditButtonWidth = 110;
const char* const kModeLabels[] = {"Typed", "Text", "Hex"};

}	// namespace


BString
InspectorWindow::TitleFor(const BString& name, const BString& nodePath)
{
	BString title(NameText::Escaped(name));
	title << " of " << NameText::Escaped(nodePath);
	return title;
}


InspectorWindow::InspectorWindow(BRect frame, const Attribute& record,
	AttributeError status, const BString& nodePath, BMessenger owner, int64 id)
	:
	BWindow(frame, TitleFor(record.name, nodePath).String(), B_DOCUMENT_WINDOW,
		B_ASYNCHRONOUS_CONTROLS | B_NOT_ZOOMABLE, B_CURRENT_WORKSPACE),
	fNodePath(nodePath),
	fRecord(record),
	fStatus(status),
	fOwner(owner),
	fId(id)
{
	BRect bounds = Bounds();
	std::vector<BString> lines = _HeaderLines(record);
	float headerHeight = InspectorHeader::HeightFor(lines.size());
	fHeader = new InspectorHeader(BRect(0, 0, bounds.right, headerHeight - 1),
		std::move(lines));
	AddChild(fHeader);

	float top = headerHeight + kMargin;
	float buttonHeight = 0;
	for (int32 i = 0; i < 3; i++) {
		// Button and shortcut each own and delete their message, so each needs one of its own.
		// Neither names a target, so both arrive in MessageReceived.
		auto* message = new BMessage(MsgInspectorMode);
		message->AddInt32("mode", i);
		BRect buttonFrame(kMargin + static_cast<float>(i) * (kButtonWidth + kMargin), top,
			kMargin + static_cast<float>(i) * (kButtonWidth + kMargin) + kButtonWidth - 1,
			top + 20);
		// Not navigable: the keyboard stays with the value.
		auto* button = new BButton(buttonFrame, kModeLabels[i], kModeLabels[i], message,
			B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW);
		AddChild(button);
		float width = 0;
		// Only the preferred height is used; it also places the value view, so the loop must run
		// before that frame is worked out.
		button->GetPreferredSize(&width, &buttonHeight);
		button->ResizeTo(kButtonWidth, buttonHeight);
		fModeButtons[static_cast<size_t>(i)] = button;
		auto* shortcut = new BMessage(MsgInspectorMode);
		shortcut->AddInt32("mode", i);
		AddShortcut(static_cast<uint32>('1' + i), 0, shortcut);
	}
	{
		float left = kMargin + 3 * (kButtonWidth + kMargin);
		BMessage* edit = new BMessage(MsgEditAttribute);
		edit->AddInt64("id", fId);
		auto* button = new BButton(BRect(left, top, left + kEditButtonWidth - 1, top + 20),
			"edit", "Edit attribute...", edit, B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW);
		AddChild(button);
		button->ResizeTo(kEditButtonWidth, buttonHeight);
		// The button reports straight to the owner, while the shortcut reaches this window and is
		// passed on in MessageReceived.
		button->SetTarget(fOwner);
		BMessage* shortcut = new BMessage(MsgEditAttribute);
		shortcut->AddInt64("id", fId);
		AddShortcut('e', 0, shortcut);
	}
	AddShortcut('c', 0, new BMessage(MsgInspectorCopy));
	AddShortcut('w', 0, new BMessage(B_QUIT_REQUESTED));

	BRect valueFrame = bounds;
	valueFrame.top = top + buttonHeight + kMargin;
	// The frame is the view's alone: BScrollView puts its bars outside it, so their room is taken
	// off here.
	valueFrame.right -= B_V_SCROLL_BAR_WIDTH;
	valueFrame.bottom -= B_H_SCROLL_BAR_HEIGHT;
	fValue = new InspectorView(valueFrame);
	AddChild(new BScrollView("InspectorScroll", fValue, B_FOLLOW_ALL_SIDES, 0, true, true,
		B_NO_BORDER));
	// Last, as SetMode uses fModeButtons and fValue.
	SetMode(InspectorText::InitialMode(fRecord, fStatus));
}


std::vector<BString>
InspectorWindow::_HeaderLines(const Attribute& record)
{
	std::vector<BString> lines;
	lines.push_back(BString("Name: ") << NameText::Printable(record.name));
	lines.push_back(InspectorText::TypeLine(record.type));
	lines.push_back(InspectorText::SizeLine(record.size));
	if (BString reason = InspectorText::ReasonLine(record); reason.Length() > 0)
		lines.push_back(reason);
	for (BString& line : lines)
		line = NameText::Printable(line);
	return lines;
}


// The mode stays as chosen, but the new content puts selection and scroll position back to the
// start.
void
InspectorWindow::SetRecord(const Attribute& record, AttributeError status)
{
	// May release the bytes a borrowed dump still points to, so nothing may read the view's lines
	// before SetMode has replaced them.
	fRecord = record;
	fStatus = status;
	// At once: the value's dump reads the bytes fRecord held.
	SetMode(fMode);
	SetTitle(TitleFor(record.name, fNodePath).String());
	fHeader->SetLines(_HeaderLines(fRecord));
}


void
InspectorWindow::SetMode(InspectorMode mode)
{
	fMode = mode;
	// A dump reads fRecord's bytes: fRecord changes only in SetRecord, which
	// replaces the content right after, and outlives the view's drawing.
	fValue->SetContent(InspectorText::Build(fRecord, fStatus, mode,
		InspectorContent::Bytes::Borrowed));
	// The view shown is the button that cannot be pressed.
	for (size_t i = 0; i < fModeButtons.size(); i++)
		fModeButtons[i]->SetEnabled(static_cast<int32>(i) != static_cast<int32>(mode));
	// A clicked button may have taken the keyboard; Esc and the arrows
	// belong to the value.
	fValue->MakeFocus(true);
}


bool
InspectorWindow::Copy()
{
	// Plain text, the field other programs read as UTF-8 text.
	std::string text = fValue->CopyText();
	// The text is built before the lock, so writing out a long dump does not hold the clipboard.
	if (be_clipboard == nullptr || !be_clipboard->Lock())
		return false;
	bool written = false;
	if (be_clipboard->Clear() == B_OK) {
		BMessage* clip = be_clipboard->Data();
		// Other programs see the change only after Commit, which the && chain reaches once the
		// data is in; Unlock runs either way.
		written = clip != nullptr
			&& clip->AddData("text/plain", B_MIME_TYPE, text.data(),
				static_cast<ssize_t>(text.size())) == B_OK
			&& be_clipboard->Commit() == B_OK;
	}
	be_clipboard->Unlock();
	return written;
}


void
InspectorWindow::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case MsgInspectorMode:
		{
			int32 mode = message->GetInt32("mode", 0);
			if (mode >= 0 && mode <= 2)
				SetMode(static_cast<InspectorMode>(mode));
			break;
		}
		case MsgInspectorCopy:
			Copy();
			break;
		case MsgInspectorActivate:
			Activate();
			break;
		case MsgEditAttribute:
			fOwner.SendMessage(message);
			break;
		case MsgInspectorUpdate:
		{
			BMessage recordMessage;
			if (message->FindMessage("record", &recordMessage) != B_OK)
				break;
			try {
				// Unpacking may throw; SetRecord is then not reached and the window keeps showing
				// the former record. The exception comes as a pointer, so the handler deletes it.
				Attribute record(&recordMessage);
				SetRecord(record, static_cast<AttributeError>(message->GetInt32("status",
					AttrNoError)));
			} catch (Exception* exception) {
				delete exception;
			}
			break;
		}
		default:
			BWindow::MessageReceived(message);
			break;
	}
}


bool
InspectorWindow::QuitRequested()
{
	// Escape, the w shortcut and the close button all end up here; the window closes even if the
	// owner does not get the message.
	BMessage closed(MsgInspectorClosed);
	closed.AddInt64("id", fId);
	fOwner.SendMessage(&closed);
	return true;
}
