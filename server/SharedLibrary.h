#pragma once

// A library opened with dlopen when first needed and never closed, its
// entry points found by name. One that lacks any of them is closed again
// and counts as missing, so a table of entry points is whole or unused.

#include <dlfcn.h>

namespace kserver {

class SharedLibrary {
public:
	explicit SharedLibrary(const char* soname)
		:
		fHandle(dlopen(soname, RTLD_NOW | RTLD_LOCAL))
	{
	}

	bool IsOpen() const { return fHandle != nullptr; }

	template<typename Function>
	bool Bind(const char* name, Function* function) const
	{
		*function = reinterpret_cast<Function>(dlsym(fHandle, name));
		return *function != nullptr;
	}

	// bound: whether every entry point was found; if not, the library is
	// closed again.
	bool Keep(bool bound)
	{
		if (!bound && fHandle != nullptr) {
			dlclose(fHandle);
			fHandle = nullptr;
		}
		return bound;
	}

private:
	void* fHandle;
};

}	// namespace kserver
