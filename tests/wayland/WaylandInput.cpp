// kestrine-wayland-input: a keyboard, a pointer and a plain window of a
// Wayland client, for the tests under a compositor. The keyboard and the
// pointer stay connected while it runs (one-shot tools come and go, lose
// presses and send a new keymap each time). It reads one command a line
// on standard input and answers "ok" (or "error: reason") once the
// compositor has taken it:
//
//   key COMBO            press and release, e.g. F10, Down, ctrl+c, shift+Tab
//   move X Y W H         the pointer to X,Y of a W x H layout
//   click X Y W H        move there, then press and release the left button
//   window W H           map a native toplevel ("Native", app id
//                        kestrine-native) filled with one colour
//   close                unmap it
//   typed                the keys the native window got since the last
//                        typed, as "ok Escape a ..."
//
// The keymap is US English with F1 and F10 swapped: F10 reaches a program
// only when it reads key values, not key positions.

#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <linux/input-event-codes.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace {

// Turns text commands into Wayland requests: main connects once, prints "ready", then passes each
// non-empty line to Run and prints its one-line answer. Everything happens on one thread, so the
// listener callbacks run only while a roundtrip or dispatch call is reading events, and they share
// the object's fields with the commands without locks. One compiled keymap serves three ends: it
// is sent to the virtual keyboard, searched to turn a key name into a key, and used to name the
// keys the native window receives. Connect has to succeed before Run, which uses its devices
// unchecked.
const char* const kKeymap = R"xkb(xkb_keymap {
	xkb_keycodes { include "evdev+aliases(qwerty)" };
	xkb_types { include "complete" };
	xkb_compat { include "complete" };
	xkb_symbols {
		include "pc+us+inet(evdev)"
		replace key <FK01> { type = "ONE_LEVEL", [ F10 ] };
		replace key <FK10> { type = "ONE_LEVEL", [ F1 ] };
	};
};)xkb";


// Milliseconds for the time argument of input events. The cast keeps the low 32 bits, so the value
// wraps after about 49.7 days; 12 s and 345678901 ns give 12345.
uint32_t
Now()
{
	timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	return static_cast<uint32_t>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}


// The object's address is handed to the listeners as their data pointer, so it must stay in place
// once Connect has run. The window's objects are released by _CloseWindow; the devices and the
// connection last as long as the process.
class WaylandInput {
public:
	bool Connect(std::string* error);
	std::string Run(const std::string& line);

private:
	static void _Global(void* data, wl_registry* registry, uint32_t name,
		const char* interface, uint32_t version);
	// Empty, but it has to exist: libwayland aborts when an event arrives whose listener entry is
	// null.
	static void _GlobalRemove(void*, wl_registry*, uint32_t) {}
	static void _Ping(void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); }
	static void _SurfaceConfigure(void* data, xdg_surface* surface, uint32_t serial);
	static void _ToplevelConfigure(void* data, xdg_toplevel*, int32_t width, int32_t height,
		wl_array*);
	// A request to close is ignored; the window goes only by "close" or by another "window"
	// command.
	static void _ToplevelClose(void*, xdg_toplevel*) {}
	// The descriptor belongs to the receiver, so it is closed here to avoid leaking one per event.
	// Its content isn't needed, since names come from fState.
	static void _KeyboardKeymap(void*, wl_keyboard*, uint32_t, int32_t fd, uint32_t)
		{ close(fd); }
	static void _KeyboardEnter(void* data, wl_keyboard*, uint32_t, wl_surface* surface,
		wl_array*);
	static void _KeyboardLeave(void* data, wl_keyboard*, uint32_t, wl_surface*);
	static void _KeyboardKey(void* data, wl_keyboard*, uint32_t, uint32_t, uint32_t key,
		uint32_t state);
	// Ignored so that fState stays at the unshifted level: a key sent as "A" is recorded as "a".
	static void _KeyboardModifiers(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t,
		uint32_t) {}

	bool _Key(const std::string& combo, std::string* error);
	void _Move(uint32_t x, uint32_t y, uint32_t width, uint32_t height);
	bool _OpenWindow(int width, int height, std::string* error);
	void _CloseWindow();
	bool _Draw(int width, int height);

	wl_display* fDisplay = nullptr;
	wl_registry* fRegistry = nullptr;
	wl_seat* fSeat = nullptr;
	wl_compositor* fCompositor = nullptr;
	wl_shm* fShm = nullptr;
	xdg_wm_base* fWmBase = nullptr;
	zwp_virtual_keyboard_manager_v1* fKeyboardManager = nullptr;
	zwlr_virtual_pointer_manager_v1* fPointerManager = nullptr;
	zwp_virtual_keyboard_v1* fKeyboard = nullptr;
	zwlr_virtual_pointer_v1* fPointer = nullptr;
	xkb_context* fContext = nullptr;
	xkb_keymap* fKeymap = nullptr;
	// Without modifiers: names of the keys the native window gets.
	xkb_state* fState = nullptr;

	wl_surface* fSurface = nullptr;
	xdg_surface* fXdgSurface = nullptr;
	xdg_toplevel* fToplevel = nullptr;
	wl_buffer* fBuffer = nullptr;
	// The seat's keyboard, for what the native window is typed.
	wl_keyboard* fSeatKeyboard = nullptr;
	bool fWindowFocused = false;
	// Each name is appended with a space in front, so that Run can put it straight after "ok".
	std::string fTyped;
	// The size the "window" command asked for, used where the compositor leaves a dimension open.
	int fWidth = 0;
	int fHeight = 0;
	// The size from the latest toplevel configure; 0 means that the client may choose.
	int fConfiguredWidth = 0;
	int fConfiguredHeight = 0;
	// Set by the first surface configure, which _OpenWindow waits for.
	bool fConfigured = false;
};


