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
	// Who must be able to reach the directory: only this process, or every
	// user (for a test that checks permissions as another user).
	enum class Reach { Owner, Everyone };

	// base: a directory to create the temporary one in; empty means the
	// build directory (ctest's working directory). For Reach::Everyone a
	// base that other users cannot search (a checkout in a private home
	// directory) gives way to /tmp, and the directory is made 0755.
	explicit TempDir(const std::string& base = std::string(), Reach reach = Reach::Owner)
	{
		std::string parent = base;
		if (parent.empty()) {
			const char* build = getenv("KESTRINE_BUILD_DIR");
			char* cwd = getcwd(nullptr, 0);
			parent = build != nullptr ? build : (cwd != nullptr ? cwd : ".");
			free(cwd);
		}
		if (reach == Reach::Everyone && !EveryoneSearches(parent))
			parent = "/tmp";
		std::string pattern = parent + "/kestrine-storage-XXXXXX";
		if (mkdtemp(pattern.data()) != nullptr)
			fPath = pattern;
		if (reach == Reach::Everyone && !fPath.empty())
			chmod(fPath.c_str(), 0755);
	}

	// Whether every user may search path and each directory above it.
	static bool EveryoneSearches(const std::string& path)
	{
		char* real = realpath(path.c_str(), nullptr);
		if (real == nullptr)
			return false;
		std::string at = real;
		free(real);
		while (true) {
			struct stat st;
			if (stat(at.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0)
				return false;
			if (at == "/")
				return true;
			size_t slash = at.rfind('/');
			at = slash == 0 ? "/" : at.substr(0, slash);
		}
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
