/*
 * Keeps one window pointer per thread, null until that thread sets it.
 */
#include "WindowThread.h"

namespace BPrivate {

namespace {

thread_local BWindow* sWindow = nullptr;

}	// namespace


BWindow*
WindowOfCurrentThread()
{
	return sWindow;
}


void
SetWindowOfCurrentThread(BWindow* window)
{
	sWindow = window;
}

}	// namespace BPrivate