// Runs once for each global the compositor announces, and keeps those the commands need. What
// isn't announced stays null, which Connect and _OpenWindow test for.
void
WaylandInput::_Global(void* data, wl_registry* registry, uint32_t name, const char* interface,
	uint32_t version)
{
	WaylandInput* self = static_cast<WaylandInput*>(data);
	std::string which = interface;
	// With several seats the first one announced is kept. At version 1 it sends no key repeat
	// information.
	if (which == wl_seat_interface.name && self->fSeat == nullptr) {
		self->fSeat = static_cast<wl_seat*>(
			wl_registry_bind(registry, name, &wl_seat_interface, 1));
	} else if (which == wl_compositor_interface.name) {
		self->fCompositor = static_cast<wl_compositor*>(
			wl_registry_bind(registry, name, &wl_compositor_interface, 4));
	} else if (which == wl_shm_interface.name) {
		self->fShm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
	} else if (which == xdg_wm_base_interface.name) {
		self->fWmBase = static_cast<xdg_wm_base*>(
			wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
		// Static because libwayland keeps the pointer to the listener and does not copy it.
		static const xdg_wm_base_listener listener = {_Ping};
		xdg_wm_base_add_listener(self->fWmBase, &listener, self);
	} else if (which == zwp_virtual_keyboard_manager_v1_interface.name) {
		self->fKeyboardManager = static_cast<zwp_virtual_keyboard_manager_v1*>(
			wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
	} else if (which == zwlr_virtual_pointer_manager_v1_interface.name) {
		// Binding a version above the announced one is a protocol error, hence the smaller of the
		// two: an announced 1 binds 1, an announced 3 binds 2.
		self->fPointerManager = static_cast<zwlr_virtual_pointer_manager_v1*>(
			wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface,
				version < 2 ? version : 2));
	}
}


bool
WaylandInput::Connect(std::string* error)
{
	fDisplay = wl_display_connect(nullptr);
	if (fDisplay == nullptr) {
		*error = "no Wayland display";
		return false;
	}
	fRegistry = wl_display_get_registry(fDisplay);
	static const wl_registry_listener listener = {_Global, _GlobalRemove};
	wl_registry_add_listener(fRegistry, &listener, this);
	// The globals arrive during this roundtrip; before it, all the fields that _Global fills are
	// still null.
	wl_display_roundtrip(fDisplay);
	// Only what keys and pointer need is required here. The objects for a window are checked in
	// _OpenWindow, so the other commands work without them.
	if (fSeat == nullptr || fKeyboardManager == nullptr || fPointerManager == nullptr) {
		*error = "the compositor has no seat, virtual keyboard or virtual pointer";
		return false;
	}

	fContext = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
	if (fContext != nullptr) {
		fKeymap = xkb_keymap_new_from_string(fContext, kKeymap, XKB_KEYMAP_FORMAT_TEXT_V1,
			XKB_KEYMAP_COMPILE_NO_FLAGS);
	}
	if (fKeymap != nullptr)
		fState = xkb_state_new(fKeymap);
	// This one test covers all three steps, since a context or keymap that failed leaves fState
	// null too.
	if (fState == nullptr) {
		*error = "the keymap does not compile";
		return false;
	}
	// The compositor and Xwayland get it whole, includes resolved.
	char* text = xkb_keymap_get_as_string(fKeymap, XKB_KEYMAP_FORMAT_TEXT_V1);
	// The terminating null is part of the size that is written and announced.
	size_t size = strlen(text) + 1;
	int fd = memfd_create("keymap", MFD_CLOEXEC);
	bool written = fd >= 0 && write(fd, text, size) == static_cast<ssize_t>(size);
	free(text);
	if (!written) {
		*error = "no memory for the keymap";
		return false;
	}
	fKeyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(fKeyboardManager, fSeat);
	// The keymap has to come before the first key; the protocol makes a key without one an error.
	zwp_virtual_keyboard_v1_keymap(fKeyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
		static_cast<uint32_t>(size));
	// libwayland duplicates a descriptor when it queues the request, so this copy can go at once.
	close(fd);
	fPointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(fPointerManager, fSeat);
	if (wl_display_roundtrip(fDisplay) < 0) {
		*error = "the compositor refused the devices";
		return false;
	}
	// Asked for once the seat has the virtual keyboard: before, it would be
	// a keyboard that never gets anything.
	fSeatKeyboard = wl_seat_get_keyboard(fSeat);
	// The last entry, for repeat information, may be null because a version 1 seat never sends
	// that event.
	static const wl_keyboard_listener keyboardListener = {_KeyboardKeymap, _KeyboardEnter,
		_KeyboardLeave, _KeyboardKey, _KeyboardModifiers, nullptr};
	wl_keyboard_add_listener(fSeatKeyboard, &keyboardListener, this);
	if (wl_display_roundtrip(fDisplay) < 0) {
		*error = "the compositor refused the keyboard";
		return false;
	}
	return true;
}


void
WaylandInput::_KeyboardEnter(void* data, wl_keyboard*, uint32_t, wl_surface* surface, wl_array*)
{
	WaylandInput* self = static_cast<WaylandInput*>(data);
	// The null test matters when no window is open: fSurface is null then, and a null surface
	// would otherwise compare equal.
	self->fWindowFocused = surface != nullptr && surface == self->fSurface;
}


void
WaylandInput::_KeyboardLeave(void* data, wl_keyboard*, uint32_t, wl_surface*)
{
	static_cast<WaylandInput*>(data)->fWindowFocused = false;
}


void
WaylandInput::_KeyboardKey(void* data, wl_keyboard*, uint32_t, uint32_t, uint32_t key,
	uint32_t state)
{
	WaylandInput* self = static_cast<WaylandInput*>(data);
	if (!self->fWindowFocused || state != WL_KEYBOARD_KEY_STATE_PRESSED)
		return;
	// XKB key codes are the evdev codes plus 8: evdev 59 is looked up as 67, which this keymap
	// makes F10.
	xkb_keysym_t keysym = xkb_state_key_get_one_sym(self->fState, key + 8);
	char name[64];
	if (xkb_keysym_get_name(keysym, name, sizeof(name)) <= 0)
		snprintf(name, sizeof(name), "key%u", key);
	self->fTyped += std::string(" ") + name;
}


// Splits the combination at '+', with the last part the key and those before it modifiers, then
// searches the keymap for a key that gives it. The plus key itself has to be written "plus".
// Nothing is sent unless the whole combination resolves, so an error leaves no modifier held.
bool
WaylandInput::_Key(const std::string& combo, std::string* error)
{
	std::vector<std::string> parts;
	std::stringstream split(combo);
	for (std::string part; std::getline(split, part, '+');)
		parts.push_back(part);
	if (parts.empty()) {
		*error = "no key";
		return false;
	}
	uint32_t mask = 0;
	for (size_t i = 0; i + 1 < parts.size(); i++) {
		const char* name = parts[i] == "ctrl" ? XKB_MOD_NAME_CTRL
			: parts[i] == "shift" ? XKB_MOD_NAME_SHIFT
			: parts[i] == "alt" ? XKB_MOD_NAME_ALT : nullptr;
		xkb_mod_index_t index = name != nullptr ? xkb_keymap_mod_get_index(fKeymap, name)
			: XKB_MOD_INVALID;
		if (index == XKB_MOD_INVALID) {
			*error = "unknown modifier " + parts[i];
			return false;
		}
		// Each modifier is one bit at its index in the keymap: indexes 0 and 2 together give a
		// mask of 5.
		mask |= 1u << index;
	}
	xkb_keysym_t wanted = xkb_keysym_from_name(parts.back().c_str(), XKB_KEYSYM_NO_FLAGS);
	if (wanted == XKB_KEY_NoSymbol) {
		*error = "unknown key " + parts.back();
		return false;
	}
	// The key and level that give the key value; the second level is
	// Shift's.
	xkb_keycode_t found = XKB_KEYCODE_INVALID;
	xkb_level_index_t foundLevel = 0;
	// The lowest key code wins, and on each key the plain level is tried before the shifted one.
	// Only the first layout (group 0) is searched.
	for (xkb_keycode_t code = xkb_keymap_min_keycode(fKeymap);
			code <= xkb_keymap_max_keycode(fKeymap) && found == XKB_KEYCODE_INVALID; code++) {
		for (xkb_level_index_t level = 0; level < 2 && found == XKB_KEYCODE_INVALID; level++) {
			const xkb_keysym_t* syms = nullptr;
			int count = xkb_keymap_key_get_syms_by_level(fKeymap, code, 0, level, &syms);
			if (count == 1 && syms[0] == wanted) {
				found = code;
				foundLevel = level;
			}
		}
	}
	if (found == XKB_KEYCODE_INVALID) {
		*error = "no key gives " + parts.back();
		return false;
	}
	// A value found on the second level needs Shift even when the combination doesn't name it: "A"
	// is sent as Shift and the key of "a".
	if (foundLevel == 1)
		mask |= 1u << xkb_keymap_mod_get_index(fKeymap, XKB_MOD_NAME_SHIFT);
	const uint32_t key = found - 8;
	// The modifier state is set directly, without pressing a modifier key. It has to precede the
	// press to apply to it, and is cleared after the release so that it doesn't carry over to the
	// next command.
	if (mask != 0)
		zwp_virtual_keyboard_v1_modifiers(fKeyboard, mask, 0, 0, 0);
	zwp_virtual_keyboard_v1_key(fKeyboard, Now(), key, WL_KEYBOARD_KEY_STATE_PRESSED);
	zwp_virtual_keyboard_v1_key(fKeyboard, Now(), key, WL_KEYBOARD_KEY_STATE_RELEASED);
	if (mask != 0)
		zwp_virtual_keyboard_v1_modifiers(fKeyboard, 0, 0, 0, 0);
	return true;
}


void
WaylandInput::_Move(uint32_t x, uint32_t y, uint32_t width, uint32_t height)
{
	// The position is a fraction of the given layout: X 400 with W 1600 is a quarter of the way
	// across. The frame marks the end of the group of pointer events.
	zwlr_virtual_pointer_v1_motion_absolute(fPointer, Now(), x, y, width, height);
	zwlr_virtual_pointer_v1_frame(fPointer);
}


// The toplevel's configure comes before this one, so the sizes it stored are current. The
// acknowledgement must precede the commit in _Draw for that commit to count as the answer.
void
WaylandInput::_SurfaceConfigure(void* data, xdg_surface* surface, uint32_t serial)
{
	WaylandInput* self = static_cast<WaylandInput*>(data);
	xdg_surface_ack_configure(surface, serial);
	// Each dimension falls back by itself: 0 x 600 configured for a window asked for at 300 x 200
	// gives 300 x 600.
	int width = self->fConfiguredWidth > 0 ? self->fConfiguredWidth : self->fWidth;
	int height = self->fConfiguredHeight > 0 ? self->fConfiguredHeight : self->fHeight;
	self->_Draw(width, height);
	self->fConfigured = true;
}


void
WaylandInput::_ToplevelConfigure(void* data, xdg_toplevel*, int32_t width, int32_t height,
	wl_array*)
{
	WaylandInput* self = static_cast<WaylandInput*>(data);
	self->fConfiguredWidth = width;
	self->fConfiguredHeight = height;
}


// Fills a new shared buffer with one colour and commits it to the surface. When the memory can't
// be had it returns false before touching the surface or the old buffer.
bool
WaylandInput::_Draw(int width, int height)
{
	// Four bytes a pixel without padding: 300 x 200 has a stride of 1200 and takes 240000 bytes.
	const int stride = width * 4;
	const size_t size = static_cast<size_t>(stride) * static_cast<size_t>(height);
	int fd = memfd_create("window", MFD_CLOEXEC);
	if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
		if (fd >= 0)
			close(fd);
		return false;
	}
	void* pixels = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
	if (pixels == MAP_FAILED) {
		close(fd);
		return false;
	}
	uint32_t* pixel = static_cast<uint32_t*>(pixels);
	for (size_t i = 0; i < size / 4; i++)
		pixel[i] = 0xff2080c0;
	munmap(pixels, size);
	wl_shm_pool* pool = wl_shm_create_pool(fShm, fd, static_cast<int32_t>(size));
	close(fd);
	if (fBuffer != nullptr)
		wl_buffer_destroy(fBuffer);
	fBuffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
	// The buffer keeps the pool's memory alive, so the pool itself is no longer needed.
	wl_shm_pool_destroy(pool);
	wl_surface_attach(fSurface, fBuffer, 0, 0);
	wl_surface_damage(fSurface, 0, 0, width, height);
	wl_surface_commit(fSurface);
	return true;
}


