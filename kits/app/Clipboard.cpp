/*
 * Keeps a private data message in step with a process-wide clipboard service by comparing
 * generation counts. Lock downloads when the counts differ, callers then edit the message in
 * place, and Commit flattens it, publishes it and adopts the count that Publish returns. fLock
 * guards the message, while fWatchLock separately guards the watcher list, so watching works
 * without holding the clipboard. The service connection is made on first use and also registers
 * the listener that drives watcher notifications.
 */
#include <Clipboard.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include <AppDefs.h>
#include <ServerDoor.h>

// Never deleted: the display server's thread may report a change while the
// process exits.
BClipboard* be_clipboard = new BClipboard("system");


BClipboard::BClipboard(const char* name, bool)
	:
	fName(name)
{
}


BClipboard::~BClipboard()
{
	// Still null when nothing ever needed the service, in which case no listener was registered.
	// Otherwise the listener captured this object and has to go with it.
	if (fService != nullptr)
		fService->RemoveListener(fListener);
}


kserver::SystemClipboard&
BClipboard::_Service()
{
	// Threads racing for the first use wait here until both the pointer and the listener id are
	// set.
	std::call_once(fConnected, [this] {
		fService = &kserver::SystemClipboard::Clipboard();
		fListener = fService->AddListener([this] { _Notify(); });
	});
	return *fService;
}


uint32
BClipboard::LocalCount() const
{
	// Cut to 32 bits for callers; Commit and _Download compare the full 64-bit count.
	return static_cast<uint32>(fLocalGeneration.load());
}


uint32
BClipboard::SystemCount() const
{
	return static_cast<uint32>(const_cast<BClipboard*>(this)->_Service().Generation());
}


status_t
BClipboard::StartWatching(BMessenger target)
{
	if (!target.IsValid())
		return B_BAD_VALUE;
	// Without the connection no listener exists, so a program that only watches would hear
	// nothing.
	_Service();
	std::lock_guard<std::mutex> lock(fWatchLock);
	// A target added twice still gets one message per change.
	if (std::find(fWatchers.begin(), fWatchers.end(), target) == fWatchers.end())
		fWatchers.push_back(target);
	return B_OK;
}


status_t
BClipboard::StopWatching(BMessenger target)
{
	std::lock_guard<std::mutex> lock(fWatchLock);
	auto found = std::find(fWatchers.begin(), fWatchers.end(), target);
	if (found == fWatchers.end())
		return B_BAD_VALUE;
	fWatchers.erase(found);
	return B_OK;
}


void
BClipboard::_Notify()
{
	std::lock_guard<std::mutex> lock(fWatchLock);
	// Only B_BAD_PORT_ID drops a watcher; one whose send fails in another way stays for the next
	// change.
	std::erase_if(fWatchers, [](const BMessenger& watcher) {
		BMessage changed(B_CLIPBOARD_CHANGED);
		return watcher.SendMessage(&changed) == B_BAD_PORT_ID;
	});
}


bool
BClipboard::Lock()
{
	if (!fLock.Lock())
		return false;
	// A nested lock keeps what the outer one brought.
	if (fLock.CountLocks() == 1)
		_Download(false);
	return true;
}


void
BClipboard::Unlock()
{
	fLock.Unlock();
}


bool
BClipboard::IsLocked() const
{
	return fLock.IsLocked();
}


BMessage*
BClipboard::Data() const
{
	if (!fLock.IsLocked())
		return nullptr;
	return const_cast<BMessage*>(&fData);
}


status_t
BClipboard::Clear()
{
	if (!fLock.IsLocked())
		return B_NOT_ALLOWED;
	fData.MakeEmpty();
	return B_OK;
}


status_t
BClipboard::Commit()
{
	return Commit(false);
}


status_t
BClipboard::Commit(bool failIfChanged)
{
	if (!fLock.IsLocked())
		return B_NOT_ALLOWED;
	kserver::SystemClipboard& service = _Service();
	// If Lock brought count 7 and another program has since made it 8, this fails and leaves the
	// data message as edited.
	if (failIfChanged && service.Generation() != fLocalGeneration.load())
		return B_ERROR;

	std::vector<uint8> flattened;
	if (fData.Flatten(&flattened) != B_OK)
		return B_BAD_VALUE;
	// Stays unset without a text field, which differs from a field holding zero bytes.
	std::optional<std::string> text;
	const void* bytes = nullptr;
	ssize_t size = 0;
	if (fData.FindData(kserver::ClipboardOffer::kTextField, B_MIME_TYPE, &bytes, &size) == B_OK)
		text.emplace(static_cast<const char*>(bytes), static_cast<size_t>(size));
	BMessage attribute;
	bool holdsAttributes
		= fData.FindMessage(kserver::ClipboardOffer::kAttributeTarget, 0, &attribute) == B_OK;
	auto offer = std::make_shared<const kserver::ClipboardOffer>(std::move(flattened),
		std::move(text), holdsAttributes);
	// Taking over the new count keeps the next Lock from downloading our own commit again.
	fLocalGeneration = service.Publish(std::move(offer));
	return B_OK;
}


status_t
BClipboard::Revert()
{
	if (!fLock.IsLocked())
		return B_NOT_ALLOWED;
	_Download(true);
	return B_OK;
}


void
BClipboard::_Download(bool force)
{
	kserver::SystemClipboard& service = _Service();
	// Read before fetching: a change during the fetch then shows as a newer
	// count at the next Lock.
	uint64_t generation = service.Generation();
	if (!force && generation == fLocalGeneration.load())
		return;
	// Stored even if the fetch below fails, so a silent owner is not asked again until the count
	// changes or Revert forces it.
	fLocalGeneration = generation;

	if (auto offer = service.LocalOffer(generation)) {
		const kserver::ClipboardBytes& bytes = offer->AttributeData();
		if (fData.Unflatten(reinterpret_cast<const char*>(bytes.data()),
				static_cast<ssize_t>(bytes.size())) != B_OK)
			fData.MakeEmpty();
		return;
	}

	// Emptied first, so a failed fetch or empty text leaves no old contents behind.
	fData.MakeEmpty();
	fData.what = 0;
	kserver::ClipboardContent content;
	if (service.Fetch(&content) != B_OK)
		return;
	if (content.hasAttributeData) {
		// Unflatten leaves the message empty when the bytes are no message.
		fData.Unflatten(reinterpret_cast<const char*>(content.attributeData.data()),
			static_cast<ssize_t>(content.attributeData.size()));
	} else if (content.hasText && !content.text.empty()) {
		fData.AddData(kserver::ClipboardOffer::kTextField, B_MIME_TYPE, content.text.data(),
			static_cast<ssize_t>(content.text.size()), false);
	}
}


status_t
BClipboard::ProbeAttributes(BMessenger target, uint32 what)
{
	if (!target.IsValid())
		return B_BAD_VALUE;
	// The callback holds copies of its arguments, not this object. A failed probe is answered with
	// false.
	_Service().Probe([target, what](status_t status, bool offersAttributes) {
		BMessage answer(what);
		answer.AddBool("attributes", status == B_OK && offersAttributes);
		target.SendMessage(&answer);
	});
	return B_OK;
}


void
BClipboard::KeepAfterExit()
{
	kserver::SystemClipboard::KeepAfterExit();
}


bool
BClipboard::IsKeeperStart(int argc, char** argv)
{
	return argc == 2 && strcmp(argv[1], kserver::SystemClipboard::KeeperFlag()) == 0;
}


int
BClipboard::RunKeeper()
{
	return kserver::SystemClipboard::RunKeeper();
}
