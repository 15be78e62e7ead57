#pragma once

// A directory for one test, removed with everything in it at the end.
// Tests run both on a tmpfs (/dev/shm) and on the work tree's file system.

#include <ftw.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

class TempDir {
public:
	// base: a directory to create the temporary one in; empty means the
	// build directory (ctest's working directory).
	explicit TempDir(const std::string& base = std::string())
	{
		std::string parent = base;
		if (parent.empty()) {
			const char* build = getenv("KESTRINE_BUILD_DIR");
			char* cwd = getcwd(nullptr, 0);
			parent = build != nullptr ? build : (cwd != nullptr ? cwd : ".");
			free(cwd);
		}
		std::string pattern = parent + "/kestrine-storage-XXXXXX";
		if (mkdtemp(pattern.data()) != nullptr)
			fPath = pattern;
	}
	~TempDir()
	{
		if (!fPath.empty())
			nftw(fPath.c_str(), _Remove, 16, FTW_DEPTH | FTW_PHYS);
	}
	TempDir(const TempDir&) = delete;
	TempDir& operator=(const TempDir&) = delete;

	bool IsValid() const { return !fPath.empty(); }
	const std::string& Path() const { return fPath; }
	std::string operator/(const std::string& leaf) const { return fPath + "/" + leaf; }

	// Whether the file system takes user xattrs (tmpfs before Linux 6.6
	// did not).
	bool TakesUserXattrs() const
	{
		std::string probe = fPath + "/.xattr-probe";
		FILE* file = fopen(probe.c_str(), "w");
		if (file == nullptr)
			return false;
		fclose(file);
		bool ok = setxattr(probe.c_str(), "user.probe", "x", 1, 0) == 0;
		unlink(probe.c_str());
		return ok;
	}

private:
	static int _Remove(const char* path, const struct stat*, int, FTW*)
	{
		remove(path);
		return 0;
	}

	std::string fPath;
};
