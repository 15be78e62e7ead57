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
	kserver::FrameBuffer frame;
	std::unique_ptr<kserver::Painter> painter;
	// Invalidated, not drawn yet.
	kserver::ClipRegion updateRegion;
	// Being drawn by the update in progress.
	kserver::ClipRegion currentUpdate;
	// Drawn, not yet given to the display server.
	kserver::ClipRegion drawn;
	// The last present, which the server thread may still be copying from
	// frame: nothing changes frame before AwaitPresented.
	std::shared_ptr<kserver::PresentHandoff> presented;

	void AwaitPresented()
	{
		if (presented) {
			presented->Wait();
			presented.reset();
		}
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
