#pragma once

// A window's frame in a shared-memory image the X server reads itself: the
// window draws into it and the backend puts it with XShmPutImage, with no
// copy between. The window's frame and the backend's record of the window
// both hold it; the memory stays mapped until the last of them lets go.
// The X server's attachment is ended only by the backend, under its lock
// (Released), as the last holder may be a window's thread at any time.

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include "FrameBuffer.h"

namespace kserver {

class X11SharedFrame : public SharedPixels {
public:
	// Segments no longer held in the program, still attached to the X
	// server: the backend detaches them on its next chance.
	class Released {
	public:
		void Add(const XShmSegmentInfo& segment);
		// Under the backend lock, on a live connection.
		void DetachAll(Display* display);

	private:
		std::mutex fLock;
		std::vector<XShmSegmentInfo> fSegments;
		std::atomic<bool> fAny{false};
	};

	// Takes image (made by XShmCreateImage over segment's memory, attached).
	X11SharedFrame(Display* display, XImage* image, const XShmSegmentInfo& segment,
		std::shared_ptr<Released> released);
	~X11SharedFrame() override;
	X11SharedFrame(const X11SharedFrame&) = delete;
	X11SharedFrame& operator=(const X11SharedFrame&) = delete;

	uint32_t* Data() const override;
	Display* Connection() const { return fDisplay; }
	// Its image refers to the segment info held here.
	XImage* Image() const { return fImage; }
	XShmSegmentInfo* Segment() { return &fSegment; }

private:
	Display* fDisplay;
	XImage* fImage;
	XShmSegmentInfo fSegment;
	std::shared_ptr<Released> fReleased;
};

}	// namespace kserver
