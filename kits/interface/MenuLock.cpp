#include "MenuLock.h"

namespace BPrivate {

std::recursive_mutex&
MenuLock()
{
	// Never destroyed: popup threads may still draw while the process ends.
	static std::recursive_mutex* lock = new std::recursive_mutex;
	return *lock;
}

}	// namespace BPrivate
