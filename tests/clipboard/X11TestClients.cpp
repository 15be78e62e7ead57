/*
 * Drives the X11 clipboard transport on a thread of its own and plays the programs it has to deal
 * with: a requestor, an owner that gives every request the same answer or goes away after
 * announcing a transfer, and a small clipboard manager. The loop alternates between X events,
 * tasks posted from other threads and the transport's deadlines, and sleeps in poll() until one of
 * them is due. The requestor converts selections and collects the answer, whole or by INCR; the
 * manager uses one to copy what the owner offers before taking the clipboard over. Waits for X
 * events share one bounded helper that leaves unrelated events queued. Loop and manager must be
 * started before use, and their threads are joined before their displays are closed.
 */
#include "X11TestClients.h"

#include <X11/Xatom.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <climits>

namespace clipboard_test {

namespace {

// The steady clock keeps a wait's length independent of changes to the system time.
int64_t
NowMs()
{
	return std::chrono::duration_cast<std::chrono::milliseconds>(
		std::chrono::steady_clock::now().time_since_epoch()).count();
}


// Waits (bounded) for an event that predicate accepts; others stay queued.
bool
WaitForEvent(Display* display, int timeoutMs, const std::function<bool(const XEvent&)>& accept,
	XEvent* event)
{
	int64_t end = NowMs() + timeoutMs;
	// Xlib calls the predicate with the display locked, so accept must not call Xlib itself.
	// Callers intern their atoms beforehand and only compare fields in it.
	auto check = [](Display*, XEvent* candidate, XPointer arg) -> Bool {
		return (*reinterpret_cast<const std::function<bool(const XEvent&)>*>(arg))(*candidate);
	};
	for (;;) {
		if (XCheckIfEvent(display, event, check,
				reinterpret_cast<XPointer>(const_cast<std::function<bool(const XEvent&)>*>(&accept))))
			return true;
		int64_t left = end - NowMs();
		if (left <= 0)
			return false;
		pollfd fd = {ConnectionNumber(display), POLLIN, 0};
		// Sleeps in slices of at most 50 ms: with 120 ms left and nothing arriving, it waits about
		// 50, 50 and 20 ms, looking through the queue in between.
		poll(&fd, 1, static_cast<int>(std::min<int64_t>(left, 50)));
		// Moves what has arrived from the socket into Xlib's queue, even if it is not the event
		// wanted; left in the socket, it would make the next poll() return at once.
		XEventsQueued(display, QueuedAfterReading);
	}
}

}	// namespace


// #pragma mark - X11ClipboardLoop


status_t
X11ClipboardLoop::Start(const std::string& display, const char* selection)
{
	// Has to come before other Xlib calls, since the tests use Xlib from several threads.
	XInitThreads();
	IgnoreXErrors();
	fDisplay = XOpenDisplay(display.c_str());
	if (fDisplay == nullptr)
		return B_ERROR;
	fClipboard = std::make_unique<kserver::X11Clipboard>(fDisplay, selection);
	// Opened before the thread exists, so nothing else can be using the display or the transport
	// yet.
	status_t status = fClipboard->Open();
	if (status != B_OK)
		return status;
	fWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
	fThread = std::thread([this] { _Run(); });
	return B_OK;
}


void
X11ClipboardLoop::Stop()
{
	// Makes a second Stop() harmless: a test may stop the loop itself and the fixture's teardown
	// then does so again.
	if (!fThread.joinable())
		return;
	{
		std::lock_guard<std::mutex> lock(fLock);
		fQuit = true;
	}
	// The eventfd keeps its count, so the wake is not lost if the thread has yet to reach poll().
	uint64_t one = 1;
	(void)!write(fWake, &one, sizeof(one));
	fThread.join();
	// Only after the join, as the thread uses both, and before the display it was built on is
	// closed.
	fClipboard.reset();
	XCloseDisplay(fDisplay);
	fDisplay = nullptr;
	close(fWake);
}


// Queues a task for the loop's thread; tasks run in the order they were posted. Returns false and
// drops the task when the thread is not running or has been told to quit.
bool
X11ClipboardLoop::Post(std::function<void()> task)
{
	{
		std::lock_guard<std::mutex> lock(fLock);
		if (fQuit || !fThread.joinable())
			return false;
		fTasks.push_back(std::move(task));
	}
	// Written after the task is queued, so that the thread finds it once woken.
	uint64_t one = 1;
	(void)!write(fWake, &one, sizeof(one));
	return true;
}


// Runs task on the loop's thread and waits up to ten seconds for it to finish; if Post() refuses
// it, returns without running it. Not to be called from the loop's own thread, which would then be
// waiting for itself.
void
X11ClipboardLoop::Call(std::function<void()> task)
{
	std::mutex lock;
	std::condition_variable done;
	bool finished = false;
	if (!Post([&] {
			task();
			std::lock_guard<std::mutex> guard(lock);
			finished = true;
			// Notified with the lock held: the waiter cannot return and destroy the condition
			// variable before this call is over.
			done.notify_all();
		}))
		return;
	std::unique_lock<std::mutex> guard(lock);
	done.wait_for(guard, std::chrono::seconds(10), [&] { return finished; });
}


void
X11ClipboardLoop::Sync()
{
	// The events the round trip brings in are handled after this task; the
	// second call runs after that, the third after what they posted.
	Call([this] { XSync(fDisplay, False); });
	Call([] {});
	Call([] {});
}


// One round handles events, then tasks, then deadlines, then the events that came in meanwhile,
// and flushes. The thread sleeps only when the round ran no task and Xlib's queue is empty.
void
X11ClipboardLoop::_Run()
{
	std::vector<std::function<void()>> tasks;
	for (;;) {
		auto drain = [this] {
			while (XPending(fDisplay) > 0) {
				XEvent event;
				XNextEvent(fDisplay, &event);
				fClipboard->HandleEvent(event);
			}
		};
		drain();
		{
			std::lock_guard<std::mutex> lock(fLock);
			// Tasks still queued at this point are dropped, not run.
			if (fQuit)
				return;
			// Taken out in one go so that they run without the lock and may call Post()
			// themselves. What they post runs in the next round.
			tasks.swap(fTasks);
		}
		for (auto& task : tasks)
			task();
		bool ran = !tasks.empty();
		// Must be empty before the next swap, which would otherwise put tasks already run back
		// into fTasks.
		tasks.clear();
		fClipboard->CheckDeadlines(system_time());
		drain();
		XFlush(fDisplay);
		// XFlush may read events into Xlib's queue, out of poll()'s sight.
		if (ran || XEventsQueued(fDisplay, QueuedAlready) > 0)
			continue;

		bigtime_t deadline = fClipboard->NextDeadline();
		// Deadlines are in microseconds, poll() takes milliseconds. The division is followed by
		// one more, so as not to wake too early and spin: 2500 us left gives 3 ms. A deadline well
		// past gives 0, and no deadline gives -1, a sleep until a wake or an event.
		int timeout = -1;
		if (deadline != B_INFINITE_TIMEOUT)
			timeout = static_cast<int>(std::max<bigtime_t>(0, (deadline - system_time()) / 1000 + 1));
		pollfd fds[2] = {{fWake, POLLIN, 0}, {ConnectionNumber(fDisplay), POLLIN, 0}};
		poll(fds, 2, timeout);
		if (fds[0].revents & POLLIN) {
			// Reading resets the count, however many posts it stands for; otherwise poll() would
			// return at once from then on.
			uint64_t count;
			(void)!read(fWake, &count, sizeof(count));
		}
	}
}


// #pragma mark - TestRequestor


TestRequestor::~TestRequestor()
{
	if (fDisplay != nullptr)
		XCloseDisplay(fDisplay);
}


status_t
TestRequestor::Open(const std::string& display)
{
	fDisplay = XOpenDisplay(display.c_str());
	if (fDisplay == nullptr)
		return B_ERROR;
	XSetWindowAttributes attributes = {};
	// INCR chunks are announced by PropertyNotify, which the server sends only to clients that
	// selected it. SelectionNotify needs no mask.
	attributes.event_mask = PropertyChangeMask;
	fWindow = XCreateWindow(fDisplay, DefaultRootWindow(fDisplay), 0, 0, 1, 1, 0, 0, InputOnly,
		CopyFromParent, CWEventMask, &attributes);
	XSync(fDisplay, False);
	return fWindow != None ? B_OK : B_ERROR;
}


Atom
TestRequestor::Intern(const char* name)
{
	return XInternAtom(fDisplay, name, False);
}


std::string
TestRequestor::Name(Atom atom)
{
	// None is not an atom, and asking the server for its name would be an X error.
	if (atom == None)
		return "None";
	char* name = XGetAtomName(fDisplay, atom);
	std::string result = name != nullptr ? name : "?";
	if (name != nullptr)
		XFree(name);
	return result;
}


// Waits for the answer to one particular conversion. The property is not compared, because an
// owner that refuses puts None there.
bool
TestRequestor::_WaitNotify(Atom selection, Atom target, int timeoutMs, XSelectionEvent* notify)
{
	XEvent event;
	Window window = fWindow;
	if (!WaitForEvent(fDisplay, timeoutMs, [&](const XEvent& e) {
			return e.type == SelectionNotify && e.xselection.requestor == window
				&& e.xselection.selection == selection && e.xselection.target == target;
		}, &event))
		return false;
	*notify = event.xselection;
	return true;
}


// Reads an answer and deletes it from the window, following an INCR transfer to its end. The
// timeout applies to each chunk, not to the whole transfer. On failure, chunks already read stay
// in result.
bool
TestRequestor::_ReadProperty(Atom property, Result* result, int timeoutMs)
{
	Atom type = None;
	int format = 0;
	unsigned long count = 0;
	unsigned long after = 0;
	unsigned char* data = nullptr;
	// The length is large enough to take the property in one read. A complete read also deletes
	// it, which is the owner's signal to write the first INCR chunk.
	if (XGetWindowProperty(fDisplay, fWindow, property, 0, LONG_MAX / 4, True, AnyPropertyType,
			&type, &format, &count, &after, &data) != Success)
		return false;
	bool incremental = type == Intern("INCR");
	auto take = [&] {
		if (data == nullptr)
			return;
		// Xlib returns items of format 32 as longs, whatever a long's size, so they are copied as
		// such. Other formats are counted in bytes: 5 items of format 16 make 10 bytes.
		if (format == 32)
			result->items.insert(result->items.end(), reinterpret_cast<long*>(data),
				reinterpret_cast<long*>(data) + count);
		else
			result->bytes.insert(result->bytes.end(), data, data + count * (format / 8));
		XFree(data);
		data = nullptr;
	};
	// A property that does not exist also ends up here, with type "None" and no data, and counts
	// as read.
	if (!incremental) {
		result->type = Name(type);
		result->format = format;
		take();
		return true;
	}
	// The announcement's value is a size, not content, so it is freed without going into result.
	if (data != nullptr)
		XFree(data);
	data = nullptr;
	Window window = fWindow;
	for (;;) {
		XEvent event;
		if (!WaitForEvent(fDisplay, timeoutMs, [&](const XEvent& e) {
				return e.type == PropertyNotify && e.xproperty.window == window
					&& e.xproperty.atom == property && e.xproperty.state == PropertyNewValue;
			}, &event))
			return false;
		// Deleting the chunk along with the read asks the owner for the next one.
		if (XGetWindowProperty(fDisplay, fWindow, property, 0, LONG_MAX / 4, True,
				AnyPropertyType, &type, &format, &count, &after, &data) != Success)
			return false;
		// No property at all: the event was for a chunk already taken (the
		// INCR announcement's own event comes first). An empty one ends it.
		if (type == None || count == 0) {
			if (data != nullptr)
				XFree(data);
			if (type == None)
				continue;
			return true;
		}
		result->type = Name(type);
		result->format = format;
		take();
	}
}


// Asks for one target and waits for the answer. No answer in time, or one that could not be read,
// leaves answered false; a refusal sets both answered and refused. Each call uses the same
// property, so one conversion has to end before the next begins.
TestRequestor::Result
TestRequestor::Convert(const char* target, int timeoutMs, const char* selection)
{
	Result result;
	Atom selectionAtom = Intern(selection);
	Atom targetAtom = Intern(target);
	Atom property = Intern("TEST_REQUESTOR");
	XConvertSelection(fDisplay, selectionAtom, targetAtom, property, fWindow, CurrentTime);
	XFlush(fDisplay);
	XSelectionEvent notify;
	if (!_WaitNotify(selectionAtom, targetAtom, timeoutMs, &notify))
		return result;
	result.answered = true;
	if (notify.property == None) {
		result.refused = true;
		return result;
	}
	if (!_ReadProperty(notify.property, &result, timeoutMs))
		result.answered = false;
	return result;
}


// Asks for several targets in one MULTIPLE request and returns one result per target, in order. If
// the request as a whole fails, all of them are left unanswered.
std::vector<TestRequestor::Result>
TestRequestor::ConvertMultiple(const std::vector<std::string>& targets, int timeoutMs)
{
	std::vector<long> pairs;
	std::vector<Atom> properties;
	for (size_t i = 0; i < targets.size(); i++) {
		// Each target needs its own property, since the answers are on the window at the same
		// time.
		Atom property = Intern(("TEST_MULTIPLE_" + std::to_string(i)).c_str());
		properties.push_back(property);
		pairs.push_back(static_cast<long>(Intern(targets[i].c_str())));
		pairs.push_back(static_cast<long>(property));
	}
	Atom list = Intern("TEST_MULTIPLE");
	XChangeProperty(fDisplay, fWindow, list, Intern("ATOM_PAIR"), 32, PropModeReplace,
		reinterpret_cast<unsigned char*>(pairs.data()), static_cast<int>(pairs.size()));
	Atom clipboard = Intern("CLIPBOARD");
	Atom multiple = Intern("MULTIPLE");
	XConvertSelection(fDisplay, clipboard, multiple, list, fWindow, CurrentTime);
	XFlush(fDisplay);

	std::vector<Result> results(targets.size());
	XSelectionEvent notify;
	if (!_WaitNotify(clipboard, multiple, timeoutMs, &notify) || notify.property == None)
		return results;
	Result answer;
	// The list is read back because the owner marks refusals in it. Its length is checked before
	// it is indexed by pair.
	if (!_ReadProperty(list, &answer, timeoutMs) || answer.items.size() != pairs.size())
		return results;
	for (size_t i = 0; i < targets.size(); i++) {
		results[i].answered = true;
		// Targets and properties alternate, so the property for target i is item 2i + 1. With two
		// targets the items are T0, P0, T1, P1, and None in item 3 means that the second was
		// refused.
		if (static_cast<Atom>(answer.items[2 * i + 1]) == None) {
			results[i].refused = true;
			continue;
		}
		_ReadProperty(properties[i], &results[i], timeoutMs);
	}
	return results;
}


// Leaves the owner in the middle of an INCR transfer. The read asks for a single 32-bit unit,
// which is the whole announcement; if more were left over, the server would not delete the
// property. Returns false if the owner sent the data whole.
bool
TestRequestor::StartIncrAndStall(const char* target, int timeoutMs)
{
	Atom clipboard = Intern("CLIPBOARD");
	Atom targetAtom = Intern(target);
	Atom property = Intern("TEST_STALL");
	XConvertSelection(fDisplay, clipboard, targetAtom, property, fWindow, CurrentTime);
	XFlush(fDisplay);
	XSelectionEvent notify;
	if (!_WaitNotify(clipboard, targetAtom, timeoutMs, &notify) || notify.property == None)
		return false;
	Atom type = None;
	int format = 0;
	unsigned long count = 0;
	unsigned long after = 0;
	unsigned char* data = nullptr;
	// Delete the INCR property, so the owner writes its first chunk, and
	// never take that one.
	if (XGetWindowProperty(fDisplay, fWindow, notify.property, 0, 1, True, AnyPropertyType,
			&type, &format, &count, &after, &data) != Success)
		return false;
	if (data != nullptr)
		XFree(data);
	XSync(fDisplay, False);
	return type == Intern("INCR");
}


// Destroys the window but keeps the connection open. The sync makes sure that the server has done
// it by the time this returns.
void
TestRequestor::Vanish()
{
	XDestroyWindow(fDisplay, fWindow);
	XSync(fDisplay, False);
	fWindow = None;
}


// #pragma mark - EchoOwner


status_t
EchoOwner::Start(const std::string& display, const std::string& type, const std::string& bytes,
	bool vanishMidTransfer)
{
	// HandleEvent() answers from these, so they are set before Open() and Run().
	fType = type;
	fBytes = bytes;
	fVanish = vanishMidTransfer;
	status_t status = Open(display);
	if (status != B_OK)
		return status;
	Run(100);
	return B_OK;
}


// Pays no attention to the target: even a request for TARGETS gets fBytes under fType.
void
EchoOwner::HandleEvent(const XEvent& event)
{
	if (event.type != SelectionRequest)
		return;
	if (fVanish) {
		// A long, as Xlib expects for format 32. It announces 1 MiB, of which no chunk is ever
		// written.
		long size = 1 << 20;
		XChangeProperty(fDisplay, event.xselectionrequest.requestor,
			event.xselectionrequest.property, Intern("INCR"), 32, PropModeReplace,
			reinterpret_cast<unsigned char*>(&size), 1);
		Notify(event, event.xselectionrequest.property);
		// Only after the notice is out, so that the requestor has accepted the transfer and is
		// left waiting for its first chunk.
		Vanish();
		return;
	}
	Reply(event, Intern(fType.c_str()), 8, fBytes.data(), static_cast<int>(fBytes.size()));
}


// #pragma mark - TinyClipboardManager


status_t
TinyClipboardManager::Start(const std::string& display)
{
	// Fetching has its own connection and window, apart from those on which the manager owns
	// selections and receives requests.
	if (fFetcher.Open(display) != B_OK)
		return B_ERROR;
	fDisplay = XOpenDisplay(display.c_str());
	if (fDisplay == nullptr)
		return B_ERROR;
	fWindow = XCreateSimpleWindow(fDisplay, DefaultRootWindow(fDisplay), 0, 0, 1, 1, 0, 0, 0);
	Atom manager = XInternAtom(fDisplay, "CLIPBOARD_MANAGER", False);
	XSetSelectionOwner(fDisplay, manager, fWindow, CurrentTime);
	XSync(fDisplay, False);
	// XSetSelectionOwner() does not report whether it worked, so the owner is read back. Once
	// Start() succeeds, others can find the manager.
	if (XGetSelectionOwner(fDisplay, manager) != fWindow)
		return B_ERROR;
	fThread = std::thread([this] { _Run(); });
	return B_OK;
}


void
TinyClipboardManager::Stop()
{
	// The thread checks this between waits of at most 100 ms; a save under way is finished first.
	fQuit = true;
	if (fThread.joinable())
		fThread.join();
	if (fDisplay != nullptr)
		XCloseDisplay(fDisplay);
	fDisplay = nullptr;
}


bool
TinyClipboardManager::WaitSaved(int timeoutMs)
{
	std::unique_lock<std::mutex> lock(fLock);
	return fChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return fSaved; });
}


