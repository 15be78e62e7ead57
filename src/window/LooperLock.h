#pragma once

// Holds a looper's lock for a scope. The looper's lock nests, so a scope
// may take it whether or not its thread already holds it.

#include <Looper.h>

class LooperLock {
public:
	explicit LooperLock(BLooper* looper) : fLooper(looper), fLocked(looper->Lock()) {}
	~LooperLock()
	{
		if (fLocked)
			fLooper->Unlock();
	}
	LooperLock(const LooperLock&) = delete;
	LooperLock& operator=(const LooperLock&) = delete;

	bool IsLocked() const { return fLocked; }

private:
	BLooper* fLooper;
	bool fLocked;
};
