#pragma once

// How a window asks to be shown. The kit maps its types, looks, feels and
// flags onto this; the backends map it onto what a desktop offers.

#include <cstdint>
#include <string>

#include "DisplayEvent.h"
#include "Geometry.h"

namespace kserver {

enum class WindowKind {
	Normal,		// a document or titled window
	Dialog,		// modal: alerts
	Utility,	// floating above its application
	Popup,		// menus: no frame, grabs the pointer while shown
};

enum WindowTrait : uint32_t {
	kNotResizable = 0x1,
	kNotClosable = 0x2,
	kNotMinimizable = 0x4,
	kNotZoomable = 0x8,
	kNotMovable = 0x10,
	kAvoidFocus = 0x20,
	kNoBorder = 0x40,
};

struct WindowParams {
	UnitRect frame;				// the content area, in screen units
	std::string title;
	WindowKind kind = WindowKind::Normal;
	uint32_t traits = 0;
	WindowId transientFor = 0;	// 0: none
};

}	// namespace kserver
