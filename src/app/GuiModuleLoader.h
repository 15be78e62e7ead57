#pragma once

// Finds and loads the module that shows windows. Its place is fixed when
// the program is built, relative to the executable's own directory
// (KESTRINE_GUI_MODULE, the same in the build tree and in an install):
// never from the environment or the current directory, so nobody but
// whoever may replace the executable chooses the code it runs.

#include <string>

#include "GuiModule.h"

class GuiModuleLoader {
public:
	// The module's path for the executable at executable (an absolute
	// path, as the kernel names it).
	static std::string ModulePath(const std::string& executable);

	// Loads the module beside the running executable, for good; null with
	// a one-line reason in error when it cannot be loaded or does not
	// match this executable.
	static KestrineGuiEntry Load(std::string* error);
};
