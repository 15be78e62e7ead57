// Reading every attribute of a node as the file window does (BNode: list the
// names, then info and data of each into a buffer of its size), beside the
// raw floor: a C loop of flistxattr and fgetxattr on a descriptor of the
// node opened for it, as BNode reads through one, with buffers just large
// enough for this node's list and values (Linux clears a kernel buffer of
// the size asked for, so larger ones would slow the floor down). Both run in
// the same iteration. "ratio" is BNode time over that floor (goal: at most
// 1.3 at every N), "ratio_path" the same against the loop of listxattr and
// getxattr by path; ns_per_attr should stay flat as N grows.
//
// N = 10, 100, 1000, and the most names a 64 KiB list holds. The node lives
// on /dev/shm (a tmpfs, where Linux allows such lists).

#include <Node.h>
#include <TypeConstants.h>

#include <fcntl.h>
#include <linux/limits.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

using Clock = std::chrono::steady_clock;

// "user.haiku.attrNNNNN" and its NUL: 21 bytes a name.
constexpr int kNameListEntry = 21;
constexpr int kMostNames = XATTR_LIST_MAX / kNameListEntry;


class Node {
public:
	explicit Node(int count)
	{
		char pattern[] = "/dev/shm/kestrine-bench-XXXXXX";
		int fd = mkstemp(pattern);
		if (fd < 0)
			return;
		close(fd);
		fPath = pattern;
		for (int i = 0; i < count; i++) {
			char name[32];
			snprintf(name, sizeof(name), "user.haiku.attr%05d", i);
			const uint32 value[2] = {B_INT32_TYPE, static_cast<uint32>(i)};
			if (setxattr(fPath.c_str(), name, value, sizeof(value), 0) != 0) {
				fPath.clear();
				return;
			}
		}
		if (get_ref_for_path(fPath.c_str(), &fRef) != B_OK)
			fPath.clear();
	}
	~Node()
	{
		if (!fPath.empty())
			unlink(fPath.c_str());
	}

	bool IsValid() const { return !fPath.empty(); }
	const std::string& Path() const { return fPath; }
	const entry_ref& Ref() const { return fRef; }

private:
	std::string fPath;
	entry_ref fRef;
};


// The floor: every name, then every value, by path.
size_t
RawByPath(const char* path, std::vector<char>& names, std::vector<char>& value)
{
	size_t total = 0;
	ssize_t size = listxattr(path, names.data(), names.size());
	for (ssize_t i = 0; i < size; i += static_cast<ssize_t>(strlen(&names[i])) + 1)
		total += static_cast<size_t>(getxattr(path, &names[i], value.data(), value.size()));
	return total;
}


size_t
RawByDescriptor(const char* path, std::vector<char>& names, std::vector<char>& value)
{
	size_t total = 0;
	int fd = open(path, O_RDONLY | O_CLOEXEC);
	ssize_t size = flistxattr(fd, names.data(), names.size());
	for (ssize_t i = 0; i < size; i += static_cast<ssize_t>(strlen(&names[i])) + 1)
		total += static_cast<size_t>(fgetxattr(fd, &names[i], value.data(), value.size()));
	close(fd);
	return total;
}


// As the file window reads a node.
size_t
ThroughBNode(const entry_ref& ref)
{
	size_t total = 0;
	BNode node(&ref);
	if (node.InitCheck() != B_OK)
		return 0;
	char name[B_ATTR_NAME_LENGTH];
	while (node.GetNextAttrName(name) == B_OK) {
		attr_info info = {};
		if (node.GetAttrInfo(name, &info) != B_OK)
			continue;
		const size_t size = static_cast<uint32>(info.size);
		char* buffer = static_cast<char*>(malloc(size > 0 ? size : 1));
		ssize_t read = node.ReadAttr(name, 0, 0, buffer, size);
		if (read == static_cast<ssize_t>(size))
			total += size + info.type % 2;
		free(buffer);
	}
	return total;
}


void
BM_ReadEveryAttribute(benchmark::State& state)
{
	const int count = static_cast<int>(state.range(0));
	Node node(count);
	if (!node.IsValid()) {
		state.SkipWithError("cannot make the node on /dev/shm");
		return;
	}
	std::vector<char> names(static_cast<size_t>(count) * kNameListEntry);
	std::vector<char> value(2 * sizeof(uint32));
	double bnodeSeconds = 0;
	double pathSeconds = 0;
	double fdSeconds = 0;
	for (auto _ : state) {
		auto start = Clock::now();
		benchmark::DoNotOptimize(RawByPath(node.Path().c_str(), names, value));
		auto afterPath = Clock::now();
		benchmark::DoNotOptimize(RawByDescriptor(node.Path().c_str(), names, value));
		auto afterFd = Clock::now();
		benchmark::DoNotOptimize(ThroughBNode(node.Ref()));
		auto end = Clock::now();

		const double bnode = std::chrono::duration<double>(end - afterFd).count();
		pathSeconds += std::chrono::duration<double>(afterPath - start).count();
		fdSeconds += std::chrono::duration<double>(afterFd - afterPath).count();
		bnodeSeconds += bnode;
		state.SetIterationTime(bnode);
	}
	state.counters["ratio"] = bnodeSeconds / fdSeconds;
	state.counters["ratio_path"] = bnodeSeconds / pathSeconds;
	state.counters["ns_per_attr"] = benchmark::Counter(bnodeSeconds * 1e9 / count,
		benchmark::Counter::kAvgIterations);
	state.counters["floor_ns_per_attr"] = benchmark::Counter(fdSeconds * 1e9 / count,
		benchmark::Counter::kAvgIterations);
	state.counters["path_floor_ns_per_attr"] = benchmark::Counter(pathSeconds * 1e9 / count,
		benchmark::Counter::kAvgIterations);
}

}	// namespace


BENCHMARK(BM_ReadEveryAttribute)->Arg(10)->Arg(100)->Arg(1000)->Arg(kMostNames)
	->UseManualTime()->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