bool
WaylandInput::_OpenWindow(int width, int height, std::string* error)
{
	if (fCompositor == nullptr || fShm == nullptr || fWmBase == nullptr) {
		*error = "the compositor has no xdg-shell";
		return false;
	}
	// There is one window at most; a second "window" command replaces the first.
	if (fSurface != nullptr)
		_CloseWindow();
	fWidth = width;
	fHeight = height;
	fConfigured = false;
	fSurface = wl_compositor_create_surface(fCompositor);
	fXdgSurface = xdg_wm_base_get_xdg_surface(fWmBase, fSurface);
	static const xdg_surface_listener surfaceListener = {_SurfaceConfigure};
	xdg_surface_add_listener(fXdgSurface, &surfaceListener, this);
	fToplevel = xdg_surface_get_toplevel(fXdgSurface);
	static const xdg_toplevel_listener toplevelListener = {_ToplevelConfigure, _ToplevelClose,
		nullptr, nullptr};
	xdg_toplevel_add_listener(fToplevel, &toplevelListener, this);
	xdg_toplevel_set_title(fToplevel, "Native");
	xdg_toplevel_set_app_id(fToplevel, "kestrine-native");
	// The first commit carries no buffer: xdg-shell wants it in order to send the configure, and
	// forbids attaching a buffer before that is acknowledged.
	wl_surface_commit(fSurface);
	// Dispatching runs _SurfaceConfigure, which draws the window and ends this loop.
	while (!fConfigured) {
		if (wl_display_dispatch(fDisplay) < 0) {
			*error = "the connection broke";
			return false;
		}
	}
	return true;
}


