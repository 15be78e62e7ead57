#include "GuiModuleLoader.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>


std::string
GuiModuleLoader::ModulePath(const std::string& executable)
{
	std::string directory = executable.substr(0, executable.rfind('/') + 1);
	return directory + KESTRINE_GUI_MODULE;
}


KestrineGuiEntry
GuiModuleLoader::Load(std::string* error)
{
	// The kernel's name for the running file, links resolved; never
	// argv[0], which the caller chooses.
	std::vector<char> executable(PATH_MAX + 1);
	ssize_t length = readlink("/proc/self/exe", executable.data(), executable.size());
	if (length <= 0 || static_cast<size_t>(length) >= executable.size()
		|| executable[0] != '/') {
		*error = std::string("cannot find the program's own file: ")
			+ (length < 0 ? strerror(errno) : "unusable name");
		return nullptr;
	}
	std::string path = ModulePath(std::string(executable.data(), length));

	// Lazily, as the executable's own libraries were bound when it linked
	// them: binding every call of X11, fontconfig and libstdc++ at once
	// cost a cold start more than the rest of loading them.
	void* module = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
	if (module == nullptr) {
		const char* reason = dlerror();
		*error = reason != nullptr ? reason : "cannot load " + path;
		return nullptr;
	}
	auto entry = reinterpret_cast<KestrineGuiEntry>(dlsym(module, KESTRINE_GUI_ENTRY));
	if (entry == nullptr) {
		*error = path + ": not the module of this program's version";
		return nullptr;
	}
	return entry;
}
