#include "DisplayServer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <utility>

#include "BackendFactory.h"
#include "DisplayServerEntry.h"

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
	fEpollFd = epoll_create1(EPOLL_CLOEXEC);
	epoll_event wake{};
	wake.events = EPOLLIN;
	wake.data.u64 = 0;
	if (fWakeFd < 0 || fEpollFd < 0 || epoll_ctl(fEpollFd, EPOLL_CTL_ADD, fWakeFd, &wake) != 0) {
		// Nothing could wake the thread.
		std::fprintf(stderr, "kestrine: cannot make the display server's wake-up descriptors\n");
		std::exit(EXIT_FAILURE);
	}
	if (fBackend->PollDescriptor() >= 0)
		_WatchConnectionLast();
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
	bool onServerThread = IsServerThread();
	if (!onServerThread)
		fThread.join();
	else
		fThread.detach();
	{
		// Window threads may still present while the process exits: they
		// find the backend closed. The server thread holds the lock already.
		std::unique_lock<std::mutex> backendLock(fBackendLock, std::defer_lock);
		if (!onServerThread)
			backendLock.lock();
		fBackendClosed = true;
		if (fBackend && !fBackendLost)
			fBackend->Close();
		if (fWakeFd >= 0)
			close(fWakeFd);
		fWakeFd = -1;
		if (fEpollFd >= 0)
			close(fEpollFd);
		fEpollFd = -1;
	}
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
		// Awake, the thread sees the request before it sleeps; one that
		// need not wake it waits for the next that does, in the same pass.
		fUrgent = fUrgent || wake;
		wake = wake && fSleeping;
		if (wake)
			fSleeping = false;
	}
	if (wake)
		_Wake();
	return true;
}


void
DisplayServer::_WakeIfSleeping()
{
	bool wake;
	{
		std::lock_guard<std::mutex> lock(fQueueLock);
		wake = std::exchange(fSleeping, false);
	}
	// Awake, the thread handles what the backend has queued at the top of
	// its next pass.
	if (wake)
		_Wake();
}


bool
DisplayServer::_EnqueueFor(WindowId window, std::function<void()> request, bool wake)
{
	if ((fCapabilities & kKeepsLastFrame) == 0)
		return _Enqueue(std::move(request), wake);
	{
		std::lock_guard<std::mutex> lock(fLock);
		auto found = fWindows.find(window);
		if (found != fWindows.end())
			found->second->queuedCalls++;
	}
	return _Enqueue([this, window, request = std::move(request)] {
		request();
		std::lock_guard<std::mutex> lock(fLock);
		auto found = fWindows.find(window);
		if (found != fWindows.end())
			found->second->queuedCalls--;
	}, wake);
}


void
DisplayServer::_Run()
{
	std::vector<std::function<void()>> requests;
	// Let go of only while the thread sleeps: then window threads present
	// and take input.
	std::unique_lock<std::mutex> backendLock(fBackendLock);
	for (;;) {
		// Read even when woken for a request alone: input a window's thread
		// was woken for and has not read yet is handled before a Sync's
		// request returns.
		if (!fBackendLost)
			fBackend->DispatchPending();
		uint64_t taken;
		{
			std::lock_guard<std::mutex> lock(fQueueLock);
			if (fQuit) {
				// Never to run: what waits on them (a window's present)
				// learns so as they go.
				requests.swap(fRequests);
				break;
			}
			requests.swap(fRequests);
			taken = fQueued;
			fUrgent = false;
		}
		for (auto& request : requests)
			request();
		requests.clear();
		if (!fBackendLost)
			fBackend->Flush();
		{
			std::lock_guard<std::mutex> lock(fQueueLock);
			fHandled = taken;
		}
		fQueueDone.notify_all();
		{
			std::lock_guard<std::mutex> lock(fQueueLock);
			if (fUrgent || fQuit)
				continue;
			fSleeping = true;
		}
		if (!_Sleep(backendLock))
			break;
	}
}


bool
DisplayServer::_Sleep(std::unique_lock<std::mutex>& backendLock)
{
	if (fBackendLost && fConnectionWatched) {
		epoll_ctl(fEpollFd, EPOLL_CTL_DEL, fConnectionFd, nullptr);
		fConnectionWatched = false;
	}
	bigtime_t deadline = fBackendLost ? B_INFINITE_TIMEOUT : fBackend->NextDeadline();
	for (DeadlineSource* source : fDeadlineSources)
		deadline = std::min(deadline, source->NextDeadline());
	int timeout = -1;
	if (deadline != B_INFINITE_TIMEOUT) {
		bigtime_t wait = deadline - system_time();
		timeout = wait <= 0 ? 0 : static_cast<int>(std::min<bigtime_t>((wait + 999) / 1000, 60000));
	}
	// Xlib may hold events read off the socket already; the dispatch
	// before drained them, so the socket alone tells of new ones. A window
	// thread that reads some while it presents wakes the thread.
	backendLock.unlock();
	epoll_event events[2];
	int count = epoll_wait(fEpollFd, events, 2, timeout);
	{
		std::lock_guard<std::mutex> lock(fQueueLock);
		fSleeping = false;
	}
	backendLock.lock();
	if (count < 0 && errno != EINTR)
		return false;
	bool hangUp = false;
	for (int i = 0; i < count; i++) {
		if (events[i].data.u64 == 0) {
			uint64_t value;
			(void)!read(fWakeFd, &value, sizeof(value));
		} else if ((events[i].events & (EPOLLERR | EPOLLHUP)) != 0
			&& (events[i].events & EPOLLIN) == 0)
			hangUp = true;
	}
	_CheckDeadlines();
	if (hangUp && !fBackendLost) {
		// Let the backend find out itself first (it tells its services);
		// if it does not, the connection is gone all the same.
		fBackend->DispatchPending();
		ConnectionLost();
	}
	return true;
}


void
DisplayServer::_CheckDeadlines()
{
	bigtime_t now = system_time();
	if (!fBackendLost && fBackend->NextDeadline() <= now)
		fBackend->CheckDeadlines(now);
	// Copied: a source may remove itself while it runs.
	std::vector<DeadlineSource*> sources = fDeadlineSources;
	for (DeadlineSource* source : sources) {
		if (source->NextDeadline() <= now)
			source->CheckDeadlines(now);
	}
}


bool
DisplayServer::RunOnServerThread(std::function<void()> work)
{
	return _Enqueue(std::move(work));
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
	fUrgent = true;
	if (std::exchange(fSleeping, false)) {
		lock.unlock();
		_Wake();
		lock.lock();
	}
	bool done = fQueueDone.wait_for(lock, std::chrono::microseconds(timeout),
		[&] { return fHandled >= target || fQuit; });
	return done ? B_OK : B_TIMED_OUT;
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
