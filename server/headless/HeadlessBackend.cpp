// The headless backend: windows exist only as the server core's frame
// copies, which tests read back (DisplayServer::ReadPixels, ReadScreen).
//
// Implements:    windows (no pixels of its own: Blit and Flush do nothing),
//                activation as a simple window manager would do it (Show
//                activates a normal window; Hide and Destroy deactivate),
//                a fixed 1024x768 screen, the in-process clipboard and
//                text selection (HeadlessClipboard, with its test API).
// Does not:      input of its own (tests inject it through the core),
//                expose (nothing is ever lost), drops (no other program).

#include "../BackendFactory.h"
#include "HeadlessClipboard.h"

#include <map>

namespace kserver {

namespace {

class HeadlessBackend : public DisplayBackend {
public:
	status_t Open(BackendEvents* events) override
	{
		fEvents = events;
		return B_OK;
	}
	void Close() override {}
	const char* Name() const override { return "headless"; }
	uint32_t Capabilities() const override { return 0; }
	float Scale() const override { return 1; }
	IntRect ScreenFrame() const override { return IntRect{0, 0, 1024, 768}; }
	int PollDescriptor() const override { return -1; }
	void DispatchPending() override {}
	void Flush() override {}

	status_t CreateWindow(WindowId window, const WindowSpec& windowSpec, const IntRect&) override
	{
		fWindows[window] = windowSpec;
		return B_OK;
	}

	void DestroyWindow(WindowId window) override
	{
		fWindows.erase(window);
		if (fActive == window)
			fActive = 0;
	}

	void SetTitle(WindowId, const std::string&) override {}
	void SetFrame(WindowId, const IntRect&) override {}

	void Show(WindowId window) override
	{
		auto found = fWindows.find(window);
		if (found == fWindows.end())
			return;
		if (found->second.kind != WindowKind::Popup
			&& (found->second.traits & kAvoidFocus) == 0)
			Activate(window);
	}

	void Hide(WindowId window) override
	{
		if (fActive == window)
			_SetActive(0);
	}

	void Activate(WindowId window) override
	{
		if (fWindows.count(window) != 0)
			_SetActive(window);
	}

	void Blit(WindowId, const FrameBuffer&, const ClipRegion&) override {}

	ClipboardAccess Clipboard(ClipboardSelection selection) override
	{
		return InProcessClipboard(selection);
	}

private:
	void _SetActive(WindowId window)
	{
		if (window == fActive)
			return;
		WindowId previous = fActive;
		fActive = window;
		if (previous != 0) {
			DisplayEvent event;
			event.type = EventType::Deactivated;
			fEvents->DeviceEventArrived(previous, event);
		}
		if (window != 0) {
			DisplayEvent event;
			event.type = EventType::Activated;
			fEvents->DeviceEventArrived(window, event);
		}
	}

	BackendEvents* fEvents = nullptr;
	std::map<WindowId, WindowSpec> fWindows;
	WindowId fActive = 0;
};

}	// namespace


std::unique_ptr<DisplayBackend>
CreateHeadlessBackend()
{
	return std::make_unique<HeadlessBackend>();
}


ClipboardAccess
InProcessClipboard(ClipboardSelection selection)
{
	// Never destroyed: a kit thread may still call one while the process
	// exits. It locks itself, so no thread drives it.
	static HeadlessClipboard* const clipboards[2] = {new HeadlessClipboard,
		new HeadlessClipboard};
	HeadlessClipboard* clipboard = clipboards[selection == ClipboardSelection::Primary ? 1 : 0];
	return ClipboardAccess{clipboard, false, clipboard};
}

}	// namespace kserver