std::vector<std::string>
TinyClipboardManager::SavedTargets()
{
	std::lock_guard<std::mutex> lock(fLock);
	std::vector<std::string> targets;
	for (const auto& [name, data] : fStore)
		targets.push_back(name);
	return targets;
}


bool
TinyClipboardManager::UsedMultiple()
{
	std::lock_guard<std::mutex> lock(fLock);
	return fUsedMultiple;
}


void
TinyClipboardManager::_Run()
{
	while (!fQuit) {
		XEvent event;
		if (!WaitForEvent(fDisplay, 100, [](const XEvent& e) {
				return e.type == SelectionRequest;
			}, &event))
			continue;
		const XSelectionRequestEvent& request = event.xselectionrequest;
		// A request on the manager's selection is taken as a call to save, whatever its target;
		// others ask for what was saved.
		if (request.selection == XInternAtom(fDisplay, "CLIPBOARD_MANAGER", False))
			_Save(request);
		else
			_Serve(request);
	}
}


// Copies the owner's content, answers, then takes the clipboard. The owner has to go on serving
// requests while it waits for the answer, as the fetching happens before that.
void
TinyClipboardManager::_Save(const XSelectionRequestEvent& request)
{
	// What the owner offers, then all of it through MULTIPLE.
	TestRequestor::Result targets = fFetcher.Convert("TARGETS");
	std::vector<std::string> wanted;
	for (long atom : targets.items) {
		std::string name = fFetcher.Name(static_cast<Atom>(atom));
		// These targets describe the selection or steer a request, and are not content worth
		// keeping.
		if (name != "TARGETS" && name != "MULTIPLE" && name != "TIMESTAMP"
			&& name != "SAVE_TARGETS")
			wanted.push_back(name);
	}
	std::vector<TestRequestor::Result> results = fFetcher.ConvertMultiple(wanted);
	{
		// Locked only now, so the slow fetching does not hold up the test's thread.
		std::lock_guard<std::mutex> lock(fLock);
		for (size_t i = 0; i < wanted.size(); i++) {
			if (results[i].answered && !results[i].refused) {
				// The type is kept beside the bytes so that _Serve() can give them out under the
				// same one.
				fStore[wanted[i]] = {results[i].type, results[i].bytes};
				fUsedMultiple = true;
			}
		}
	}

	XEvent reply = {};
	reply.xselection.type = SelectionNotify;
	reply.xselection.requestor = request.requestor;
	reply.xselection.selection = request.selection;
	reply.xselection.target = request.target;
	// A property other than None tells the owner that the request was carried out.
	reply.xselection.property = request.property;
	reply.xselection.time = request.time;
	XSendEvent(fDisplay, request.requestor, False, NoEventMask, &reply);
	XSetSelectionOwner(fDisplay, XInternAtom(fDisplay, "CLIPBOARD", False), fWindow, CurrentTime);
	XSync(fDisplay, False);
	std::lock_guard<std::mutex> lock(fLock);
	// Set only after the sync, so a test that has seen it can shut the old owner down knowing that
	// the takeover request has been processed.
	fSaved = true;
	fChanged.notify_all();
}


