#include "X11SharedFrame.h"

#include <utility>
#include <sys/shm.h>

#include <X11/Xutil.h>

namespace kserver {

X11SharedFrame::X11SharedFrame(Display* display, XImage* image, const XShmSegmentInfo& segment,
	std::shared_ptr<Released> released)
	:
	fDisplay(display),
	fImage(image),
	fSegment(segment),
	fReleased(std::move(released))
{
	// XShmPutImage finds the segment through the image.
	fImage->obdata = reinterpret_cast<char*>(&fSegment);
}


X11SharedFrame::~X11SharedFrame()
{
	// Only the mapping in this process ends here; the X server keeps its own
	// until the backend detaches it, after the puts still sent before.
	fReleased->Add(fSegment);
	shmdt(fSegment.shmaddr);
	fImage->data = nullptr;
	XDestroyImage(fImage);
}


uint32_t*
X11SharedFrame::Data() const
{
	return reinterpret_cast<uint32_t*>(fImage->data);
}


void
X11SharedFrame::Released::Add(const XShmSegmentInfo& segment)
{
	std::lock_guard<std::mutex> lock(fLock);
	fSegments.push_back(segment);
	fAny.store(true, std::memory_order_release);
}


void
X11SharedFrame::Released::DetachAll(Display* display)
{
	if (!fAny.load(std::memory_order_acquire))
		return;
	std::vector<XShmSegmentInfo> segments;
	{
		std::lock_guard<std::mutex> lock(fLock);
		segments.swap(fSegments);
		fAny.store(false, std::memory_order_relaxed);
	}
	// XShmDetach names the segment by its shmseg alone; the memory is gone
	// from this process already.
	for (XShmSegmentInfo& segment : segments)
		XShmDetach(display, &segment);
}

}	// namespace kserver
