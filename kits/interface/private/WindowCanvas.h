#pragma once

// Kit-internal: what a window draws into. Only Window.cpp and View.cpp see
// the display server's types.

#include <algorithm>
#include <cmath>
#include <memory>

#include <ServerDoor.h>

#include "Window.h"

struct BWindow::Canvas {
	explicit Canvas(float scale) : scale(scale) {}

	float scale;
	// The window's own memory, or memory the display shows straight from
	// (shared: then the server scrolls it, and the display may still be
	// reading what was sent of it).
	kserver::FrameBuffer frame;
	kserver::WindowId window = 0;
	std::unique_ptr<kserver::Painter> painter;
	// Invalidated, not drawn yet.
	kserver::ClipRegion updateRegion;
	// Being drawn by the update in progress.
	kserver::ClipRegion currentUpdate;
	// Drawn, not yet given to the display server.
	kserver::ClipRegion drawn;
	// The last present or scroll, which the server thread may still be
	// copying from or moving in frame: nothing changes frame before
	// AwaitPresented.
	std::shared_ptr<kserver::PresentHandoff> presented;
	// A shared frame may have been put on the display since the last
	// AwaitPresented (by the window, or by the server thread answering an
	// expose): the display reads it later, on its own.
	bool mayBeRead = false;

	void AwaitPresented()
	{
		AwaitTaken();
		// A put the display reads after this shows what the window draws
		// meanwhile, half drawn, only until the window presents it, which
		// covers every pixel it changed.
		if (mayBeRead) {
			mayBeRead = false;
			kserver::WindowServer::Default().AwaitFrameRead(window, frame);
		}
	}

	// The handoff alone: before a scroll of a shared frame, which the
	// server makes once the display has read the frame.
	void AwaitTaken()
	{
		if (presented) {
			presented->Wait();
			presented.reset();
		}
	}

	// Into memory the display shows straight from where the server has it.
	void ResizeFrame(int32_t width, int32_t height, uint32_t fill)
	{
		if (width == frame.Width() && height == frame.Height())
			return;
		kserver::FrameBuffer shared = kserver::WindowServer::Default().SharedFrame(width,
			height);
		if (!shared.IsEmpty())
			frame.ResizeInto(std::move(shared), fill);
		else
			frame.Resize(width, height, fill);
	}

	// Which view the painter is set up for, and as of when.
	const BView* painterView = nullptr;
	uint64 painterViewSerial = 0;
	uint64 painterGeometrySerial = 0;
	bool painterInUpdate = false;
	// The painter's origin, in window units.
	float originX = 0;
	float originY = 0;
	// The painter's clip bounds in window units, for cheap rejection.
	float clipTop = 0;
	float clipBottom = -1;
};

// Device pixels of a rect in window units with inclusive edges.
inline kserver::IntRect
DeviceRectOf(BRect rect, float scale)
{
	if (!rect.IsValid())
		return kserver::IntRect();
	auto device = [scale](float value) {
		return static_cast<int32>(std::floor(std::clamp(std::round(value), -1.0e6f, 1.0e6f)
			* scale + 0.5f));
	};
	return kserver::IntRect{device(rect.left), device(rect.top), device(rect.right + 1),
		device(rect.bottom + 1)};
}
