#pragma once

// Holds the system clipboard's lock until Unlock or the end of the scope,
// so that no way out of a clipboard operation leaves it locked.

#include <Clipboard.h>

class ClipboardLock {
public:
	explicit ClipboardLock(BClipboard* clipboard)
		: fClipboard(clipboard), fLocked(clipboard->Lock()) {}
	~ClipboardLock() { Unlock(); }
	ClipboardLock(const ClipboardLock&) = delete;
	ClipboardLock& operator=(const ClipboardLock&) = delete;

	bool IsLocked() const { return fLocked; }
	void Unlock()
	{
		if (fLocked)
			fClipboard->Unlock();
		fLocked = false;
	}

private:
	BClipboard* fClipboard;
	bool fLocked;
};
