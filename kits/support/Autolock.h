#pragma once

// Holds a lock for the life of a scope.

#include <Locker.h>

class BAutolock {
public:
	explicit BAutolock(BLocker* locker) : fLocker(locker), fLocked(locker->Lock()) {}
	explicit BAutolock(BLocker& locker) : BAutolock(&locker) {}
	BAutolock(const BAutolock&) = delete;
	BAutolock& operator=(const BAutolock&) = delete;
	~BAutolock()
	{
		if (fLocked)
			fLocker->Unlock();
	}

	bool IsLocked() const { return fLocked; }

private:
	BLocker* fLocker;
	bool fLocked;
};