// Destroys from the role object down to the surface, the order xdg-shell demands. Harmless without
// a window, as each pointer is tested and set to null afterwards.
void
WaylandInput::_CloseWindow()
{
	if (fToplevel != nullptr)
		xdg_toplevel_destroy(fToplevel);
	if (fXdgSurface != nullptr)
		xdg_surface_destroy(fXdgSurface);
	if (fSurface != nullptr)
		wl_surface_destroy(fSurface);
	if (fBuffer != nullptr)
		wl_buffer_destroy(fBuffer);
	// Cleared here so as not to depend on a leave event. fTyped is kept, so "typed" still reports
	// keys from before the close.
	fWindowFocused = false;
	fToplevel = nullptr;
	fXdgSurface = nullptr;
	fSurface = nullptr;
	fBuffer = nullptr;
}


std::string
WaylandInput::Run(const std::string& line)
{
	std::stringstream words(line);
	std::string command;
	words >> command;
	std::string error;
	bool done = false;
	if (command == "key") {
		std::string combo;
		words >> combo;
		done = _Key(combo, &error);
	} else if (command == "move" || command == "click") {
		uint32_t x = 0, y = 0, width = 0, height = 0;
		// Missing or non-numeric words fail the extraction. A layout side of 0 is refused because
		// the position is relative to it.
		done = static_cast<bool>(words >> x >> y >> width >> height) && width > 0 && height > 0;
		if (!done) {
			error = "usage: " + command + " X Y W H";
		} else {
			_Move(x, y, width, height);
			if (command == "click") {
				// Press and release go in separate frames, so they arrive as two steps.
				zwlr_virtual_pointer_v1_button(fPointer, Now(), BTN_LEFT,
					WL_POINTER_BUTTON_STATE_PRESSED);
				zwlr_virtual_pointer_v1_frame(fPointer);
				zwlr_virtual_pointer_v1_button(fPointer, Now(), BTN_LEFT,
					WL_POINTER_BUTTON_STATE_RELEASED);
				zwlr_virtual_pointer_v1_frame(fPointer);
			}
		}
	} else if (command == "window") {
		int width = 0, height = 0;
		// At the limit a buffer takes 8192 * 8192 * 4 = 268435456 bytes, which still fits the
		// 32-bit size that _Draw passes to the pool.
		done = static_cast<bool>(words >> width >> height) && width > 0 && height > 0
			&& width <= 8192 && height <= 8192;
		if (!done)
			error = "usage: window W H";
		else
			done = _OpenWindow(width, height, &error);
	} else if (command == "close") {
		_CloseWindow();
		done = true;
	} else if (command == "typed") {
		// Key events still on their way are read into fTyped first; without the roundtrip the last
		// keys could show up only in the next answer.
		if (wl_display_roundtrip(fDisplay) < 0)
			return "error: the connection broke";
		std::string typed = fTyped;
		fTyped.clear();
		return "ok" + typed;
	} else {
		error = "unknown command " + command;
	}
	// Also flushes the requests queued above and waits until the compositor has processed them, so
	// the next command builds on their effect.
	if (wl_display_roundtrip(fDisplay) < 0)
		return "error: the connection broke";
	return done ? "ok" : "error: " + error;
}

}	// namespace


int
main()
{
	WaylandInput input;
	std::string error;
	if (!input.Connect(&error)) {
		std::cout << "error: " << error << std::endl;
		return 1;
	}
	std::cout << "ready" << std::endl;
	for (std::string line; std::getline(std::cin, line);) {
		// An empty line gets no answer at all, so a caller must not wait for one.
		if (line.empty())
			continue;
		// endl flushes, without which the answer could stay in the buffer while the caller waits
		// on a pipe.
		std::cout << input.Run(line) << std::endl;
	}
	return 0;
}
