// The headless backend: windows exist only as the server core's frame
// copies, which tests read back (DisplayServer::ReadPixels, ReadScreen).
//
// Implements:    windows (no pixels of its own: Blit and Flush do nothing),
//                activation as a simple window manager would do it (Show
//                activates a normal window; Hide and Destroy deactivate),
//                a fixed 1024x768 screen.
// Does not:      input of its own (tests inject it through the core),
//                expose (nothing is ever lost), selections.

#include "HeadlessBackend.h"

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

	status_t CreateWindow(WindowId window, const WindowParams& windowParams, const IntRect&) override
	{
		fWindows[window] = windowParams;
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
	std::map<WindowId, WindowParams> fWindows;
	WindowId fActive = 0;
};

}	// namespace


std::unique_ptr<DisplayBackend>
CreateHeadlessBackend()
{
	return std::make_unique<HeadlessBackend>();
}

}	// namespace kserver
