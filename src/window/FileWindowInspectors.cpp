// Opening inspectors on invoked rows, and closing them with their rows.

#include "FileWindow.h"

#include <algorithm>

#include <AppDefs.h>
#include <ListView.h>

#include <AttributeItem.h>

#include "InspectorWindow.h"

namespace {

constexpr float kInspectorWidth = 520;
constexpr float kInspectorHeight = 380;
constexpr float kCascade = 24;

}	// namespace


// Opens inspectors for the invoked attribute rows. A row that already has one gets it brought
// forward instead, which does not count towards the limit; the walk ends at the limit or at the
// first missing index.
void
FileWindow::OpenInspectors(const BMessage* invocation)
{
	int32 opened = 0;
	int32 index = 0;
	for (int32 i = 0; opened < kMaxInspectorsPerInvocation
			&& invocation->FindInt32("index", i, &index) == B_OK; i++) {
		AttributeItem* row = _AttributeRowAt(index);
		if (row == nullptr)
			continue;
		auto open = std::find_if(inspectors.begin(), inspectors.end(),
			[row](const OpenInspector& inspector) { return inspector.row == row; });
		if (open != inspectors.end()) {
			open->messenger.SendMessage(MsgInspectorActivate);
			continue;
		}
		// The first new window sits 24 right of and below this one, the second 48. BRect edges are
		// inclusive, hence the - 1 below.
		float offset = kCascade * static_cast<float>(opened + 1);
		BRect frame(Frame().left + offset, Frame().top + offset,
			Frame().left + offset + kInspectorWidth - 1,
			Frame().top + offset + kInspectorHeight - 1);
		int64 id = nextInspectorId++;
		auto* inspector = new InspectorWindow(frame, *row->Record(), row->Status(), nodePath,
			BMessenger(this), id);
		inspectors.push_back({row, BMessenger(inspector), id});
		inspector->Show();
		opened++;
	}
}


// A null row closes all inspectors. Each entry goes at once, without waiting for its window; a
// MsgInspectorClosed that follows then finds no id to erase.
void
FileWindow::_CloseInspectors(const AttributeItem* row)
{
	// By message: an inspector's lock is never taken from here.
	std::erase_if(inspectors, [row](const OpenInspector& inspector) {
		if (row != nullptr && inspector.row != row)
			return false;
		inspector.messenger.SendMessage(B_QUIT_REQUESTED);
		return true;
	});
}


void
FileWindow::_ForgetInspector(int64 id)
{
	std::erase_if(inspectors, [id](const OpenInspector& inspector) {
		return inspector.id == id;
	});
}
