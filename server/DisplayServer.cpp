#include "DisplayServer.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "BackendFactory.h"

namespace kserver {

namespace {

BackendChoice sChoice = BackendChoice::Automatic;
std::once_flag sStarted;
DisplayServer* sServer = nullptr;

float
ScaleFromEnvironment()
{
	const char* value = std::getenv("KESTRINE_SCALE");
	if (value == nullptr || *value == '\0')
		return 0;
	char* end = nullptr;
	float scale = std::strtof(value, &end);
	if (end == value || !(scale >= 0.5f && scale <= 8))
		return 0;
	return scale;
}

}	// namespace


struct DisplayServer::Entry {
	WindowClient* client = nullptr;
	WindowState state;
	FrameBuffer frame;
	ClipRegion pendingBlit;
	bool blitQueued = false;
};


void
DisplayServer::SelectBackend(BackendChoice choice)
{
	sChoice = choice;
}


DisplayServer&
DisplayServer::Default()
{
	std::call_once(sStarted, [] {
		// Never deleted: window threads may still present while the
		// process exits; Shutdown stops the thread at exit.
		sServer = new DisplayServer;
		sServer->_Start(sChoice);
		std::atexit([] { sServer->Shutdown(); });
	});
	return *sServer;
}


DisplayServer::DisplayServer() = default;


DisplayServer::~DisplayServer()
{
	Shutdown();
}


void
DisplayServer::_Start(BackendChoice choice)
{
	if (choice == BackendChoice::Automatic) {
		const char* name = std::getenv("KESTRINE_DISPLAY_BACKEND");
		if (name != nullptr && std::strcmp(name, "headless") == 0)
			choice = BackendChoice::Headless;
		else if (name != nullptr && std::strcmp(name, "x11") == 0)
			choice = BackendChoice::X11;
		else {
			const char* display = std::getenv("DISPLAY");
			choice = display != nullptr && *display != '\0'
				? BackendChoice::X11 : BackendChoice::Headless;
		}
	}

	fStatus = B_OK;
	if (choice == BackendChoice::X11) {
		fBackend = CreateX11Backend();
		fStatus = fBackend->Open(this);
		if (fStatus != B_OK)
			fBackend.reset();
	}
	if (!fBackend) {
		fBackend = CreateHeadlessBackend();
		status_t status = fBackend->Open(this);
		if (fStatus == B_OK)
			fStatus = status;
	}
	fCapabilities = fBackend->Capabilities();
	float scale = ScaleFromEnvironment();
	fScaleFixed = scale > 0;
	fScale = fScaleFixed ? scale : fBackend->Scale();
	fScreen = fBackend->ScreenFrame();

	fWakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
	fThread = std::thread([this] { _Run(); });
	fThreadId = fThread.get_id();
}


void
DisplayServer::Shutdown()
{
	{
		std::lock_guard<std::mutex> lock(fQueueLock);
		if (fQuit || !fThread.joinable())
			return;
		fQuit = true;
	}
	_Wake();
	if (std::this_thread::get_id() != fThreadId)
		fThread.join();
	else
		fThread.detach();
	if (fBackend && !fBackendLost)
		fBackend->Close();
	if (fWakeFd >= 0)
		close(fWakeFd);
	fWakeFd = -1;
	fQueueDone.notify_all();
}


const char*
DisplayServer::BackendName() const
{
	return fBackend ? fBackend->Name() : "none";
}


bool
DisplayServer::IsHeadless() const
{
	return (fCapabilities & kShowsWindows) == 0;
}


UnitRect
DisplayServer::ScreenFrame() const
{
	return UnitRect{fScreen.left / fScale, fScreen.top / fScale,
		fScreen.right / fScale - 1, fScreen.bottom / fScale - 1};
}


int32_t
DisplayServer::DeviceLength(float units) const
{
	float clamped = std::clamp(units, 0.0f, 100000.0f);
	return std::max<int32_t>(1, static_cast<int32_t>(std::lround(clamped * fScale)));
}


int32_t
DisplayServer::FrameBufferLength(float units, bool horizontal) const
{
	int32_t screen = horizontal ? fScreen.Width() : fScreen.Height();
	return std::min(DeviceLength(units), std::max<int32_t>(screen, 1));
}


IntRect
DisplayServer::_DeviceFrame(const UnitRect& frame) const
{
	int32_t left = static_cast<int32_t>(std::lround(std::clamp(frame.left, -1e6f, 1e6f) * fScale));
	int32_t top = static_cast<int32_t>(std::lround(std::clamp(frame.top, -1e6f, 1e6f) * fScale));
	return IntRect{left, top, left + DeviceLength(frame.right - frame.left + 1),
		top + DeviceLength(frame.bottom - frame.top + 1)};
}


void
DisplayServer::_Wake()
{
	if (fWakeFd < 0)
		return;
	uint64_t one = 1;
	// A full counter already wakes the thread; nothing to do on failure.
	(void)!write(fWakeFd, &one, sizeof(one));
}


bool
DisplayServer::_Enqueue(std::function<void()> request, bool wake)
{
	{
		std::lock_guard<std::mutex> lock(fQueueLock);
		if (fQuit)
			return false;
		fRequests.push_back(std::move(request));
		fQueued++;
	}
	if (wake)
		_Wake();
	return true;
}


void
DisplayServer::_Run()
{
	std::vector<std::function<void()>> requests;
	for (;;) {
		if (!fBackendLost)
			fBackend->DispatchPending();

		uint64_t taken;
		{
			std::lock_guard<std::mutex> lock(fQueueLock);
			if (fQuit)
				break;
			requests.swap(fRequests);
			taken = fQueued;
		}
		for (auto& request : requests)
			request();
		requests.clear();
		if (!fBackendLost) {
			fBackend->DispatchPending();
			fBackend->Flush();
		}
		{
			std::lock_guard<std::mutex> lock(fQueueLock);
			fHandled = taken;
		}
		fQueueDone.notify_all();

		{
			std::lock_guard<std::mutex> lock(fQueueLock);
			if (fQueued != fHandled || fQuit)
				continue;
		}
		pollfd fds[2] = {{fWakeFd, POLLIN, 0}, {-1, POLLIN, 0}};
		if (!fBackendLost)
			fds[1].fd = fBackend->PollDescriptor();
		bigtime_t deadline = fBackendLost ? B_INFINITE_TIMEOUT : fBackend->NextDeadline();
		for (DeadlineSource* source : fDeadlineSources)
			deadline = std::min(deadline, source->NextDeadline());
		int timeout = -1;
		if (deadline != B_INFINITE_TIMEOUT) {
			bigtime_t wait = deadline - system_time();
			timeout = wait <= 0 ? 0 : static_cast<int>(std::min<bigtime_t>(
				(wait + 999) / 1000, 60000));
		}
		// Xlib may hold events read off the socket already; the dispatch
		// above drained them, so the socket alone tells of new ones.
		if (poll(fds, fds[1].fd >= 0 ? 2 : 1, timeout) < 0 && errno != EINTR)
			break;
		if (!fBackendLost) {
			bigtime_t now = system_time();
			if (fBackend->NextDeadline() <= now)
				fBackend->CheckDeadlines(now);
		}
		if (!fDeadlineSources.empty()) {
			bigtime_t now = system_time();
			std::vector<DeadlineSource*> sources = fDeadlineSources;
			for (DeadlineSource* source : sources) {
				if (source->NextDeadline() <= now)
					source->CheckDeadlines(now);
			}
		}
		if (fds[0].revents & POLLIN) {
			uint64_t count;
			(void)!read(fWakeFd, &count, sizeof(count));
		}
		if (fds[1].fd >= 0 && (fds[1].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0
			&& (fds[1].revents & POLLIN) == 0) {
			// Let the backend find out itself first (it tells its filters);
			// if it does not, the connection is gone all the same.
			fBackend->DispatchPending();
			ConnectionLost();
		}
	}
}


WindowId
DisplayServer::CreateWindow(const WindowSpec& windowSpec, WindowClient* client)
{
	WindowId id;
	{
		std::lock_guard<std::mutex> lock(fLock);
		id = fNextId++;
		auto entry = std::make_unique<Entry>();
		entry->client = client;
		entry->state.title = windowSpec.title;
		entry->state.frame = windowSpec.frame;
		entry->state.kind = windowSpec.kind;
		entry->state.traits = windowSpec.traits;
		entry->state.transientFor = windowSpec.transientFor;
		fWindows.emplace(id, std::move(entry));
		fStacking.push_back(id);
	}
	IntRect device = _DeviceFrame(windowSpec.frame);
	_Enqueue([this, id, windowSpec, device] {
		if (fBackendLost || fBackend->CreateWindow(id, windowSpec, device) != B_OK)
			return;
		// A popup lives while a menu is open and takes no drops.
		if (DropTarget* drops = fBackend->Drops(); drops != nullptr
			&& windowSpec.kind != WindowKind::Popup)
			drops->AddWindow(id);
	});
	return id;
}


void
DisplayServer::DestroyWindow(WindowId window)
{
	{
		std::lock_guard<std::mutex> lock(fLock);
		if (fWindows.erase(window) == 0)
			return;
		std::erase(fStacking, window);
		if (fActive == window)
			fActive = 0;
	}
	_Enqueue([this, window] {
		if (fBackendLost)
			return;
		if (DropTarget* drops = fBackend->Drops())
			drops->RemoveWindow(window);
		fBackend->DestroyWindow(window);
	});
}


void
DisplayServer::SetTitle(WindowId window, const std::string& title)
{
	{
		std::lock_guard<std::mutex> lock(fLock);
		auto found = fWindows.find(window);
		if (found == fWindows.end())
			return;
		found->second->state.title = title;
	}
	_Enqueue([this, window, title] {
		if (!fBackendLost)
			fBackend->SetTitle(window, title);
	});
}


void
DisplayServer::SetFrame(WindowId window, const UnitRect& frame)
{
	{
		std::lock_guard<std::mutex> lock(fLock);
		auto found = fWindows.find(window);
		if (found == fWindows.end())
			return;
		found->second->state.frame = frame;
	}
	IntRect device = _DeviceFrame(frame);
	_Enqueue([this, window, device] {
		if (!fBackendLost)
			fBackend->SetFrame(window, device);
	});
}


void
DisplayServer::Show(WindowId window)
{
	{
		std::lock_guard<std::mutex> lock(fLock);
		auto found = fWindows.find(window);
		if (found == fWindows.end())
			return;
		found->second->state.visible = true;
		_Raise(window);
	}
	_Enqueue([this, window] {
		if (fBackendLost)
			return;
		fBackend->Show(window);
		// What was presented while hidden is on the server's copy only (a
		// backend that keeps frames shows its own on the expose).
		if ((fCapabilities & kKeepsLastFrame) == 0)
			RedrawNeeded(window, IntRect{0, 0, 1 << 20, 1 << 20});
	});
}


void
DisplayServer::Hide(WindowId window)
{
	{
		std::lock_guard<std::mutex> lock(fLock);
		auto found = fWindows.find(window);
		if (found == fWindows.end())
			return;
		found->second->state.visible = false;
	}
	_Enqueue([this, window] {
		if (!fBackendLost)
			fBackend->Hide(window);
	});
}


void
DisplayServer::Activate(WindowId window)
{
	{
		std::lock_guard<std::mutex> lock(fLock);
		if (fWindows.find(window) == fWindows.end())
			return;
		_Raise(window);
	}
	_Enqueue([this, window] {
		if (!fBackendLost)
			fBackend->Activate(window);
	});
}


void
DisplayServer::SetTransientFor(WindowId window, WindowId parent)
{
	{
		std::lock_guard<std::mutex> lock(fLock);
		auto found = fWindows.find(window);
		if (found == fWindows.end() || parent == window)
			return;
		found->second->state.transientFor = parent;
	}
	_Enqueue([this, window, parent] {
		if (!fBackendLost)
			fBackend->SetTransientFor(window, parent);
	});
}


void
DisplayServer::HandOverStartup(const std::string& startupId)
{
	_Enqueue([this, startupId] {
		if (!fBackendLost)
			fBackend->HandOverStartup(startupId);
	});
}


void
DisplayServer::SetTraits(WindowId window, uint32_t traits)
{
	{
		std::lock_guard<std::mutex> lock(fLock);
		auto found = fWindows.find(window);
		if (found == fWindows.end())
			return;
		found->second->state.traits = traits;
	}
	_Enqueue([this, window, traits] {
		if (!fBackendLost)
			fBackend->SetTraits(window, traits);
	});
}


void
DisplayServer::_Raise(WindowId window)
{
	std::erase(fStacking, window);
	fStacking.push_back(window);
}


void
DisplayServer::Present(WindowId window, const FrameBuffer& frame, const ClipRegion& dirty)
{
	if (fCapabilities & kKeepsLastFrame) {
		_PresentToBackend(window, frame, dirty);
		return;
	}
	bool queue = false;
	{
		std::lock_guard<std::mutex> lock(fLock);
		auto found = fWindows.find(window);
		if (found == fWindows.end())
			return;
		Entry& entry = *found->second;
		if (entry.frame.Width() != frame.Width() || entry.frame.Height() != frame.Height()) {
			entry.frame.Resize(frame.Width(), frame.Height());
			entry.frame.CopyFrom(frame, frame.Bounds());
			entry.pendingBlit = ClipRegion(frame.Bounds());
		} else {
			for (const IntRect& rect : dirty.Rects())
				entry.frame.CopyFrom(frame, rect);
			entry.pendingBlit.Include(dirty);
		}
		entry.state.framesPresented++;
		if (!entry.blitQueued) {
			entry.blitQueued = true;
			queue = true;
		}
	}
	if (!queue)
		return;
	_Enqueue([this, window] { _BlitPending(window); });
}


void
DisplayServer::ScrollRect(WindowId window, const IntRect& rect, int32_t dx, int32_t dy)
{
	if (fCapabilities & kKeepsLastFrame) {
		// The backend's kept frame is the only copy; the queue keeps the
		// move in order with the presents around it, and the present of
		// what came into view, which follows, wakes the thread for both.
		_Enqueue([this, window, rect, dx, dy] {
			if (!fBackendLost)
				fBackend->ScrollRect(window, rect, dx, dy);
		}, false);
		return;
	}
	bool queue = false;
	{
		std::lock_guard<std::mutex> lock(fLock);
		auto found = fWindows.find(window);
		if (found == fWindows.end())
			return;
		Entry& entry = *found->second;
		IntRect area = rect.Intersect(entry.frame.Bounds());
		if (area.IsEmpty())
			return;
		entry.frame.ScrollRect(area, dx, dy);
		if ((fCapabilities & kShowsWindows) == 0)
			return;
		// The display is blitted from this copy; moving its pixels too
		// would race with the blits already queued, so the moved area is
		// blitted again instead.
		entry.pendingBlit.Include(area);
		if (!entry.blitQueued) {
			entry.blitQueued = true;
			queue = true;
		}
	}
	if (queue)
		_Enqueue([this, window] { _BlitPending(window); });
}


void
DisplayServer::_BlitPending(WindowId window)
{
	std::lock_guard<std::mutex> lock(fLock);
	auto found = fWindows.find(window);
	if (found == fWindows.end())
		return;
	Entry& entry = *found->second;
	entry.blitQueued = false;
	if (!fBackendLost && entry.state.visible)
		fBackend->Blit(window, entry.frame, entry.pendingBlit);
	entry.pendingBlit.MakeEmpty();
}


void
DisplayServer::_PresentToBackend(WindowId window, const FrameBuffer& frame,
	const ClipRegion& dirty)
{
	// The backend copies straight from the window's buffer, so the caller
	// waits until the server thread has done so. The server thread never
	// waits on a window, so this cannot deadlock; the wait is bounded, and
	// a request that comes too late finds itself cancelled and leaves the
	// buffer alone.
	struct Handoff {
		std::mutex lock;
		std::condition_variable done;
		bool finished = false;
		bool cancelled = false;
	};
	auto handoff = std::make_shared<Handoff>();
	{
		std::lock_guard<std::mutex> lock(fLock);
		auto found = fWindows.find(window);
		if (found == fWindows.end())
			return;
		found->second->state.framesPresented++;
	}
	const FrameBuffer* pixels = &frame;
	ClipRegion area = dirty;
	if (!_Enqueue([this, window, pixels, area, handoff] {
			std::lock_guard<std::mutex> lock(handoff->lock);
			if (handoff->cancelled)
				return;
			if (!fBackendLost)
				fBackend->Blit(window, *pixels, area);
			handoff->finished = true;
			handoff->done.notify_all();
		}))
		return;
	std::unique_lock<std::mutex> lock(handoff->lock);
	if (!handoff->done.wait_for(lock, std::chrono::seconds(10),
			[&] { return handoff->finished; }))
		handoff->cancelled = true;
}


bool
DisplayServer::RunOnServerThread(std::function<void()> work)
{
	return _Enqueue(std::move(work));
}


ClipboardAccess
DisplayServer::Clipboard(ClipboardSelection selection)
{
	auto ask = [this, selection] {
		ClipboardAccess access;
		if (!fBackendLost)
			access = fBackend->Clipboard(selection);
		return access.transport != nullptr ? access : InProcessClipboard(selection);
	};
	if (IsServerThread())
		return ask();
	struct Answer {
		std::mutex lock;
		std::condition_variable done;
		bool finished = false;
		ClipboardAccess access;
	};
	auto answer = std::make_shared<Answer>();
	if (!RunOnServerThread([ask, answer] {
			ClipboardAccess access = ask();
			std::lock_guard<std::mutex> lock(answer->lock);
			answer->access = access;
			answer->finished = true;
			answer->done.notify_all();
		}))
		return InProcessClipboard(selection);
	std::unique_lock<std::mutex> lock(answer->lock);
	if (!answer->done.wait_for(lock, std::chrono::seconds(5), [&] { return answer->finished; }))
		return InProcessClipboard(selection);
	return answer->access;
}


void
DisplayServer::AddDeadlineSource(DeadlineSource* source)
{
	if (source != nullptr)
		fDeadlineSources.push_back(source);
}


void
DisplayServer::RemoveDeadlineSource(DeadlineSource* source)
{
	std::erase(fDeadlineSources, source);
}


PointerState
DisplayServer::Pointer() const
{
	std::lock_guard<std::mutex> lock(fLock);
	return fPointer;
}


void
DisplayServer::SetConnectionLostHook(std::function<void()> hook)
{
	std::lock_guard<std::mutex> lock(fLock);
	fConnectionLostHook = std::move(hook);
}


status_t
DisplayServer::InjectEvent(WindowId window, const DisplayEvent& event)
{
	{
		std::lock_guard<std::mutex> lock(fLock);
		if (fWindows.find(window) == fWindows.end())
			return B_BAD_VALUE;
	}
	DisplayEvent copy = event;
	if (copy.when == 0)
		copy.when = system_time();
	_Enqueue([this, window, copy] { _Deliver(window, copy); });
	return B_OK;
}


status_t
DisplayServer::Sync(bigtime_t timeout)
{
	if (IsServerThread())
		return B_OK;
	std::unique_lock<std::mutex> lock(fQueueLock);
	if (fQuit)
		return B_OK;
	// An empty request makes the thread go round even if nothing is queued.
	fRequests.push_back([] {});
	uint64_t target = ++fQueued;
	lock.unlock();
	_Wake();
	lock.lock();
	bool done = fQueueDone.wait_for(lock, std::chrono::microseconds(timeout),
		[&] { return fHandled >= target || fQuit; });
	return done ? B_OK : B_TIMED_OUT;
}


status_t
DisplayServer::ReadPixels(WindowId window, FrameBuffer* pixels) const
{
	if (fCapabilities & kKeepsLastFrame) {
		// Only the server thread may touch the backend.
		auto* self = const_cast<DisplayServer*>(this);
		auto result = std::make_shared<std::pair<status_t, FrameBuffer>>(B_TIMED_OUT,
			FrameBuffer());
		if (!self->_Enqueue([self, window, result] {
				result->first = self->fBackendLost ? B_NO_INIT
					: self->fBackend->ReadBack(window, &result->second);
			}))
			return B_NO_INIT;
		status_t status = self->Sync();
		if (status != B_OK)
			return status;
		*pixels = std::move(result->second);
		return result->first;
	}
	std::lock_guard<std::mutex> lock(fLock);
	auto found = fWindows.find(window);
	if (found == fWindows.end())
		return B_BAD_VALUE;
	*pixels = found->second->frame;
	return B_OK;
}


status_t
DisplayServer::GetWindowState(WindowId window, WindowState* state) const
{
	std::lock_guard<std::mutex> lock(fLock);
	auto found = fWindows.find(window);
	if (found == fWindows.end())
		return B_BAD_VALUE;
	*state = found->second->state;
	state->active = fActive == window;
	return B_OK;
}


std::vector<WindowId>
DisplayServer::Windows() const
{
	std::lock_guard<std::mutex> lock(fLock);
	return fStacking;
}


status_t
DisplayServer::ReadScreen(FrameBuffer* screen) const
{
	*screen = FrameBuffer(fScreen.Width(), fScreen.Height(), 0);
	std::vector<std::pair<WindowId, UnitRect>> visible;
	{
		std::lock_guard<std::mutex> lock(fLock);
		for (WindowId id : fStacking) {
			const Entry& entry = *fWindows.at(id);
			if (entry.state.visible)
				visible.emplace_back(id, entry.state.frame);
		}
	}
	for (const auto& [id, frame] : visible) {
		FrameBuffer pixels;
		if (ReadPixels(id, &pixels) != B_OK)
			continue;
		IntRect device = _DeviceFrame(frame);
		IntRect area = IntRect{device.left, device.top, device.left + pixels.Width(),
			device.top + pixels.Height()}.Intersect(screen->Bounds());
		for (int32_t y = area.top; y < area.bottom; y++) {
			std::memcpy(screen->Row(y) + area.left,
				pixels.Row(y - device.top) + (area.left - device.left),
				sizeof(uint32_t) * area.Width());
		}
	}
	return B_OK;
}


void
DisplayServer::DeviceEventArrived(WindowId window, DisplayEvent event)
{
	auto toUnits = [this](UnitPoint p) { return UnitPoint{p.x / fScale, p.y / fScale}; };
	event.where = toUnits(event.where);
	event.screenWhere = toUnits(event.screenWhere);
	if (event.type == EventType::Resized || event.type == EventType::Moved) {
		// Device frames arrive as [left, right) in the UnitRect fields.
		UnitRect& f = event.frame;
		f = UnitRect{f.left / fScale, f.top / fScale, f.right / fScale - 1,
			f.bottom / fScale - 1};
	}
	_Deliver(window, std::move(event));
}


void
DisplayServer::_Deliver(WindowId window, DisplayEvent event)
{
	if (event.when == 0)
		event.when = system_time();
	if (event.type == EventType::MouseDown) {
		float dx = event.where.x - fLastDownWhere.x;
		float dy = event.where.y - fLastDownWhere.y;
		bool again = window == fLastDownWindow && event.buttons == fLastDownButtons
			&& event.when - fLastDownTime <= kDoubleClickInterval
			&& std::abs(dx) <= kDoubleClickDistance && std::abs(dy) <= kDoubleClickDistance;
		fClicks = again ? fClicks + 1 : 1;
		fLastDownTime = event.when;
		fLastDownWhere = event.where;
		fLastDownButtons = event.buttons;
		fLastDownWindow = window;
		event.clicks = fClicks;
	}

	std::lock_guard<std::mutex> lock(fLock);
	auto found = fWindows.find(window);
	if (found == fWindows.end())
		return;
	Entry& entry = *found->second;
	switch (event.type) {
		case EventType::MouseDown:
		case EventType::MouseUp:
		case EventType::MouseMoved:
		case EventType::MouseWheel:
			event.screenWhere = UnitPoint{entry.state.frame.left + event.where.x,
				entry.state.frame.top + event.where.y};
			fPointer.screenWhere = event.screenWhere;
			fPointer.buttons = event.buttons;
			fPointer.modifiers = event.modifiers;
			break;
		case EventType::KeyDown:
		case EventType::KeyUp:
		case EventType::ModifiersChanged:
			fPointer.modifiers = event.modifiers;
			break;
		case EventType::Resized:
		case EventType::Moved:
			entry.state.frame = event.frame;
			break;
		case EventType::Activated:
			fActive = window;
			break;
		case EventType::Deactivated:
			if (fActive == window)
				fActive = 0;
			break;
		default:
			break;
	}
	if (entry.client != nullptr)
		entry.client->DisplayEventArrived(event);
}


void
DisplayServer::ScaleChanged()
{
	float scale = fBackend->Scale();
	if (fScaleFixed || scale == fScale.load())
		return;
	fScale = scale;
	// The windows keep their size in units: their device frames grow or
	// shrink, and each draws again at the new scale.
	std::vector<std::pair<WindowId, IntRect>> frames;
	{
		std::lock_guard<std::mutex> lock(fLock);
		for (const auto& [id, entry] : fWindows)
			frames.emplace_back(id, _DeviceFrame(entry->state.frame));
	}
	for (const auto& [id, frame] : frames) {
		if (!fBackendLost)
			fBackend->SetFrame(id, frame);
		DisplayEvent event;
		event.type = EventType::ScaleChanged;
		_Deliver(id, event);
	}
}


void
DisplayServer::RedrawNeeded(WindowId window, const IntRect& rect)
{
	std::lock_guard<std::mutex> lock(fLock);
	auto found = fWindows.find(window);
	if (found == fWindows.end() || fBackendLost)
		return;
	Entry& entry = *found->second;
	ClipRegion area(rect.Intersect(entry.frame.Bounds()));
	if (!area.IsEmpty() && entry.state.visible)
		fBackend->Blit(window, entry.frame, area);
}


void
DisplayServer::ConnectionLost()
{
	if (fBackendLost)
		return;
	fBackendLost = true;
	fConnectionLost = true;
	std::function<void()> hook;
	{
		std::lock_guard<std::mutex> lock(fLock);
		hook = fConnectionLostHook;
	}
	if (hook)
		hook();
}

}	// namespace kserver
