#pragma once

// The system clipboard: one data message shared with every program on the
// desktop (the X11 CLIPBOARD selection, or the headless display's
// in-process clipboard).
//
// Contract:
// - Lock() before Clear, Data, Commit and Revert; Unlock() after. The lock
//   is a BLocker: it nests for the thread that holds it, and other threads
//   wait. Lock is true when the calling thread now holds the clipboard.
// - Lock brings the data message up to date when the clipboard changed
//   since this object last saw it: from this process's own commit without
//   asking anybody, else from the program that owns the clipboard, with a
//   bounded wait (a program that does not answer costs at most a few
//   seconds once per change). What another program offers is untrusted:
//   its private attribute data is the whole data message if it parses and
//   an empty one if not; text it offers instead becomes a "text/plain"
//   field (B_MIME_TYPE, UTF-8). When nothing can be had, the data message
//   is empty.
// - Changes to Data() that are not committed stay in this object until a
//   change of the clipboard or Revert replaces them.
// - Commit publishes the data message (its "text/plain" field also as
//   text for other programs) and never waits for another program.
// - Every change, by this process or another, sends B_CLIPBOARD_CHANGED to
//   each watcher (no fields). Watchers whose looper is gone are dropped.
//   StartWatching and StopWatching may be called from any thread, locked
//   or not.
// - Every BClipboard speaks for the system clipboard; the name is kept for
//   Name() only.
//
// be_clipboard exists for the whole life of the process and is never
// deleted.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include <Locker.h>
#include <Message.h>
#include <Messenger.h>
#include <String.h>
#include <SupportDefs.h>

namespace kserver {
class SystemClipboard;
}

class BClipboard {
public:
	explicit BClipboard(const char* name, bool transient = false);
	~BClipboard();
	BClipboard(const BClipboard&) = delete;
	BClipboard& operator=(const BClipboard&) = delete;

	const char* Name() const { return fName.String(); }

	// Changes of the clipboard: the count this object's data message
	// reflects, and the system's count now.
	uint32 LocalCount() const;
	uint32 SystemCount() const;

	// B_OK, or B_BAD_VALUE for an invalid messenger (StartWatching) or one
	// that is not watching (StopWatching).
	status_t StartWatching(BMessenger target);
	status_t StopWatching(BMessenger target);

	bool Lock();
	void Unlock();
	// True when the calling thread holds the clipboard.
	bool IsLocked() const;

	// These need the lock: B_NOT_ALLOWED without it.
	status_t Clear();
	// B_ERROR with failIfChanged when the clipboard changed since Lock
	// brought the data message up to date; B_BAD_VALUE when the data
	// message cannot be flattened.
	status_t Commit();
	status_t Commit(bool failIfChanged);
	// Drops uncommitted changes: the data message as the clipboard holds it.
	status_t Revert();

	// The data message, owned by the clipboard; nullptr unless the calling
	// thread holds the lock. Valid until it unlocks.
	BMessage* Data() const;

	// Asks, without waiting for anybody and without the lock, whether the
	// clipboard holds attribute items (messages under the private
	// attribute field): for this process's own contents that is known
	// here; another program is asked only whether it offers that field
	// (its bytes are taken, and checked, when Lock fetches them). target
	// then gets one message what with "attributes" (bool); B_BAD_VALUE for
	// an invalid target.
	status_t ProbeAttributes(BMessenger target, uint32 what);

	// The clipboard outlives the program: see
	// kserver::SystemClipboard::KeepAfterExit. main returns RunKeeper()
	// when IsKeeperStart(argc, argv).
	static void KeepAfterExit();
	static bool IsKeeperStart(int argc, char** argv);
	static int RunKeeper();

private:
	kserver::SystemClipboard& _Service();
	void _Download(bool force);
	void _Notify();

	BString fName;
	BLocker fLock;
	// Guarded by fLock; the count is also read without it.
	BMessage fData;
	std::atomic<uint64_t> fLocalGeneration{0};

	// Connected on first use, so that the clipboard starts nothing until a
	// program uses it.
	std::once_flag fConnected;
	kserver::SystemClipboard* fService = nullptr;
	int32 fListener = 0;

	std::mutex fWatchLock;
	std::vector<BMessenger> fWatchers;
};

extern BClipboard* be_clipboard;