void
TinyClipboardManager::_Serve(const XSelectionRequestEvent& request)
{
	XEvent reply = {};
	reply.xselection.type = SelectionNotify;
	reply.xselection.requestor = request.requestor;
	reply.xselection.selection = request.selection;
	reply.xselection.target = request.target;
	// Stands for a refusal, and is replaced only once a property has been written.
	reply.xselection.property = None;
	reply.xselection.time = request.time;
	char* name = XGetAtomName(fDisplay, request.target);
	std::string target = name != nullptr ? name : "";
	if (name != nullptr)
		XFree(name);
	{
		std::lock_guard<std::mutex> lock(fLock);
		if (target == "TARGETS") {
			// TARGETS lists itself as well: with two stored targets, three atoms go out.
			std::vector<long> atoms = {static_cast<long>(request.target)};
			for (const auto& [stored, data] : fStore)
				atoms.push_back(static_cast<long>(XInternAtom(fDisplay, stored.c_str(), False)));
			XChangeProperty(fDisplay, request.requestor, request.property, XA_ATOM, 32,
				PropModeReplace, reinterpret_cast<unsigned char*>(atoms.data()),
				static_cast<int>(atoms.size()));
			reply.xselection.property = request.property;
		} else if (auto found = fStore.find(target); found != fStore.end()) {
			// Goes out in one piece, without INCR, so stored data has to fit into a single X
			// request.
			XChangeProperty(fDisplay, request.requestor, request.property,
				XInternAtom(fDisplay, found->second.first.c_str(), False), 8, PropModeReplace,
				found->second.second.data(), static_cast<int>(found->second.second.size()));
			reply.xselection.property = request.property;
		}
	}
	XSendEvent(fDisplay, request.requestor, False, NoEventMask, &reply);
	XFlush(fDisplay);
}

// The pid the current CLIPBOARD owner's window names (_NET_WM_PID), or
// -1 when nobody owns it or its window does not say.
pid_t
ClipboardOwnerPid(const std::string& displayName)
{
	Display* display = XOpenDisplay(displayName.c_str());
	if (display == nullptr)
		return -1;
	pid_t pid = -1;
	Window owner = XGetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False));
	Atom type = None;
	int format = 0;
	unsigned long count = 0;
	unsigned long after = 0;
	unsigned char* data = nullptr;
	// A property of another type still gives Success, but with no items, so the count is checked
	// as well as the status.
	if (owner != None
		&& XGetWindowProperty(display, owner, XInternAtom(display, "_NET_WM_PID", False), 0, 1,
			False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success
		&& data != nullptr && format == 32 && count == 1)
		pid = static_cast<pid_t>(*reinterpret_cast<long*>(data));
	if (data != nullptr)
		XFree(data);
	XCloseDisplay(display);
	return pid;
}

}	// namespace clipboard_test
