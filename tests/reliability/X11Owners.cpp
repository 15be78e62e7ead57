#include <X11/Xlib.h>
#include <X11/Xatom.h>

#include "X11Owners.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace reliability_test {

namespace {

const char* const kPrivateTarget = "application/x-kestrine-attribute";
constexpr size_t kChunk = 64 * 1024;


// The next event, waiting at most timeoutMs; false when none came.
bool
NextEvent(Display* display, int timeoutMs, XEvent* event)
{
	if (XPending(display) == 0) {
		pollfd fd = {ConnectionNumber(display), POLLIN, 0};
		poll(&fd, 1, timeoutMs);
		if (XPending(display) == 0)
			return false;
	}
	XNextEvent(display, event);
	return true;
}


void
Notify(Display* display, const XSelectionRequestEvent& request, Atom property)
{
	XEvent reply = {};
	reply.xselection.type = SelectionNotify;
	reply.xselection.requestor = request.requestor;
	reply.xselection.selection = request.selection;
	reply.xselection.target = request.target;
	reply.xselection.property = property;
	reply.xselection.time = request.time;
	XSendEvent(display, request.requestor, False, NoEventMask, &reply);
	XFlush(display);
}


Atom
PropertyOf(const XSelectionRequestEvent& request)
{
	return request.property != None ? request.property : request.target;
}


void
AnswerTargets(Display* display, const XSelectionRequestEvent& request,
	const std::vector<Atom>& targets)
{
	XChangeProperty(display, request.requestor, PropertyOf(request), XA_ATOM, 32,
		PropModeReplace, reinterpret_cast<const unsigned char*>(targets.data()),
		static_cast<int>(targets.size()));
	Notify(display, request, PropertyOf(request));
}


void
AnswerBytes(Display* display, const XSelectionRequestEvent& request, Atom type,
	const std::string& bytes)
{
	XChangeProperty(display, request.requestor, PropertyOf(request), type, 8, PropModeReplace,
		reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
	Notify(display, request, PropertyOf(request));
}


// Takes CLIPBOARD with window; false when another client holds it after.
bool
Claim(Display* display, Window window)
{
	Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
	XSetSelectionOwner(display, clipboard, window, CurrentTime);
	XSync(display, False);
	return XGetSelectionOwner(display, clipboard) == window;
}


void
AnswerThrashing(Display* display, const XSelectionRequestEvent& request, bool attributes,
	const std::string& data)
{
	const Atom targetsAtom = XInternAtom(display, "TARGETS", False);
	const Atom privateAtom = XInternAtom(display, kPrivateTarget, False);
	const Atom textAtom = XInternAtom(display, "UTF8_STRING", False);
	if (request.target == targetsAtom)
		AnswerTargets(display, request, {targetsAtom, attributes ? privateAtom : textAtom});
	else if (attributes && request.target == privateAtom)
		AnswerBytes(display, request, privateAtom, data);
	else if (!attributes && request.target == textAtom)
		AnswerBytes(display, request, textAtom, "plain text from elsewhere");
	else
		Notify(display, request, None);
}

}	// namespace


void
IgnoreXErrors()
{
	XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
}


// #pragma mark - HalfwayOwner


status_t
HalfwayOwner::Start(const std::string& display, std::string payload, int chunksBeforeQuitting)
{
	fPayload = std::move(payload);
	fChunks = chunksBeforeQuitting;
	fDisplay = XOpenDisplay(display.c_str());
	if (fDisplay == nullptr)
		return B_ERROR;
	fWindow = XCreateSimpleWindow(fDisplay, DefaultRootWindow(fDisplay), 0, 0, 1, 1, 0, 0, 0);
	if (!Claim(fDisplay, fWindow))
		return B_ERROR;
	fThread = std::thread([this] { _Run(); });
	return B_OK;
}


void
HalfwayOwner::Stop()
{
	fQuit = true;
	if (fThread.joinable())
		fThread.join();
	if (fDisplay != nullptr)
		XCloseDisplay(fDisplay);
	fDisplay = nullptr;
}


void
HalfwayOwner::_Run()
{
	const Atom targetsAtom = XInternAtom(fDisplay, "TARGETS", False);
	const Atom privateAtom = XInternAtom(fDisplay, kPrivateTarget, False);
	const Atom incrAtom = XInternAtom(fDisplay, "INCR", False);
	::Window requestor = None;
	Atom property = None;
	size_t sent = 0;
	int chunks = 0;
	while (!fQuit) {
		XEvent event;
		if (!NextEvent(fDisplay, 50, &event))
			continue;
		if (event.type == SelectionRequest) {
			const XSelectionRequestEvent& request = event.xselectionrequest;
			if (request.target == targetsAtom) {
				AnswerTargets(fDisplay, request, {targetsAtom, privateAtom});
			} else if (request.target == privateAtom && requestor == None) {
				requestor = request.requestor;
				property = PropertyOf(request);
				XSelectInput(fDisplay, requestor, PropertyChangeMask);
				long size = static_cast<long>(fPayload.size());
				XChangeProperty(fDisplay, requestor, property, incrAtom, 32, PropModeReplace,
					reinterpret_cast<unsigned char*>(&size), 1);
				Notify(fDisplay, request, property);
			} else {
				Notify(fDisplay, request, None);
			}
		} else if (event.type == PropertyNotify && requestor != None
			&& event.xproperty.window == requestor && event.xproperty.atom == property
			&& event.xproperty.state == PropertyDelete) {
			if (chunks == fChunks) {
				// Gone in the middle: the connection closes, the clipboard
				// has no owner, and the transfer never ends.
				XCloseDisplay(fDisplay);
				fDisplay = nullptr;
				fVanished = true;
				return;
			}
			size_t length = std::min(kChunk, fPayload.size() - sent);
			XChangeProperty(fDisplay, requestor, property, privateAtom, 8, PropModeReplace,
				reinterpret_cast<const unsigned char*>(fPayload.data() + sent),
				static_cast<int>(length));
			XFlush(fDisplay);
			sent += length;
			chunks++;
		}
	}
}


// #pragma mark - ThrashingOwner


status_t
ThrashingOwner::Start(const std::string& display, std::string attributeData, int changes)
{
	fData = std::move(attributeData);
	fChanges = changes;
	fDisplay = XOpenDisplay(display.c_str());
	if (fDisplay == nullptr)
		return B_ERROR;
	fWindow = XCreateSimpleWindow(fDisplay, DefaultRootWindow(fDisplay), 0, 0, 1, 1, 0, 0, 0);
	fThread = std::thread([this] { _Run(); });
	return B_OK;
}


bool
ThrashingOwner::WaitChanged(int timeoutMs)
{
	auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
	while (!fDone.load()) {
		if (std::chrono::steady_clock::now() > deadline)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	return true;
}


void
ThrashingOwner::Stop()
{
	fQuit = true;
	if (fThread.joinable())
		fThread.join();
	if (fDisplay != nullptr)
		XCloseDisplay(fDisplay);
	fDisplay = nullptr;
}


void
ThrashingOwner::_Run()
{
	// Attributes and text by turns, ending with attributes.
	int made = 0;
	bool attributes = true;
	fDone = fChanges == 0;
	auto nextChange = std::chrono::steady_clock::now();
	while (!fQuit) {
		auto now = std::chrono::steady_clock::now();
		if (made < fChanges && now >= nextChange) {
			attributes = (fChanges - 1 - made) % 2 == 0;
			Claim(fDisplay, fWindow);
			if (++made == fChanges)
				fDone = true;
			// A few milliseconds apart, so that requests get answers in
			// between.
			nextChange = now + std::chrono::milliseconds(3);
		}
		XEvent event;
		if (NextEvent(fDisplay, 1, &event) && event.type == SelectionRequest)
			AnswerThrashing(fDisplay, event.xselectionrequest, attributes, fData);
	}
}



status_t
SilentReclaimer::Start(const std::string& display, std::chrono::milliseconds period)
{
	fPeriod = period;
	fDisplay = XOpenDisplay(display.c_str());
	if (fDisplay == nullptr)
		return B_ERROR;
	fWindow = XCreateSimpleWindow(fDisplay, DefaultRootWindow(fDisplay), 0, 0, 1, 1, 0, 0, 0);
	fThread = std::thread([this] { _Run(); });
	return B_OK;
}


void
SilentReclaimer::Stop()
{
	fQuit = true;
	if (fThread.joinable())
		fThread.join();
	if (fDisplay != nullptr)
		XCloseDisplay(fDisplay);
	fDisplay = nullptr;
}


void
SilentReclaimer::_Run()
{
	auto nextClaim = std::chrono::steady_clock::now();
	while (!fQuit) {
		auto now = std::chrono::steady_clock::now();
		if (now >= nextClaim) {
			Claim(fDisplay, fWindow);
			fClaims++;
			nextClaim = now + fPeriod;
		}
		// Requests are read and left unanswered.
		XEvent event;
		NextEvent(fDisplay, 10, &event);
	}
}

}	// namespace reliability_test
