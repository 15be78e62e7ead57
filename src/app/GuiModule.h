#pragma once

// The whole contract between the kestrine executable and the module that
// shows windows (libkestrine-gui.so). The executable decides the single
// launch without the display libraries; only a start that will show
// windows loads the module and calls its entry point, once, from main's
// thread, and returns what it returns from main.
//
// The entry point's name carries the version of this structure: an
// executable and a module that do not match do not load each other.

#include <cstdint>

// A start whose only argument is this serves what an ended instance left
// on the clipboard (the clipboard's keeper, which the module spawns from
// the executable); the module checks the word against its own.
inline constexpr char kKestrineKeeperFlag[] = "--serve-kept-clipboard";

enum KestrineGuiMode : uint32_t {
	// The application with its windows.
	kKestrineGuiWindows,
	// The clipboard's keeper: argc 2, argv[1] kKestrineKeeperFlag.
	kKestrineGuiKeeper,
};

struct KestrineGuiStart {
	// sizeof(KestrineGuiStart), checked by the module.
	uint32_t size;
	KestrineGuiMode mode;
	// argv[0] is the program as it was started, then the paths, as the
	// application object takes them; valid during the call.
	int argc;
	const char* const* argv;
	// False when this start is to run alone: it waited for a running
	// instance in vain, or the place where instances meet is unusable.
	bool singleLaunch;
};

#define KESTRINE_GUI_ENTRY "kestrine_gui_main_v1"
extern "C" int kestrine_gui_main_v1(const KestrineGuiStart* start);
using KestrineGuiEntry = int (*)(const KestrineGuiStart* start);
