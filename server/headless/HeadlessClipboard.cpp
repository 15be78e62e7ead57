/*
 * Plays a system clipboard inside the process, with fOwner deciding whether content comes from
 * fOffer, from fForeign or from nowhere. Claim and the test calls switch the owner under fLock,
 * and Fetch, Probe and Read answer from that state. Callbacks run after the lock is released, so
 * they may call back into the clipboard. Requests to a hung owner are parked in fWaiting until
 * AnswerHung runs them.
 */
#include "HeadlessClipboard.h"

namespace kserver {

void
HeadlessClipboard::SetEvents(ClipboardEvents* events)
{
	std::lock_guard<std::mutex> lock(fLock);
	fEvents = events;
}


void
HeadlessClipboard::Claim(std::shared_ptr<const ClipboardOffer> offer)
{
	std::lock_guard<std::mutex> lock(fLock);
	fOwner = Owner::Here;
	fOffer = std::move(offer);
	// Targets lists whatever fForeign holds, so the old entries must go. Claim does not call
	// _Changed: only changes by others are reported.
	fForeign.clear();
}


void
HeadlessClipboard::Fetch(FetchDone done)
{
	ClipboardContent content;
	status_t status = B_OK;
	bool vanished = false;
	{
		std::lock_guard<std::mutex> lock(fLock);
		fFetches++;
		if (fOwner == Owner::Foreign && fHung) {
			// The closure keeps its own copy of done. Its outcome is fixed now: even if this
			// process claims the clipboard meanwhile, the request ends with B_TIMED_OUT.
			fWaiting.push_back([done] { done(B_TIMED_OUT, {}); });
			return;
		}
		switch (fOwner) {
			case Owner::Nobody:
				status = B_ENTRY_NOT_FOUND;
				break;
			case Owner::Here:
				content.hasAttributeData = true;
				content.attributeData = fOffer->AttributeData();
				break;
			case Owner::Foreign:
			{
				if (fVanishDuringFetch) {
					// The flag works once, and only a fetch that reaches a foreign owner that is
					// not hung uses it up.
					fVanishDuringFetch = false;
					fOwner = Owner::Nobody;
					fForeign.clear();
					status = B_ERROR;
					vanished = true;
					break;
				}
				auto found = fForeign.find(ClipboardOffer::kAttributeTarget);
				if (found != fForeign.end()) {
					content.hasAttributeData = true;
					content.attributeData = found->second;
					break;
				}
				// The first match in TextTargets order wins. If none matches, the fetch still
				// succeeds, with neither hasText nor hasAttributeData set.
				for (const std::string& target : ClipboardOffer::TextTargets()) {
					found = fForeign.find(target);
					if (found == fForeign.end())
						continue;
					std::string_view bytes(reinterpret_cast<const char*>(found->second.data()),
						found->second.size());
					content.hasText = true;
					content.text = target == "STRING" ? ClipboardOffer::Latin1ToUtf8(bytes)
						: std::string(bytes);
					break;
				}
				break;
			}
		}
	}
	// _Changed takes fLock itself, so it has to wait until the block above has released it.
	// Watchers hear of the loss before the fetch reports B_ERROR.
	if (vanished)
		_Changed();
	done(status, std::move(content));
}


void
HeadlessClipboard::Probe(ProbeDone done)
{
	status_t status = B_OK;
	bool offered = false;
	{
		std::lock_guard<std::mutex> lock(fLock);
		fFetches++;
		switch (fOwner) {
			case Owner::Nobody:
				status = B_ENTRY_NOT_FOUND;
				break;
			case Owner::Here:
				offered = fOffer->HoldsAttributes();
				break;
			case Owner::Foreign:
				// Only a foreign owner can hang; content claimed here is still probed at once.
				if (fHung) {
					fWaiting.push_back([done] { done(B_TIMED_OUT, false); });
					return;
				}
				offered = fForeign.contains(ClipboardOffer::kAttributeTarget);
				break;
		}
	}
	done(status, offered);
}


void
HeadlessClipboard::HangForeign()
{
	std::lock_guard<std::mutex> lock(fLock);
	fHung = true;
}


void
HeadlessClipboard::AnswerHung()
{
	std::vector<std::function<void()>> waiting;
	{
		std::lock_guard<std::mutex> lock(fLock);
		fHung = false;
		// Swapping empties the list under the lock and lets the answers run outside it. A request
		// made from within an answer finds fHung already false, unless HangForeign was called
		// again.
		waiting.swap(fWaiting);
	}
	for (auto& answer : waiting)
		answer();
}


int32
HeadlessClipboard::Waiting() const
{
	std::lock_guard<std::mutex> lock(fLock);
	return static_cast<int32>(fWaiting.size());
}


void
HeadlessClipboard::SetForeign(std::map<std::string, ClipboardBytes> targets)
{
	{
		std::lock_guard<std::mutex> lock(fLock);
		fOwner = Owner::Foreign;
		fOffer.reset();
		fForeign = std::move(targets);
	}
	_Changed();
}


void
HeadlessClipboard::SetForeign(const std::string& target, const std::string& bytes)
{
	SetForeign({{target, ClipboardBytes(bytes.begin(), bytes.end())}});
}


void
HeadlessClipboard::ClearForeign()
{
	{
		std::lock_guard<std::mutex> lock(fLock);
		fOwner = Owner::Nobody;
		fOffer.reset();
		fForeign.clear();
	}
	_Changed();
}


void
HeadlessClipboard::VanishDuringNextFetch()
{
	std::lock_guard<std::mutex> lock(fLock);
	fVanishDuringFetch = true;
}


bool
HeadlessClipboard::IsOwnedHere() const
{
	std::lock_guard<std::mutex> lock(fLock);
	return fOwner == Owner::Here;
}


std::vector<std::string>
HeadlessClipboard::Targets() const
{
	std::lock_guard<std::mutex> lock(fLock);
	std::vector<std::string> targets;
	if (fOwner == Owner::Here)
		targets = fOffer->Targets();
	for (const auto& [target, bytes] : fForeign)
		targets.push_back(target);
	return targets;
}


bool
HeadlessClipboard::Read(const std::string& target, ClipboardBytes* bytes,
	std::string* type) const
{
	std::lock_guard<std::mutex> lock(fLock);
	if (fOwner == Owner::Here) {
		ClipboardOffer::Conversion conversion;
		// A target the offer cannot convert returns false and leaves bytes and type untouched.
		if (!fOffer->Convert(target, &conversion))
			return false;
		*bytes = *conversion.bytes;
		if (type != nullptr)
			*type = conversion.type;
		return true;
	}
	auto found = fForeign.find(target);
	if (fOwner != Owner::Foreign || found == fForeign.end())
		return false;
	*bytes = found->second;
	if (type != nullptr)
		*type = target;
	return true;
}


int32
HeadlessClipboard::Fetches() const
{
	std::lock_guard<std::mutex> lock(fLock);
	return fFetches;
}


void
HeadlessClipboard::_Changed()
{
	ClipboardEvents* events;
	{
		std::lock_guard<std::mutex> lock(fLock);
		// The pointer is copied under the lock and called without it, since a watcher that fetches
		// at once would otherwise deadlock on fLock.
		events = fEvents;
	}
	if (events != nullptr)
		events->ClipboardChanged();
}

}	// namespace kserver
