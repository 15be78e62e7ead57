#pragma once

// The headless backend's system clipboard: in this process only, with the
// meaning of the X11 one (an owner, targets, changes by "other programs"),
// and a test API that plays those other programs.
//
// Implements:    ownership by this process, fetches from another owner
//                (private target, else text), changes by others reported,
//                an owner that goes away, also in the middle of a fetch.
//                A foreign owner that hangs: requests wait until the test
//                plays their deadline.
// Does not:      transfer sizes, a clipboard manager (nothing outlives the
//                process, so HandOver is done at once).
//
// Thread contract: any thread may call any member; one mutex guards the
// state, and changes are reported after it is released.

#include <map>
#include <mutex>
#include <functional>
#include <string>
#include <vector>

#include "../ClipboardTransport.h"

namespace kserver {

class HeadlessClipboard : public ClipboardTransport {
public:
	void SetEvents(ClipboardEvents* events) override;
	void Claim(std::shared_ptr<const ClipboardOffer> offer) override;
	void Fetch(FetchDone done) override;
	void Probe(ProbeDone done) override;
	void HandOver(std::function<void()> done) override { done(); }

	// Test API: what other programs do. Each call is one change of the
	// clipboard, reported to the watchers.
	//
	// Another program takes the clipboard, offering each target's bytes
	// (raw, under the target's own name as their type).
	void SetForeign(std::map<std::string, ClipboardBytes> targets);
	void SetForeign(const std::string& target, const std::string& bytes);
	// The owner, this process or another, goes away: nobody owns it.
	void ClearForeign();
	// The next fetch from another owner finds it going away mid-transfer:
	// that fetch fails and nobody owns the clipboard afterwards.
	void VanishDuringNextFetch();
	// From now on another owner answers nothing: fetches and probes wait
	// until AnswerHung, which ends them as their deadline would
	// (B_TIMED_OUT) and lets the owner answer again.
	void HangForeign();
	void AnswerHung();
	// Requests now waiting for a hung owner.
	int32 Waiting() const;

	// As another program sees it: whether this process owns the clipboard,
	// the targets the owner offers (none when nobody owns it) and the bytes
	// under one (false when not offered; type as the owner writes it).
	bool IsOwnedHere() const;
	std::vector<std::string> Targets() const;
	bool Read(const std::string& target, ClipboardBytes* bytes,
		std::string* type = nullptr) const;
	// Fetches and probes that reached this clipboard so far; reading back
	// this process's own content must not be one.
	int32 Fetches() const;

private:
	enum class Owner { Nobody, Here, Foreign };

	void _Changed();

	mutable std::mutex fLock;
	ClipboardEvents* fEvents = nullptr;
	Owner fOwner = Owner::Nobody;
	std::shared_ptr<const ClipboardOffer> fOffer;
	std::map<std::string, ClipboardBytes> fForeign;
	bool fVanishDuringFetch = false;
	bool fHung = false;
	std::vector<std::function<void()>> fWaiting;
	int32 fFetches = 0;
};

}	// namespace kserver
