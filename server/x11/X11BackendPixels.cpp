#include "X11Backend.h"

#include <cstring>
#include <utility>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <X11/Xutil.h>

#include "X11SharedFrame.h"

namespace kserver {

namespace {

// Scrolls remembered per window for the exposes of the time before them.
constexpr size_t kCopiesKept = 32;

}	// namespace


bool
X11Backend::_ProbeShm()
{
	// Attaching fails on remote displays and across IPC namespaces.
	XWin probe;
	bool works = _AttachShm(probe, 1, 1);
	_DetachShm(probe);
	return works;
}


bool
X11Backend::_AttachShm(XWin& win, int32_t width, int32_t height)
{
	_DetachShm(win);
	win.shmImage = _MakeShmImage(&win.shm, width, height, false);
	return win.shmImage != nullptr;
}


XImage*
X11Backend::_MakeShmImage(XShmSegmentInfo* shm, int32_t width, int32_t height, bool packed)
{
	XImage* image = XShmCreateImage(fDisplay, fVisual, static_cast<unsigned>(fDepth), ZPixmap,
		nullptr, shm, static_cast<unsigned>(width), static_cast<unsigned>(height));
	if (image == nullptr)
		return nullptr;
	if (image->bits_per_pixel != 32
		|| (packed && image->bytes_per_line != static_cast<int>(width) * 4)) {
		XDestroyImage(image);
		return nullptr;
	}
	size_t size = static_cast<size_t>(image->bytes_per_line) * image->height;
	shm->shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
	if (shm->shmid < 0) {
		XDestroyImage(image);
		*shm = {};
		return nullptr;
	}
	shm->shmaddr = image->data = static_cast<char*>(shmat(shm->shmid, nullptr, 0));
	if (shm->shmaddr == reinterpret_cast<char*>(-1)) {
		shmctl(shm->shmid, IPC_RMID, nullptr);
		image->data = nullptr;
		XDestroyImage(image);
		*shm = {};
		return nullptr;
	}
	shm->readOnly = False;
	// Attaching fails on remote displays: trap the error and fall back.
	sLastErrorCode = 0;
	Bool attached = XShmAttach(fDisplay, shm);
	XSync(fDisplay, False);
	// Marked for removal now; it lives until both sides detach.
	shmctl(shm->shmid, IPC_RMID, nullptr);
	if (!attached || sLastErrorCode != 0) {
		shmdt(shm->shmaddr);
		image->data = nullptr;
		XDestroyImage(image);
		*shm = {};
		return nullptr;
	}
	return image;
}


FrameBuffer
X11Backend::SharedFrame(int32_t width, int32_t height)
{
	if (!fShmAvailable || fLost || fDisplay == nullptr || width <= 0 || height <= 0)
		return FrameBuffer();
	fReleased->DetachAll(fDisplay);
	// Packed rows, as the window's frame has them; else the window keeps a
	// frame of its own and its presents are copied.
	XShmSegmentInfo shm = {};
	XImage* image = _MakeShmImage(&shm, width, height, true);
	if (image == nullptr)
		return FrameBuffer();
	return FrameBuffer::Over(std::make_shared<X11SharedFrame>(fDisplay, image, shm, fReleased),
		width, height);
}


void
X11Backend::_DetachShm(XWin& win)
{
	if (win.sharedFrame != nullptr) {
		// The window's frame: detached when its last holder lets go.
		win.sharedFrame.reset();
		win.shmImage = nullptr;
		win.shmBusy = false;
		return;
	}
	if (win.shmImage == nullptr)
		return;
	XShmDetach(fDisplay, &win.shm);
	XSync(fDisplay, False);
	shmdt(win.shm.shmaddr);
	win.shmImage->data = nullptr;
	XDestroyImage(win.shmImage);
	win.shmImage = nullptr;
	win.shm = {};
	win.shmBusy = false;
}


void
X11Backend::_PutImage(XWin& win, const FrameBuffer& frame, const IntRect& rect)
{
	// An image header over the frame's own pixels: XPutImage copies them
	// into the request before it returns (and splits big images itself).
	XImage* image = XCreateImage(fDisplay, fVisual, static_cast<unsigned>(fDepth), ZPixmap, 0,
		reinterpret_cast<char*>(const_cast<uint32_t*>(frame.Data())),
		static_cast<unsigned>(frame.Width()), static_cast<unsigned>(frame.Height()), 32,
		frame.Width() * 4);
	if (image == nullptr)
		return;
	image->byte_order = LSBFirst;
	XPutImage(fDisplay, win.window, fGC, image, rect.left, rect.top, rect.left, rect.top,
		static_cast<unsigned>(rect.Width()), static_cast<unsigned>(rect.Height()));
	image->data = nullptr;
	XDestroyImage(image);
}


void
X11Backend::Blit(WindowId id, const FrameBuffer& frame, const ClipRegion& area)
{
	XWin* win = _Find(id);
	if (win == nullptr || fLost || frame.IsEmpty())
		return;
	ClipRegion visible = area.Intersection(frame.Bounds());
	if (visible.IsEmpty())
		return;

	if (!fShmAvailable) {
		if (win->mapped) {
			for (const IntRect& rect : visible.Rects())
				_PutImage(*win, frame, rect);
		}
		return;
	}
	fReleased->DetachAll(fDisplay);
	if (X11SharedFrame* shared = _SharedFrameOf(frame)) {
		// The window drew into the image itself: nothing to copy. Its
		// first present shows all of it, which then is the kept frame.
		if (win->sharedFrame.get() != shared) {
			_DetachShm(*win);
			win->sharedFrame = std::static_pointer_cast<X11SharedFrame>(frame.Shared());
			win->shmImage = shared->Image();
			visible = ClipRegion(frame.Bounds());
		}
	} else {
		if (win->sharedFrame != nullptr || win->shmImage == nullptr
			|| win->shmImage->width != frame.Width() || win->shmImage->height != frame.Height()) {
			if (!_AttachShm(*win, frame.Width(), frame.Height()))
				return;
			visible = ClipRegion(frame.Bounds());
		}
		_WaitForShm(*win);
		auto* pixels = reinterpret_cast<uint8_t*>(win->shmImage->data);
		int32_t stride = win->shmImage->bytes_per_line;
		for (const IntRect& rect : visible.Rects()) {
			for (int32_t y = rect.top; y < rect.bottom; y++) {
				std::memcpy(pixels + size_t(y) * stride + size_t(rect.left) * 4,
					frame.Row(y) + rect.left, size_t(rect.Width()) * 4);
			}
		}
	}
	if (win->mapped) {
		// One request for the bounds (the pixels outside the rects are the
		// same as on the screen already), unless the rects are a small part
		// of them, as a scrolled list's new rows and its thumb are.
		int64_t area = 0;
		for (const IntRect& rect : visible.Rects())
			area += int64_t(rect.Width()) * rect.Height();
		const IntRect& bounds = visible.Bounds();
		if (visible.Rects().size() > 1 && area * 2 < int64_t(bounds.Width()) * bounds.Height()) {
			for (const IntRect& rect : visible.Rects())
				_PutShm(*win, rect);
		} else
			_PutShm(*win, bounds);
	}
}


void
X11Backend::ScrollRect(WindowId id, const IntRect& rect, int32_t dx, int32_t dy)
{
	XWin* win = _Find(id);
	if (win == nullptr || fLost || win->shmImage == nullptr)
		return;
	IntRect bounds{0, 0, win->shmImage->width, win->shmImage->height};
	IntRect area = rect.Intersect(bounds);
	IntRect target = area.Offset(dx, dy).Intersect(area);
	if (target.IsEmpty())
		return;
	_WaitForShm(*win);
	ScrollPixels(reinterpret_cast<uint8_t*>(win->shmImage->data),
		static_cast<size_t>(win->shmImage->bytes_per_line), bounds, area, dx, dy);
	// The X server moves what it shows itself; a source it does not have
	// (off the screen, covered) comes back as GraphicsExpose, answered
	// from the image.
	if (win->mapped) {
		if (win->copies.size() >= kCopiesKept) {
			win->copiesForgotten = win->copies.front().serial;
			win->copies.erase(win->copies.begin());
		}
		win->copies.push_back(CopySent{NextRequest(fDisplay), area, dx, dy});
		XCopyArea(fDisplay, win->window, win->window, win->unobscured ? fQuietCopyGC : fGC,
			target.left - dx, target.top - dy,
			static_cast<unsigned>(target.Width()), static_cast<unsigned>(target.Height()),
			target.left, target.top);
	}
}


bool
X11Backend::ScrollFrame(WindowId id, FrameBuffer& frame, const IntRect& rect, int32_t dx,
	int32_t dy)
{
	// The move in the image and the copy on the display go together under
	// the lock: an expose answered from the image between the two would
	// show moved pixels where the copy then moves them once more.
	XWin* win = _Find(id);
	bool moves = win != nullptr && !fLost && win->sharedFrame != nullptr
		&& win->sharedFrame.get() == _SharedFrameOf(frame);
	ScrollRect(id, rect, dx, dy);
	return moves;
}


void
X11Backend::AwaitFrameRead(WindowId id, const FrameBuffer& frame)
{
	XWin* win = _Find(id);
	if (win != nullptr && !fLost && win->sharedFrame != nullptr
		&& win->sharedFrame.get() == _SharedFrameOf(frame))
		_WaitForShm(*win);
}


X11SharedFrame*
X11Backend::_SharedFrameOf(const FrameBuffer& frame) const
{
	auto* shared = dynamic_cast<X11SharedFrame*>(frame.Shared().get());
	return shared != nullptr && shared->Connection() == fDisplay ? shared : nullptr;
}


void
X11Backend::_PutShm(XWin& win, const IntRect& rect)
{
	IntRect area = rect.Intersect(IntRect{0, 0, win.shmImage->width, win.shmImage->height});
	if (area.IsEmpty())
		return;
	win.shmLastPut = NextRequest(fDisplay);
	XShmPutImage(fDisplay, win.window, fGC, win.shmImage, area.left, area.top, area.left,
		area.top, static_cast<unsigned>(area.Width()), static_cast<unsigned>(area.Height()),
		False);
	win.shmBusy = true;
}


void
X11Backend::_WaitForShm(XWin& win)
{
	if (!win.shmBusy)
		return;
	// The X server handles a client's requests in order, and every event
	// and reply carries the serial of the last one it handled: once one
	// read since the put is past it (the next wheel step's button press,
	// a copy's NoExpose), the image is free without a round trip. Else
	// what has arrived is read, and only then is the server waited for.
	if (LastKnownRequestProcessed(fDisplay) < win.shmLastPut) {
		XEventsQueued(fDisplay, QueuedAfterReading);
		if (LastKnownRequestProcessed(fDisplay) < win.shmLastPut)
			XSync(fDisplay, False);
	}
	win.shmBusy = false;
}


status_t
X11Backend::ReadBack(WindowId id, FrameBuffer* frame)
{
	XWin* win = _Find(id);
	if (win == nullptr || win->shmImage == nullptr)
		return B_BAD_VALUE;
	*frame = FrameBuffer(win->shmImage->width, win->shmImage->height);
	for (int32_t y = 0; y < frame->Height(); y++) {
		std::memcpy(frame->Row(y), win->shmImage->data + size_t(y) * win->shmImage->bytes_per_line,
			size_t(frame->Width()) * 4);
	}
	return B_OK;
}


void
X11Backend::_OnVisibility(XWin& win, const XVisibilityEvent& visibility)
{
	bool was = std::exchange(win.unobscured, visibility.state == VisibilityUnobscured);
	// Copies sent before this news came had no GraphicsExpose for a source
	// that may have been covered already: the kept frame mends them all.
	if (was && !win.unobscured && win.mapped && win.shmImage != nullptr)
		_PutShm(win, IntRect{0, 0, win.shmImage->width, win.shmImage->height});
}


void
X11Backend::_OnExpose(XWin& win, const IntRect& rect, unsigned long serial)
{
	if (win.shmImage == nullptr) {
		// Nothing was scrolled on the display: no copies to follow.
		fEvents->RedrawNeeded(win.id, rect);
		return;
	}
	IntRect bounds{0, 0, win.shmImage->width, win.shmImage->height};
	if (serial < win.copiesForgotten) {
		_PutShm(win, bounds);
		return;
	}
	// Scrolls the X server handled after it lost these pixels carried the
	// loss along (it copies what it shows, lost or not): those places are
	// put again too.
	ClipRegion lost(rect.Intersect(bounds));
	for (const CopySent& copy : win.copies) {
		if (copy.serial <= serial || !lost.Intersects(copy.area))
			continue;
		ClipRegion moved = lost.Intersection(copy.area);
		moved.OffsetBy(copy.dx, copy.dy);
		moved.IntersectWith(copy.area);
		lost.Include(moved);
	}
	for (const IntRect& part : lost.Rects())
		_PutShm(win, part);
}

}	// namespace kserver
