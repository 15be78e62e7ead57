#pragma once

// A window that shows one attribute in full: its name, type and size, and
// its whole value as typed values, as text or as a hex dump.
//
// Contract:
// - "Edit attribute..." (Ctrl+E) asks the file window, by message
//   (MsgEditAttribute with the "id"), to open the editor on this record;
//   the file window sends MsgInspectorUpdate when the record changed.
// - Built in its file window's thread with a copy of the row's record; it
//   never reads the row or the file window again, and reaches that window
//   only through owner, by message (MsgInspectorClosed with its "id" when
//   it quits). The file window closes it with B_QUIT_REQUESTED and brings
//   it forward with MsgInspectorActivate.
// - Everything else runs in its own thread, under its lock.

#include <array>
#include <memory>
#include <vector>

#include <Messenger.h>
#include <Window.h>

#include <Attribute.h>
#include <AttributeError.h>

#include "InspectorText.h"

class BButton;
class InspectorHeader;
class InspectorView;

class InspectorWindow : public BWindow {
public:
	InspectorWindow(BRect frame, const Attribute& record, AttributeError status,
		const BString& nodePath, BMessenger owner, int64 id);

	void MessageReceived(BMessage* message) override;
	bool QuitRequested() override;

	void SetMode(InspectorMode mode);
	InspectorMode Mode() const { return fMode; }
	// Puts CopyText of the value on the clipboard as text; false when the
	// clipboard would not take it.
	bool Copy();

	// Shows record in place of the one shown (the file window's row
	// changed).
	void SetRecord(const Attribute& record, AttributeError status);

	const Attribute& Record() const { return fRecord; }
	InspectorView* ValueView() const { return fValue; }
	InspectorHeader* Header() const { return fHeader; }
	int64 Id() const { return fId; }

	static BString TitleFor(const BString& name, const BString& nodePath);

private:
	static std::vector<BString> _HeaderLines(const Attribute& record);

	BString fNodePath;
	Attribute fRecord;
	AttributeError fStatus;
	BMessenger fOwner;
	int64 fId;
	InspectorMode fMode = InspectorMode::Typed;
	InspectorHeader* fHeader = nullptr;
	InspectorView* fValue = nullptr;
	std::array<BButton*, 3> fModeButtons{};
};
