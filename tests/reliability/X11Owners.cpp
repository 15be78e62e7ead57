/*
 * Runs three badly behaved clipboard owners through the hooks of a shared base class. Each Start
 * stores its settings, opens the connection and then calls Run, so HandleEvent and Idle find their
 * fields ready. Where requests are answered, HandleEvent sends data through Reply and refuses with
 * Notify and None, while Idle makes the timed claims. What a test polls meanwhile is kept in
 * atomics, because the owner works on a thread of its own.
 */
#include <X11/Xlib.h>
#include <X11/Xatom.h>

#include "X11Owners.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "Wait.h"

namespace reliability_test {

namespace {

const char* const kPrivateTarget = "application/x-kestrine-attribute";
constexpr size_t kChunk = 64 * 1024;


long long
NowUs()
{
	return std::chrono::duration_cast<std::chrono::microseconds>(
		std::chrono::steady_clock::now().time_since_epoch()).count();
}

}	// namespace


// #pragma mark - HalfwayOwner


status_t
HalfwayOwner::Start(const std::string& display, std::string payload, int chunksBeforeQuitting)
{
	fPayload = std::move(payload);
	fChunks = chunksBeforeQuitting;
	status_t status = Open(display);
	if (status != B_OK)
		return status;
	Run();
	return B_OK;
}


void
HalfwayOwner::HandleEvent(const XEvent& event)
{
	const Atom privateAtom = Intern(kPrivateTarget);
	if (event.type == SelectionRequest) {
		const XSelectionRequestEvent& request = event.xselectionrequest;
		const Atom targetsAtom = Intern("TARGETS");
		if (request.target == targetsAtom) {
			std::vector<Atom> targets{targetsAtom, privateAtom};
			Reply(event, XA_ATOM, 32, targets.data(), static_cast<int>(targets.size()));
		} else if (request.target == privateAtom && fRequestor == None) {
			// This is not reset afterwards, so one transfer is served and later requests for the
			// private target are refused.
			fRequestor = request.requestor;
			fProperty = PropertyOf(event);
			// The requestor's deletions of the property drive the transfer. Selecting them after
			// the reply could miss the first one, and no chunk would ever follow.
			XSelectInput(fDisplay, fRequestor, PropertyChangeMask);
			long size = static_cast<long>(fPayload.size());
			Reply(event, Intern("INCR"), 32, &size, 1);
		} else {
			Notify(event, None);
		}
	} else if (event.type == PropertyNotify && fRequestor != None
		&& event.xproperty.window == fRequestor && event.xproperty.atom == fProperty
		&& event.xproperty.state == PropertyDelete) {
		// The first deletion acknowledges the INCR reply, not a chunk. With fChunks at 2, the
		// first two deletions each bring a chunk and the third ends the connection.
		if (fChunksSent == fChunks) {
			// Gone in the middle: the connection closes, the clipboard has
			// no owner, and the transfer never ends.
			Vanish();
			fVanished = true;
			return;
		}
		// A payload of 100000 bytes goes out as 65536 and then 34464. Past its end the length is
		// 0, which ICCCM reads as a completed transfer, so the payload must outlast the chunk
		// count.
		size_t length = std::min(kChunk, fPayload.size() - fSent);
		XChangeProperty(fDisplay, fRequestor, fProperty, privateAtom, 8, PropModeReplace,
			reinterpret_cast<const unsigned char*>(fPayload.data() + fSent),
			static_cast<int>(length));
		XFlush(fDisplay);
		fSent += length;
		fChunksSent++;
	}
}


// #pragma mark - ThrashingOwner


status_t
ThrashingOwner::Start(const std::string& display, std::string attributeData, int changes)
{
	fData = std::move(attributeData);
	fChanges = changes;
	// With no changes to make, Idle would never set this and WaitChanged would run into its
	// timeout.
	fDone = fChanges == 0;
	fNextChangeUs = NowUs();
	status_t status = Open(display, false);
	if (status != B_OK)
		return status;
	Run(1);
	return B_OK;
}


bool
ThrashingOwner::WaitChanged(int timeoutMs)
{
	return kestrine_test::WaitUntil([this] { return fDone.load(); },
		std::chrono::milliseconds(timeoutMs));
}


void
ThrashingOwner::Idle()
{
	// Attributes and text by turns, ending with attributes.
	long long now = NowUs();
	if (fMade < fChanges && now >= fNextChangeUs) {
		// Counted back from the last change: with fChanges at 4 the turns are text, attributes,
		// text, attributes.
		fAttributes = (fChanges - 1 - fMade) % 2 == 0;
		Claim();
		if (++fMade == fChanges)
			fDone = true;
		// A few milliseconds apart, so that requests get answers in
		// between.
		fNextChangeUs = now + 3000;
	}
}


void
ThrashingOwner::HandleEvent(const XEvent& event)
{
	if (event.type != SelectionRequest)
		return;
	const XSelectionRequestEvent& request = event.xselectionrequest;
	const Atom targetsAtom = Intern("TARGETS");
	const Atom privateAtom = Intern(kPrivateTarget);
	const Atom textAtom = Intern("UTF8_STRING");
	if (request.target == targetsAtom) {
		std::vector<Atom> targets{targetsAtom, fAttributes ? privateAtom : textAtom};
		Reply(event, XA_ATOM, 32, targets.data(), static_cast<int>(targets.size()));
	} else if (fAttributes && request.target == privateAtom) {
		Reply(event, privateAtom, 8, fData.data(), static_cast<int>(fData.size()));
	} else if (!fAttributes && request.target == textAtom) {
		const std::string text = "plain text from elsewhere";
		Reply(event, textAtom, 8, text.data(), static_cast<int>(text.size()));
	} else {
		// Also reached when the clipboard changed hands between a requestor's TARGETS query and
		// its request for the data.
		Notify(event, None);
	}
}



// #pragma mark - SilentReclaimer


status_t
SilentReclaimer::Start(const std::string& display, std::chrono::milliseconds period)
{
	fPeriod = period;
	fNextClaim = std::chrono::steady_clock::now();
	status_t status = Open(display, false);
	if (status != B_OK)
		return status;
	Run(10);
	return B_OK;
}


void
SilentReclaimer::Idle()
{
	auto now = std::chrono::steady_clock::now();
	if (now >= fNextClaim) {
		Claim();
		fClaims++;
		// Measured from this claim, so a late call does not bring a burst of catch-up claims.
		fNextClaim = now + fPeriod;
	}
}

}	// namespace reliability_test
